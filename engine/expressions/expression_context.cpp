#include "engine/expressions/expression_context.h"

#include "engine/engine_error.h"
#include "engine/expressions/expression_messages.h"
#include "platform/rtl/sysutils.h"
#include "platform/script/error.h"

namespace kestrava {

namespace {

constexpr int kSourceFileName = 7;

}  // namespace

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

TExpressionContext::TExpressionContext(const script::Adapter& Adapter) : FProgram(Adapter) {
    FProgram.SetOnGetValue(
        [this](const QString& name, std::span<const script::Variant> args, script::Variant& value) {
            return InterpreterGetValue(name, args, value);
        });
}

bool TExpressionContext::EvaluateFilter(const QString& Filter) {
    try {
        FProgram.SetSource(Filter);
        return FProgram.Run().ToBool();
    } catch (const rtl::Exception& e) {
        throw EngineError(msg::CannotExecuteFilter(Filter, e.message()));
    } catch (const std::exception& e) {
        throw EngineError(msg::CannotExecuteFilter(Filter, QString::fromUtf8(e.what())));
    }
}

QString TExpressionContext::Evaluate(const QString& Expression) {
    FProgram.SetSource(Expression);
    const script::Variant& result = FProgram.Run();
    return result.IsNull() ? QString() : result.ToText();
}

bool TExpressionContext::InterpreterGetValue(const QString& Name,
                                             std::span<const script::Variant> Args,
                                             script::Variant& Value) {
    const QString name = Name.toUpper();
    if (Args.size() == 1) {
        if (name == QLatin1String("GETSFF")) {
            Value = SourceValue(Args[0]);
        } else if (name == QLatin1String("GETSFS")) {
            Value = QStringLiteral("\"") + SourceValue(Args[0]) + QStringLiteral("\"");
        } else if (name == QLatin1String("GETSYSTEMVARIABLE")) {
            Value = SystemParameter(Args[0].ToText());
        } else if (name == QLatin1String("GETVARIABLE")) {
            const QString key = Args[0].ToText();
            QString v = FVariables.GetValueOf(key);
            if (v.isEmpty()) {
                v = PackageVariable(key);
            }
            Value = v;
        } else if (name == QLatin1String("GETPACKAGEVARIABLE")) {
            const QString key = Args[0].ToText();
            QString v = PackageVariable(key);
            if (v.isEmpty()) {
                v = FVariables.GetValueOf(key);
            }
            Value = v;
        } else {
            return false;
        }
        return true;
    }
    if (Args.size() == 2) {
        if (name == QLatin1String("WRITETOLOG")) {
            if (FLog) {
                FLog(Args[0].ToText(), Args[1].ToText().trimmed());
            }
        } else if (name == QLatin1String("SETVARIABLE")) {
            const QString key = Args[0].ToText();
            const QString v = Args[1].ToText();
            FVariables.SetValueOf(key, v);
            SetPackageVariable(key, v);
        } else if (name == QLatin1String("SETPACKAGEVARIABLE")) {
            const QString key = Args[0].ToText();
            const QString v = Args[1].ToText();
            SetPackageVariable(key, v);
            FVariables.SetValueOf(key, v);
        } else {
            return false;
        }
        Value = QString();
        return true;
    }
    return false;
}

const QString& TExpressionContext::SourceValue(const script::Variant& Index) const {
    const int i = Index.ToInt32();
    const int count = FSourceFields ? static_cast<int>(FSourceFields->size()) : 0;
    if (i < 0 || i >= count) {
        throw script::ScriptError(msg::SourceFieldIndexOutOfRange(i, count),
                                  QStringLiteral("ERangeError"));
    }
    return (*FSourceFields)[static_cast<std::size_t>(i)].Value;
}

QString TExpressionContext::SystemParameter(const QString& Name) const {
    const int i = static_cast<int>(SystemParameterNames().indexOf(Name.toUpper()));
    if (i < 0 || !FParameters || i >= FParameters->size()) {
        return QString();
    }
    const QString& v = (*FParameters)[i];
    return i == kSourceFileName ? rtl::ExtractFileName(v) : v;
}

QString TExpressionContext::PackageVariable(const QString& Name) const {
    return FGetPackageVariable ? FGetPackageVariable(Name) : QString();
}

void TExpressionContext::SetPackageVariable(const QString& Name, const QString& Value) const {
    if (FSetPackageVariable) {
        FSetPackageVariable(Name, Value);
    }
}

}  // namespace kestrava
