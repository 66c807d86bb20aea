#include "engine/expressions/expression_context.h"

#include "engine/engine_error.h"
#include "engine/expressions/expression_messages.h"
#include "platform/rtl/sysutils.h"
#include "platform/script/error.h"

namespace kestrava {

namespace {

constexpr int kSourceFileName = 7;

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

// The callback runs for every source value of every row, so an ASCII name
// is matched in place; any other takes the full upper-casing (which may
// change its length) that names always went through.
THostName HostNameOf(const QString& Name) {
    struct Entry {
        QLatin1String text;
        THostName id;
    };
    static const Entry kNames[] = {
        {QLatin1String("GETSFF"), THostName::GetSFF},
        {QLatin1String("GETSFS"), THostName::GetSFS},
        {QLatin1String("GETSYSTEMVARIABLE"), THostName::GetSystemVariable},
        {QLatin1String("GETVARIABLE"), THostName::GetVariable},
        {QLatin1String("GETPACKAGEVARIABLE"), THostName::GetPackageVariable},
        {QLatin1String("WRITETOLOG"), THostName::WriteToLog},
        {QLatin1String("SETVARIABLE"), THostName::SetVariable},
        {QLatin1String("SETPACKAGEVARIABLE"), THostName::SetPackageVariable},
    };
    const auto ascii = [&Name] {
        for (QChar c : Name) {
            if (c.unicode() >= 0x80) {
                return false;
            }
        }
        return true;
    };
    if (!ascii()) {
        const QString upper = Name.toUpper();
        for (const Entry& e : kNames) {
            if (upper == e.text) {
                return e.id;
            }
        }
        return THostName::None;
    }
    for (const Entry& e : kNames) {
        if (Name.size() != e.text.size()) {
            continue;
        }
        qsizetype i = 0;
        for (; i < Name.size(); ++i) {
            char16_t c = Name[i].unicode();
            if (c >= u'a' && c <= u'z') {
                c = static_cast<char16_t>(c - (u'a' - u'A'));
            }
            if (c != static_cast<char16_t>(e.text[i].unicode())) {
                break;
            }
        }
        if (i == Name.size()) {
            return e.id;
        }
    }
    return THostName::None;
}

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
    switch (HostNameOf(Name)) {
        case THostName::None:
            return false;
        case THostName::GetSFF:
            if (Args.size() != 1)
                return false;
            Value = SourceValue(Args[0]);
            return true;
        case THostName::GetSFS:
            if (Args.size() != 1)
                return false;
            Value = u'"' + SourceValue(Args[0]) + u'"';
            return true;
        case THostName::GetSystemVariable:
            if (Args.size() != 1)
                return false;
            Value = SystemParameter(Args[0].ToText());
            return true;
        case THostName::GetVariable: {
            if (Args.size() != 1)
                return false;
            const QString key = Args[0].ToText();
            QString v = FVariables.GetValueOf(key);
            if (v.isEmpty()) {
                v = PackageVariable(key);
            }
            Value = v;
            return true;
        }
        case THostName::GetPackageVariable: {
            if (Args.size() != 1)
                return false;
            const QString key = Args[0].ToText();
            QString v = PackageVariable(key);
            if (v.isEmpty()) {
                v = FVariables.GetValueOf(key);
            }
            Value = v;
            return true;
        }
        case THostName::WriteToLog:
            if (Args.size() != 2)
                return false;
            if (FLog) {
                FLog(Args[0].ToText(), Args[1].ToText().trimmed());
            }
            Value = QString();
            return true;
        case THostName::SetVariable: {
            if (Args.size() != 2)
                return false;
            const QString key = Args[0].ToText();
            const QString v = Args[1].ToText();
            FVariables.SetValueOf(key, v);
            SetPackageVariable(key, v);
            Value = QString();
            return true;
        }
        case THostName::SetPackageVariable: {
            if (Args.size() != 2)
                return false;
            const QString key = Args[0].ToText();
            const QString v = Args[1].ToText();
            SetPackageVariable(key, v);
            FVariables.SetValueOf(key, v);
            Value = QString();
            return true;
        }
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
