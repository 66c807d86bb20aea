// Program: one script, run as often as needed. The source is either a bare
// expression (`UpperCase(GetSFF(0)) + '-' + GetSFS(1)`), whose value is the
// result, or a program: optional `var` and `const` sections and routine
// declarations (`function` and `procedure`, with parameters by value and
// `var`), then `begin ... end;` (or `end.`), whose result is the variable
// `Result` (initially Null).
//
// Names resolve in this order: the variables and constants of the routine
// being run, those of the program, the script's own routines, the language's
// intrinsics (Inc, Dec, High, Low), the functions of the adapter, the
// OnBindValue callback while parsing, then the OnGetValue callback at run
// time. A name none of them serves fails with "Undeclared Identifier
// '<name>'". Scripts cannot reach native code: there is no `uses` and no
// `external`.
//
// A declared type limits what its variable holds: a Byte holds 0 to 255, a
// Char one character; storing anything else raises "Range check error" or
// the conversion error. Texts are indexed from 1, `s[i]`, for reading and
// writing; `x in [a, b..c]` tests set membership.
//
// Run-time errors name the line and column of the call, operator or
// statement that failed, as syntax errors do (ScriptError::Line, Column).
//
// Parsed sources are cached by their text, so setting a known source again
// and running it costs no parse; a source that failed to parse raises its
// SyntaxError again on every Run.
//
// A Program is not thread-safe: use one per thread, and do not run a program
// again from inside one of its own routines or callbacks. The adapter it
// reads must outlive it. Only the abort flag may be set from another thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/script/adapter.h"
#include "platform/script/error.h"
#include "platform/script/variant.h"

namespace kestrava::script {

namespace internal {
struct Unit;
struct Context;
}  // namespace internal

// Asked for a name that neither the program nor the adapter serves, with the
// name as the source writes it and the evaluated arguments (none for a bare
// name). Returns true and sets `value` when it serves the name with that many
// arguments; returns false to leave the name undeclared. May throw
// ScriptError, which the script can catch like any other.
using GetValue =
    std::function<bool(const QString& name, std::span<const Variant> args, Variant& value)>;

// A text the host keeps, which a bound call reads where it is instead of
// taking a copy of it (a field of the current row). The text must stay
// unchanged until the next call of the reader or the end of the run.
using TextReader = std::function<const QString&()>;

// What a host binds a call to: the routine that serves it, or, for a call
// whose value is always the same text the host keeps (its arguments are
// literals), the reader of that text; with the reader, the host may give
// where it keeps a pointer to that text (null there while it keeps none), so
// that a run reads the text without a call while the pointer is set.
struct Binding {
    Binding() = default;
    Binding(Routine r) : routine(std::move(r)) {}  // NOLINT: a binder may give a routine
    Binding(TextReader t, const QString* const* kept = nullptr)  // NOLINT
        : text(std::move(t)), kept_text(kept) {}
    explicit operator bool() const { return routine || text; }

    Routine routine;
    TextReader text;
    // While *kept_text is set, it is the text `text` would give; it must
    // outlive the program.
    const QString* const* kept_text = nullptr;
};

// Asked while a source is parsed for a name that neither the program nor the
// adapter serves, with the number of arguments the source gives it (0 for a
// bare name) and, when every one is a literal, their values (else none).
// Returns what serves that call on every run (a routine is called like an
// adapter's routine), or an empty binding to leave the name to GetValue. It
// lets a host look its names up once per source instead of once per value,
// and settle what literal arguments ask once too. Must not throw.
using BindValue =
    std::function<Binding(const QString& name, int arg_count, std::span<const Variant> constants)>;

// A source parsed by a Program, for that program to run again and again
// without looking its text up (a job runs each calculation once per row). It
// keeps its parse, and the bindings made while parsing, after the program's
// cache drops them. Copies share the parse.
class CompiledSource {
  public:
    CompiledSource() = default;
    bool IsNull() const { return !unit_; }
    const QString& Text() const { return text_; }

