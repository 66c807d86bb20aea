// TExpressionContext: what a job's expressions see beyond the language. It
// owns the job driver's interpreter program and serves the engine's
// functions, bound to each call when the program parses a source (so a run
// looks no name up):
//
//   WRITETOLOG(status, text)      logs the trimmed text with that status
//   GETSFF(i), GETSFS(i)          source field i (from 0) of the current row,
//                                 GETSFS in double quotes
//   GETSYSTEMVARIABLE(name)       a system parameter (empty for other names)
//   GETVARIABLE(name)             the job variable, else the host's package
//                                 variable
//   GETPACKAGEVARIABLE(name)      the host's package variable, else the job
//                                 variable
//   SETVARIABLE(name, value)      stores the job variable, then tells the host
//   SETPACKAGEVARIABLE(name, v)   tells the host, then stores the job variable
//
// Names ignore case; a call with another number of arguments is not served.
// The job variables live as long as the context (so across rows and runs of
// the same driver); their names ignore case.
//
// Threading: the thread of the row pipeline. The source fields, parameters
// and callbacks given to it must outlive it or be replaced first.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "core/events.h"
#include "core/hash_strings.h"
#include "core/rows.h"
#include "engine/engine_error.h"
#include "platform/script/program.h"

namespace kestrava {

// A filter that failed while it ran for a row: the message names the filter
// as it ran; Cause is the failure alone, for a message that names it as its
// user wrote it.
class FilterError : public EngineError {
  public:
    FilterError(const QString& message, QString cause)
        : EngineError(message), cause_(std::move(cause)) {}
    const QString& Cause() const noexcept { return cause_; }

  private:
    QString cause_;
};

class TExpressionContext {
  public:
    // The names GETSYSTEMVARIABLE knows, in the order of the driver's
    // parameter list.
    static const QStringList& SystemParameterNames();

    // Logs one entry with a status and a text.
    using TLog = std::function<void(const QString& Status, const QString& Text)>;

    explicit TExpressionContext(const script::Adapter& Adapter = script::Adapter::Shared());

    TExpressionContext(const TExpressionContext&) = delete;
    TExpressionContext& operator=(const TExpressionContext&) = delete;

    // The source fields whose Value GETSFF and GETSFS read; null: none.
    void SetSourceFields(const TFieldMaps* Fields) {
        FSourceFields = Fields;
        KeepRowTexts();
    }
    // While not null, GETSFF and GETSFS read the values of this row (a null
    // one as an empty text) in place of the fields' Value; a field the row
    // has no value for is read from the fields. Neither the row nor the
    // number of fields may change until the next call.
    void SetSourceRow(const TTrValues* Row) {
        FSourceRow = Row;
        KeepRowTexts();
    }
    // The system parameters, in SystemParameterNames order; null: none.
    void SetParameters(const QStringList* Parameters) { FParameters = Parameters; }
    // Called before GETSYSTEMVARIABLE reads the parameters, so that their
    // owner may write the ones it keeps as numbers until they are read.
    void SetOnReadParameters(std::function<void()> Value) { FReadParameters = std::move(Value); }
    void SetLog(TLog Log) { FLog = std::move(Log); }
    void SetOnGetPackageVariable(TOnGetVariable Value) { FGetPackageVariable = std::move(Value); }
    void SetOnSetPackageVariable(TOnSetVariable Value) { FSetPackageVariable = std::move(Value); }

    // Runs the job's (rewritten) filter and reads its result as a Boolean.
    // Raises FilterError "Cannot execute filter " + filter + " " + the cause,
    // or script::RunAborted, as it is, for a run the program's abort flag
    // stopped.
    bool EvaluateFilter(const QString& Filter);
    // As above, for a filter the program compiled (Program().Compile), which
    // a job runs once per row without its text being looked up.
    bool EvaluateFilter(const script::CompiledSource& Filter);
    // Runs an expression and gives its result as text (a Null result as an
    // empty text). Raises the interpreter's or a function's exception.
    QString Evaluate(const QString& Expression);
    // As above, for an expression the program compiled, its result written
    // into `Into`, whose buffer it reuses: a job's row makes no new text.
    void Evaluate(const script::CompiledSource& Expression, QString& Into) {
        FProgram.RunText(Expression, Into);
    }

    // The program's value callback; public for the script's own tests.
    bool InterpreterGetValue(const QString& Name, std::span<const script::Variant> Args,
                             script::Variant& Value);
    // What serves `Name` called with `ArgCount` arguments, or an empty
    // binding; the program binds its calls with it when it parses a source.
    // `Constants` holds the arguments when the source writes them as
    // literals (GETSFF(3)), so a run need not read them: GETSFF then binds
    // to a reader of the row's value. Without them, a routine.
    script::Binding Bind(const QString& Name, int ArgCount,
                         std::span<const script::Variant> Constants = {});
    TmwHashStrings& Variables() { return FVariables; }
    script::Program& Program() { return FProgram; }

  private:
    // Where a run reads the row's value of a field a source names by a
    // literal number, without a call; null where the row has none.
    struct TKeptText {
        int Index = 0;
        const QString** Text = nullptr;  // in FKeptSlots
    };

    const QString& SourceValue(int Index) const;
    // Points each kept text at its value in the current row.
    void KeepRowTexts() {
        if (FKeptTexts.empty()) {
            return;
        }
        if (FSourceRow) {
            PointKeptTexts();
            return;
        }
        for (const TKeptText& kept : FKeptTexts) {
            *kept.Text = nullptr;
        }
    }
    void PointKeptTexts();
    const QString* const* KeptText(int Index);
    QString SystemParameter(const QString& Name) const;
    QString PackageVariable(const QString& Name) const;
    void SetPackageVariable(const QString& Name, const QString& Value) const;

    script::Program FProgram;
    TmwHashStrings FVariables;
    const TFieldMaps* FSourceFields = nullptr;
    const TTrValues* FSourceRow = nullptr;
    std::vector<TKeptText> FKeptTexts;
    // Stays where it is as it grows: the program's bindings point into it.
    std::deque<const QString*> FKeptSlots;
    const QStringList* FParameters = nullptr;
    std::function<void()> FReadParameters;
    TLog FLog;
    TOnGetVariable FGetPackageVariable;
    TOnSetVariable FSetPackageVariable;
};

}  // namespace kestrava
