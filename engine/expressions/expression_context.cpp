/*
 * Serves a fixed set of function names to the script program, from the source row, the job's
 * variables, a parameter list and host callbacks. The program asks Bind while it parses, and what
 * comes back runs later, once per evaluation, so an error in an argument appears at run time. A
 * literal GETSFF number takes a shorter path: it gets a slot holding a pointer to the row's text,
 * and setting the row or the fields points the slots afresh. Filters differ from plain expressions
 * in that their failures are wrapped in FilterError.
 */
#include "engine/expressions/expression_context.h"

#include <algorithm>

#include "engine/engine_error.h"
#include "engine/expressions/expression_messages.h"
#include "platform/rtl/sysutils.h"
#include "platform/script/error.h"

namespace kestrava {

namespace {

// The place of SOURCE_FILE_NAME in SystemParameterNames, counted from 0; it must follow any change
// to that list's order.
constexpr int kSourceFileName = 7;

// What GETSFF reads of a null value of the row.
const QString kNullValue;

// None stands both for an unknown name and for a known name with the wrong number of arguments.
enum class THostName {
    None,
    GetSFF,
    GetSFS,
    GetSystemVariable,
    GetVariable,
    GetPackageVariable,
    WriteToLog,
    SetVariable,
    SetPackageVariable,
};

// The engine's function called `Name` (any case) with `ArgCount` arguments.
THostName HostNameOf(const QString& Name, int ArgCount) {
    struct Entry {
        QLatin1String text;
        int arg_count;
        THostName id;
    };
    // The texts must be in upper case, since the name is upper-cased before it is compared.
    static const Entry kNames[] = {
        {QLatin1String("GETSFF"), 1, THostName::GetSFF},
        {QLatin1String("GETSFS"), 1, THostName::GetSFS},
        {QLatin1String("GETSYSTEMVARIABLE"), 1, THostName::GetSystemVariable},
        {QLatin1String("GETVARIABLE"), 1, THostName::GetVariable},
        {QLatin1String("GETPACKAGEVARIABLE"), 1, THostName::GetPackageVariable},
        {QLatin1String("WRITETOLOG"), 2, THostName::WriteToLog},
        {QLatin1String("SETVARIABLE"), 2, THostName::SetVariable},
        {QLatin1String("SETPACKAGEVARIABLE"), 2, THostName::SetPackageVariable},
    };
    const QString upper = Name.toUpper();
    for (const Entry& e : kNames) {
        if (upper == e.text) {
            // Each name has one entry, so a wrong count settles the matter: GETSFF with 2
            // arguments gives None without looking further.
            return e.arg_count == ArgCount ? e.id : THostName::None;
        }
    }
    return THostName::None;
}

// The truth of a filter's run, with its failure said as the filter's.
template <typename TRun>
bool FilterResult(const QString& Filter, const TRun& Run) {
    // Run covers whatever the caller puts in it, so for a filter given as text a parse failure is
    // wrapped as well.
    try {
        // This is the only way to a result; each handler below throws.
        return Run();
    } catch (const script::RunAborted&) {
        // This handler stands first so that the broader ones cannot turn a stopped run into a
        // filter failure.
        throw;
    } catch (const rtl::Exception& e) {
        throw FilterError(msg::CannotExecuteFilter(Filter, e.message()), e.message());
    } catch (const std::exception& e) {
        const QString cause = QString::fromUtf8(e.what());
        throw FilterError(msg::CannotExecuteFilter(Filter, cause), cause);
    }
}

// A text result is handed on, not shared with the program.
QString ResultText(script::Variant Result) {
    if (Result.IsNull()) {
        return QString();
    }
    // Result is this function's own parameter, so its text can be moved out without a copy; other
    // types are converted.
    return Result.IsString() ? std::move(Result.MutableString()) : Result.ToText();
}

}  // namespace

// The position of a name here is its index in the list given to SetParameters, so a name inserted
// in the middle shifts the values read for those after it.
const QStringList& TExpressionContext::SystemParameterNames() {
    static const QStringList names = {
        QStringLiteral("COMPUTERNAME"),
        QStringLiteral("OSUSERNAME"),
        QStringLiteral("DBUSERNAME"),
        QStringLiteral("BLOCKNUMBER"),
        QStringLiteral("LINENUMBER"),
        QStringLiteral("RECORDNUMBER"),
        QStringLiteral("SYSTEM_DATE"),
        QStringLiteral("SOURCE_FILE_NAME"),
        QStringLiteral("SOURCE_TABLE_NAME"),
        QStringLiteral("OUTPUT_RECORDNUMBER"),
        QStringLiteral("SOURCE_FILE_CREATION_DATE"),
    };
    return names;
}

// Both callbacks capture this, so the context must stay at its address while the program can call
// them.
TExpressionContext::TExpressionContext(const script::Adapter& Adapter) : FProgram(Adapter) {
    FProgram.SetOnGetValue(
        [this](const QString& name, std::span<const script::Variant> args, script::Variant& value) {
            return InterpreterGetValue(name, args, value);
        });
    FProgram.SetOnBindValue(
        [this](const QString& name, int arg_count, std::span<const script::Variant> constants) {
            return Bind(name, arg_count, constants);
        });
}

bool TExpressionContext::EvaluateFilter(const QString& Filter) {
    // The source is set inside the lambda so that its errors reach FilterResult too.
    return FilterResult(Filter, [&] {
        FProgram.SetSource(Filter);
        return FProgram.Run().ToBool();
    });
}

bool TExpressionContext::EvaluateFilter(const script::CompiledSource& Filter) {
    // A compiled filter carries its own text, which names it in the error message.
    return FilterResult(Filter.Text(), [&] { return FProgram.RunTest(Filter); });
}

QString TExpressionContext::Evaluate(const QString& Expression) {
    FProgram.SetSource(Expression);
    FProgram.Run();
    // The result is taken out of the program rather than copied, so it is gone from there
    // afterwards.
    return ResultText(FProgram.TakeResult());
}

bool TExpressionContext::InterpreterGetValue(const QString& Name,
                                             std::span<const script::Variant> Args,
                                             script::Variant& Value) {
    // Without literal arguments every name binds to a routine.
    const script::Routine routine = Bind(Name, static_cast<int>(Args.size())).routine;
    if (!routine) {
        return false;
    }
    // Value is written only once a routine has been found and has returned; for an unserved name
    // it stays as the caller left it.
    Value = routine(Args);
    return true;
}

script::Binding TExpressionContext::Bind(const QString& Name, int ArgCount,
                                         std::span<const script::Variant> Constants) {
    using Args = std::span<const script::Variant>;
    // A literal field number is read once, here; an error it gives is the
    // run's, so that only the rows that reach the call fail.
    const bool literalIndex =
        Constants.size() == 1 && Constants[0].Type() == script::VarType::Integer;
    // The routines read the fields, row, variables and callbacks through this when they run, so
    // replacing one of those needs no new parse, except that row pointers go through the kept
    // slots.
    switch (HostNameOf(Name, ArgCount)) {
        case THostName::GetSFF:
            // GETSFF('x') is a literal too, but not an integer, so it takes the routine below and
            // fails on conversion when run.
            if (literalIndex) {
                // The value is read where the row holds it, not copied.
                const int index = Constants[0].AsInt32();
                return script::Binding(script::TextReader([this, index]() -> const QString& {
                                           return SourceValue(index);
                                       }),
                                       KeptText(index));
            }
            return script::Routine(
                [this](Args a) { return script::Variant(SourceValue(a[0].ToInt32())); });
        case THostName::GetSFS:
            return script::Routine([this](Args a) {
                // A null or empty value still gets its quotes, so the result is two quote
                // characters and not an empty text.
                return script::Variant(u'"' + SourceValue(a[0].ToInt32()) + u'"');
            });
        case THostName::GetSystemVariable:
            return script::Routine(
                [this](Args a) { return script::Variant(SystemParameter(a[0].ToText())); });
        case THostName::GetVariable:
            return script::Routine([this](Args a) {
                const QString key = a[0].ToText();
                QString v = FVariables.GetValueOf(key);
                // An empty job variable counts as absent: one set to '' still gives way to the
                // host's value.
                if (v.isEmpty()) {
                    v = PackageVariable(key);
                }
                return script::Variant(v);
            });
        case THostName::GetPackageVariable:
            return script::Routine([this](Args a) {
                const QString key = a[0].ToText();
                QString v = PackageVariable(key);
                if (v.isEmpty()) {
                    v = FVariables.GetValueOf(key);
                }
                return script::Variant(v);
            });
        case THostName::WriteToLog:
            return script::Routine([this](Args a) {
                // Without a log the call does nothing, yet it still yields an empty text.
                if (FLog) {
                    FLog(a[0].ToText(), a[1].ToText().trimmed());
                }
                return script::Variant(QString());
            });
        case THostName::SetVariable:
            return script::Routine([this](Args a) {
                const QString key = a[0].ToText();
                const QString v = a[1].ToText();
                // Stored first, so a host callback that reads the job variables already sees the
                // new value, and one that throws leaves it stored.
                FVariables.SetValueOf(key, v);
                SetPackageVariable(key, v);
                return script::Variant(QString());
            });
        case THostName::SetPackageVariable:
            return script::Routine([this](Args a) {
                const QString key = a[0].ToText();
                const QString v = a[1].ToText();
                // The host comes first here, so if its callback throws, the job variable keeps its
                // old value.
                SetPackageVariable(key, v);
                FVariables.SetValueOf(key, v);
                return script::Variant(QString());
            });
        case THostName::None:
            break;
    }
    return {};
}

// Returns a reference into the row, the fields or the shared null text, so the result is good only
// while those stay unchanged.
inline const QString& TExpressionContext::SourceValue(int Index) const {
    // The fields alone set the range, even when the row is longer: with 2 fields and 3 row values,
    // index 2 is an error. Without fields every index is.
    const int count = FSourceFields ? static_cast<int>(FSourceFields->size()) : 0;
    if (Index < 0 || Index >= count) {
        throw script::ScriptError(msg::SourceFieldIndexOutOfRange(Index, count),
                                  QStringLiteral("ERangeError"));
    }
    const auto at = static_cast<std::size_t>(Index);
    if (FSourceRow && at < FSourceRow->size()) {
        const TTrValue& v = (*FSourceRow)[at];
        return v.ValueIsNull ? kNullValue : v.StrValue;
    }
    return (*FSourceFields)[at].Value;
}

// Gives the slot for a literal field number, making it on first use. Calls with the same number
// share a slot, and slots are not removed, so the work per row grows with the distinct numbers
// compiled so far.
const QString* const* TExpressionContext::KeptText(int Index) {
    // A negative number gets no slot; the reader bound beside it raises the range error at run
    // time.
    if (Index < 0) {
        return nullptr;
    }
    for (const TKeptText& kept : FKeptTexts) {
        if (kept.Index == Index) {
            return kept.Text;
        }
    }
    FKeptTexts.push_back(TKeptText{Index, &FKeptSlots.emplace_back(nullptr)});
    // Fills the new slot at once, so that a source compiled while a row is set reads that row.
    KeepRowTexts();
    return FKeptTexts.back().Text;
}

// Needs a row to be set, which KeepRowTexts checks before calling.
void TExpressionContext::PointKeptTexts() {
    const std::size_t count = FSourceFields ? FSourceFields->size() : 0;
    // The smaller count decides. With 3 row values and 2 fields only indexes 0 and 1 get a
    // pointer; with 1 value and 2 fields only index 0 does.
    const std::size_t values = std::min(FSourceRow->size(), count);
    const TTrValue* const row = FSourceRow->data();
    for (const TKeptText& kept : FKeptTexts) {
        const auto at = static_cast<std::size_t>(kept.Index);
        // Null: the reader reads the field's own value, or raises the error.
        *kept.Text = at >= values ? nullptr : row[at].ValueIsNull ? &kNullValue : &row[at].StrValue;
    }
}

QString TExpressionContext::SystemParameter(const QString& Name) const {
    const int i = static_cast<int>(SystemParameterNames().indexOf(Name.toUpper()));
    // An unknown name gives -1, and a list shorter than the names is allowed; both read as empty
    // text.
    if (i < 0 || !FParameters || i >= FParameters->size()) {
        return QString();
    }
    // Must run before the value is looked up below, since it may rewrite the list.
    if (FReadParameters) {
        FReadParameters();
    }
    const QString& v = (*FParameters)[i];
    // Only the file name loses its directory: /data/in/orders.csv reads as orders.csv.
    return i == kSourceFileName ? rtl::ExtractFileName(v) : v;
}

QString TExpressionContext::PackageVariable(const QString& Name) const {
    // Without a host this is empty, which makes GETPACKAGEVARIABLE fall back to the job variable.
    return FGetPackageVariable ? FGetPackageVariable(Name) : QString();
}

void TExpressionContext::SetPackageVariable(const QString& Name, const QString& Value) const {
    if (FSetPackageVariable) {
        FSetPackageVariable(Name, Value);
    }
}

}  // namespace kestrava