  private:
    friend class Program;
    QString text_;
    std::shared_ptr<const internal::Unit> unit_;
};

class Program {
  public:
    explicit Program(const Adapter& adapter = Adapter::Shared());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const QString& Source() const { return *shown_; }
    // Takes the text to run next. Parsing waits for Run or Compile.
    void SetSource(const QString& source);

    void SetOnGetValue(GetValue callback) { on_get_value_ = std::move(callback); }
    // Takes the binding callback; the sources parsed so far are parsed again
    // when they run next.
    void SetOnBindValue(BindValue callback);

    // Parses the source (or takes it from the cache) without running it.
    // Throws SyntaxError.
    void Compile();
    // Parses `source` (or takes it from the cache) for Run(CompiledSource);
    // the current source stays. Throws SyntaxError.
    CompiledSource Compile(const QString& source);

    // Runs the source and returns its result, which stays readable through
    // Result() until the next Run. Throws SyntaxError for a source that does
    // not parse, ScriptError for an error the script does not catch
    // (including `raise` and `Abort`) and RunAborted for a run the abort
    // flag stopped; Result() is Null after a failed run.
    const Variant& Run();
    // Runs a source this program compiled (not a null one), as Run() runs the
    // current one, and hands its result over; Result() stays as it was.
    Variant Run(const CompiledSource& source);
    // Runs it for its result as a text, written into `text`, whose buffer a
    // text result reuses: a text as it is, other values as Variant::ToText
    // writes them. False, with `text` empty, for a Null result; a run that
    // fails leaves `text` as it was or empty. `text` must not be a text that
    // a TextReader of the source gives, which a run may write over before it
    // reads it.
    bool RunText(const CompiledSource& source, QString& text);
    // Runs it for the truth of its result, as Variant::ToBool reads it (and
    // throws as it throws); Result() stays as it was.
    bool RunTest(const CompiledSource& source);

    const Variant& Result() const { return result_; }
    // Hands the result of the last run over, without a copy of its text;
    // Result() is Null afterwards.
    Variant TakeResult() { return std::exchange(result_, Variant::Null()); }

    // While *flag is true, a run ends at its next loop step or call (a few
    // of them are counted between two reads of the flag) with RunAborted,
    // which the script cannot catch and whose finally parts do not run.
    // Null: runs are never stopped. The flag may be set from any thread; it
    // must outlive the program or be replaced first.
    void SetAbortFlag(const std::atomic<bool>* flag) { abort_flag_ = flag; }

  private:
    // A source set lately, known by its text buffer: hosts that alternate
    // between a few expressions pass the same strings every time, so
    // switching between them needs neither hashing nor comparing the text.
    struct Recent {
        QString source;
        const internal::Unit* unit = nullptr;
    };
    static constexpr int kRecent = 8;

    const internal::Unit& CurrentUnit();
    // The cached parse of `source`, parsed now when the cache lacks it.
    const std::shared_ptr<const internal::Unit>& CachedUnit(const QString& source);
    // Hands the run's context the callbacks and the abort flag.
    void StartRun();
    // RunText of a source without a text plan.
    [[gnu::noinline]] bool RunOtherText(const CompiledSource& source, QString& text);
    void DropCache();

    const Adapter& adapter_;
    QString source_;
    // The current source's text: source_, or a recent one's own, so that
    // switching to a recent source copies no text.
    const QString* shown_ = &source_;
    GetValue on_get_value_;
    BindValue on_bind_value_;
    Variant result_;
    const internal::Unit* current_ = nullptr;  // owned by cache_
    QHash<QString, std::shared_ptr<const internal::Unit>> cache_;
    Recent recent_[kRecent];
    int next_recent_ = 0;
    // Units dropped from the cache while a run was using them.
    std::vector<std::shared_ptr<const internal::Unit>> retired_;
    int running_ = 0;
    const std::atomic<bool>* abort_flag_ = nullptr;
    std::unique_ptr<internal::Context> context_;
};

// Whether `word` (any letter case) is a reserved word of the language, which
// never names a value.
bool IsReservedWord(QStringView word);

}  // namespace kestrava::script
