#include "platform/script/program.h"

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
    if (current_ && source == source_)
        return;
    source_ = source;
    current_.reset();
}

const internal::Unit& Program::CurrentUnit() {
    if (!current_) {
        auto it = cache_.constFind(source_);
        if (it != cache_.constEnd()) {
            current_ = it.value();
        } else {
            if (cache_.size() >= kCacheLimit)
                cache_.clear();
            current_ = internal::Parse(source_, adapter_);
            cache_.insert(source_, current_);
        }
    }
    if (current_->error)
        throw *current_->error;
    return *current_;
}

void Program::Compile() {
    CurrentUnit();
}

const Variant& Program::Run() {
    result_ = Variant::Null();
    const internal::Unit& unit = CurrentUnit();
    // Keep the unit alive even if a callback sets another source meanwhile.
    const std::shared_ptr<const internal::Unit> hold = current_;
    context_->on_get_value = &on_get_value_;
    result_ = internal::Execute(unit, *context_);
    return result_;
}

}  // namespace kestrava::script
