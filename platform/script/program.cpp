/*
 * Runs script sources and keeps their parses, so that a source set again costs no parse and, when
 * its string buffer is one of the last eight parsed, not even a hash lookup. SetSource only notes
 * the text; CurrentUnit parses it on the first Run or Compile, and StartRun hands the callbacks
 * and the abort flag to the shared context before each execution. The raw unit pointers in
 * current_ and recent_ borrow from cache_, so DropCache must clear all three together.
 */
#include "platform/script/program.h"

#include <algorithm>
#include <utility>

#include "platform/script/nodes.h"

namespace kestrava::script {

namespace {

// A job holds a few dozen expressions; a mapping editor that keeps one program
// while the user types would otherwise collect every draft.
constexpr qsizetype kCacheLimit = 512;

}  // namespace

Program::Program(const Adapter& adapter)
    : adapter_(adapter), context_(std::make_unique<internal::Context>()) {
    context_->stack.reserve(64);
}

Program::~Program() = default;

void Program::SetSource(const QString& source) {
    const QString& shown = *shown_;
    if (current_ && ((source.constData() == shown.constData() && source.size() == shown.size()) ||
                     source == shown))
        return;
    // An equal buffer and size mean an equal text: the entry's own copy keeps the buffer alive and
    // shared, so a caller that edits its string gets another buffer.
    for (const Recent& r : recent_) {
        if (r.unit && r.source.size() == source.size() &&
            r.source.constData() == source.constData()) {
            current_ = r.unit;
            shown_ = &r.source;
            return;
        }
    }
    source_ = source;
    shown_ = &source_;
    current_ = nullptr;
}

const internal::Unit& Program::CurrentUnit() {
    if (!current_) {
        if (shown_ != &source_) {
            source_ = *shown_;
            shown_ = &source_;
        }
        // CachedUnit may drop the cache, which clears current_ and the recent entries, so both are
        // filled only after it returns.
        current_ = CachedUnit(source_).get();
        recent_[next_recent_] = Recent{source_, current_};
        next_recent_ = (next_recent_ + 1) % kRecent;
    }
    if (current_->error)
        throw *current_->error;
    return *current_;
}

const std::shared_ptr<const internal::Unit>& Program::CachedUnit(const QString& source) {
    auto it = cache_.constFind(source);
    if (it != cache_.constEnd())
        return it.value();
    // Room is made before the insertion, so the limit is reached but not passed, and the new unit
    // survives the drop.
    if (cache_.size() >= kCacheLimit)
        DropCache();
    return cache_.insert(source, internal::Parse(source, adapter_, &on_bind_value_)).value();
}

CompiledSource Program::Compile(const QString& source) {
    CompiledSource compiled;
    compiled.unit_ = CachedUnit(source);
    if (compiled.unit_->error)
        throw *compiled.unit_->error;
    compiled.text_ = source;
    return compiled;
}

void Program::SetOnBindValue(BindValue callback) {
    on_bind_value_ = std::move(callback);
    DropCache();
}

void Program::DropCache() {
    // The recent sources go: the current one keeps its text.
    if (shown_ != &source_) {
        source_ = *shown_;
        shown_ = &source_;
    }
    // A callback may compile while a run still uses its unit.
    if (running_ > 0) {
        for (const auto& unit : std::as_const(cache_))
            retired_.push_back(unit);
    }
    cache_.clear();
    for (Recent& r : recent_)
        r = Recent{};
    current_ = nullptr;
}

void Program::Compile() {
    CurrentUnit();
}

inline void Program::StartRun() {
    context_->on_get_value = &on_get_value_;
    context_->abort = abort_flag_;
}

const Variant& Program::Run() {
    // Cleared before the parse, so that a syntax error also leaves Result() Null.
    result_ = Variant::Null();
    const internal::Unit& unit = CurrentUnit();
    StartRun();
    // Counts down even when Execute throws, then frees the units retired during the run.
    struct Running {
        Program& program;
        explicit Running(Program& p) : program(p) { ++program.running_; }
        ~Running() {
            if (--program.running_ == 0)
                program.retired_.clear();
        }
    } running(*this);
    result_ = internal::Execute(unit, *context_);
    return result_;
}

Variant Program::Run(const CompiledSource& source) {
    // The source holds its unit, so a callback that drops the cache while it
    // runs takes nothing from under it.
    StartRun();
    return internal::Execute(*source.unit_, *context_);
}

bool Program::RunTest(const CompiledSource& source) {
    StartRun();
    return internal::ExecuteTest(*source.unit_, *context_);
}

bool Program::RunText(const CompiledSource& source, QString& text) {
    StartRun();
    // A planned text makes no value beside it.
    if (internal::ExecuteTextPlan(*source.unit_, *context_, text))
        return true;
    return RunOtherText(source, text);
}

bool Program::RunOtherText(const CompiledSource& source, QString& text) {
    Variant other;
    if (internal::ExecuteText(*source.unit_, *context_, other, text)) {
        return true;
    }
    // Null and an empty text both leave `text` empty; the return value tells them apart.
    if (other.IsNull()) {
        text.resize(0);
        return false;
    }
    text = other.IsString() ? std::move(other.MutableString()) : other.ToText();
    return true;
}

}  // namespace kestrava::script
