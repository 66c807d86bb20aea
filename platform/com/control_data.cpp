/*
 * Writes the settable properties of an object as lines of text and sets them again from such text.
 * Saving walks the members of the object's first type info and puts one name=type:value line for
 * each saved property between two heading lines and an End line. Loading parses the whole text
 * first, then reads the current values, and only then puts the new ones, so refused data reaches
 * no property. If a put fails, the ones already done are put back and the first error is reported.
 */
#include "platform/com/control_data.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "platform/com/com_messages.h"
#include "platform/com/error_info.h"

namespace kestrava::com {

namespace {

// The trailing space belongs to the match, so the version number starts right after it, as in
// "KestravaControlData 1".
const QByteArray kHeader = "KestravaControlData ";
constexpr int kVersion = 1;
const QByteArray kInterface = "Interface ";
const QByteArray kEnd = "End";

// A property as the data names it.
struct Setting {
    // Points into the type info's member list, which must outlive the setting.
    const MemberDesc* member;
    // Whoever holds the list must pass this to VariantClear, since a string value is not freed
    // with the struct.
    VARIANT value;
};

// Null marks a type that cannot be saved. Saved relies on this, and Parse compares the name with
// the one in the data.
const char* TypeName(VARTYPE vt) {
    switch (vt) {
        case VT_BOOL:
            return "BOOL";
        case VT_I4:
            return "I4";
        case VT_UI4:
            return "UI4";
        case VT_BSTR:
            return "BSTR";
        default:
            return nullptr;
    }
}

bool Saved(const MemberDesc& m) {
    return m.kind == MemberKind::Property && m.put != nullptr && TypeName(m.type) != nullptr;
}

// A raw line feed would split the value over two lines, and Parse would cut off a carriage return
// at the end, so both become escapes. The backslash is doubled, or a text holding a backslash
// followed by n would come back as a line feed.
QByteArray Escaped(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<QString> Unescaped(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Moves on to the escaped character; a lone backslash at the end has none, so the text is
        // refused.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

// Requires one of the types that TypeName knows, because the default branch reads the value as a
// string.
QByteArray ValueText(const VARIANT& v) {
    switch (v.vt) {
        case VT_BOOL:
            return v.boolVal ? "True" : "False";
        case VT_I4:
            return QByteArray::number(v.lVal);
        case VT_UI4:
            return QByteArray::number(v.ulVal);
        default:
            return Escaped(QStringFromBstr(v.bstrVal));
    }
}

// Gives nothing when the text does not fit the type: a VT_BOOL must read exactly True or False,
// and 2147483648 fails as VT_I4 but passes as VT_UI4. The caller must clear the result.
std::optional<VARIANT> ValueOf(VARTYPE vt, const QByteArray& text) {
    bool ok = true;
    switch (vt) {
        case VT_BOOL:
            if (text != "True" && text != "False") {
                return std::nullopt;
            }
            return MakeVariantBool(text == "True");
        case VT_I4: {
            const int n = text.toInt(&ok);
            return ok ? std::optional(MakeVariantInt32(n)) : std::nullopt;
        }
        case VT_UI4: {
            const uint n = text.toUInt(&ok);
            return ok ? std::optional(MakeVariantUInt32(n)) : std::nullopt;
        }
        default: {
            const std::optional<QString> s = Unescaped(text);
            return s ? std::optional(MakeVariantBstr(*s)) : std::nullopt;
        }
    }
}

const TypeInfo* InterfaceOf(IDispatch* object) {
    std::uint32_t count = 0;
    const TypeInfo* info = nullptr;
    if (!object || Failed(object->GetTypeInfoCount(&count)) || count == 0 ||
        Failed(object->GetTypeInfo(0, &info))) {
        return nullptr;
    }
    return info;
}

HRESULT GetProperty(IDispatch* object, DISPID id, VARIANT* out) {
    DISPPARAMS none;
    return object->Invoke(id, DISPATCH_PROPERTYGET, &none, out, nullptr);
}

// A put passes its new value as an argument named DISPID_PROPERTYPUT, so both counts are 1. The
// caller keeps ownership of the value and clears it afterwards.
HRESULT PutProperty(IDispatch* object, DISPID id, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return object->Invoke(id, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr);
}

HRESULT Refuse(const TypeInfo& info, const QString& why) {
    return ReportError(E_INVALIDARG, info.guid, QString::fromLatin1(messages::kControlDataSource),
                       why);
}

// The settings of `data`, checked whole before any is applied; none with the
// error information set when the data is refused.
std::optional<std::vector<Setting>> Parse(const TypeInfo& info, QByteArrayView data) {
    // Text that ends in a line feed splits with an empty piece last. Empty data gives just that
    // one piece, so no lines remain and the header test below refuses it.
    QList<QByteArray> lines = data.toByteArray().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();  // after the last line's end
    }
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    const QString name = QString::fromUtf16(info.name);
    // Takes an index from 0, while the message counts from 1.
    const auto damaged = [&](qsizetype line) {
        Refuse(info, QString::fromLatin1(messages::kControlDataDamaged).arg(line + 1));
        return std::nullopt;
    };
    if (lines.isEmpty() || !lines[0].startsWith(kHeader)) {
        Refuse(info, QString::fromLatin1(messages::kControlDataNoHeader));
        return std::nullopt;
    }
    bool ok = false;
    const int version = lines[0].mid(kHeader.size()).toInt(&ok);
    if (!ok || version < 1) {
        Refuse(info, QString::fromLatin1(messages::kControlDataNoHeader));
        return std::nullopt;
    }
    if (version > kVersion) {
        Refuse(info, QString::fromLatin1(messages::kControlDataNewer).arg(version));
        return std::nullopt;
    }
    if (lines.size() < 2) {
        Refuse(info, QString::fromLatin1(messages::kControlDataCut));
        return std::nullopt;
    }
    if (!lines[1].startsWith(kInterface)) {
        return damaged(1);
    }
    const QString named = QString::fromUtf8(lines[1].mid(kInterface.size()));
    // The interface name must match in case too, unlike the property names below.
    if (named != name) {
        Refuse(info, QString::fromLatin1(messages::kControlDataOtherInterface).arg(named, name));
        return std::nullopt;
    }
    QHash<QString, const MemberDesc*> properties;
    for (const MemberDesc& m : info.members) {
        if (Saved(m)) {
            properties.insert(QString::fromUtf16(m.name).toLower(), &m);
        }
    }
    std::vector<Setting> settings;
    // Each refusal from here on must run this first, or the strings parsed so far would leak.
    // Returning the settings hands that duty to the caller.
    const auto clear = [&settings] {
        for (Setting& s : settings) {
            VariantClear(&s.value);
        }
    };
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line == kEnd) {
            if (i + 1 < lines.size()) {
                clear();
                return damaged(i + 1);
            }
            return settings;
        }
        // The colon is sought only after the equals sign, and later ones belong to the value:
        // "Caption=BSTR:a:b" has equals 7 and colon 12, so the type is BSTR and the value a:b.
        const qsizetype equals = line.indexOf('=');
        const qsizetype colon = equals < 0 ? -1 : line.indexOf(':', equals);
        // Taking the entry out makes a second line for the same property fail like an unknown
        // name. A property without a line is no error and is left as it is.
        const MemberDesc* m =
            equals > 0 ? properties.take(QString::fromUtf8(line.left(equals)).toLower()) : nullptr;
        std::optional<VARIANT> value;
        if (m && colon > 0 && line.mid(equals + 1, colon - equals - 1) == TypeName(m->type)) {
            value = ValueOf(m->type, line.mid(colon + 1));
        }
        if (!value) {
            clear();
            return damaged(i);
        }
        settings.push_back({m, *value});
    }
    // The lines ended without End, so the data may lack settings and none of it is used.
    clear();
    Refuse(info, QString::fromLatin1(messages::kControlDataCut));
    return std::nullopt;
}

}  // namespace

HRESULT SaveControlData(IDispatch* object, QByteArray* data) noexcept {
    const TypeInfo* info = InterfaceOf(object);
    if (!info || !data) {
        return ReportError(E_FAIL, GUID_NULL, QString::fromLatin1(messages::kControlDataSource),
                           QString::fromLatin1(messages::kNoTypeInfo));
    }
    return GuardedCall(info->guid, QString::fromLatin1(messages::kControlDataSource), [&] {
        // Built aside and moved out at the end, so a failing get leaves the caller's data
        // unchanged.
        QByteArray out = kHeader + QByteArray::number(kVersion) + '\n' +
                         kInterface + QString::fromUtf16(info->name).toUtf8() + '\n';
        for (const MemberDesc& m : info->members) {
            if (!Saved(m)) {
                continue;
            }
            Variant v;
            const HRESULT hr = GetProperty(object, m.dispid, v.Get());
            if (Failed(hr)) {
                return hr;
            }
            out += QString::fromUtf16(m.name).toUtf8() + '=' + TypeName(m.type) + ':' +
                   ValueText(*v) + '\n';
        }
        out += kEnd + '\n';
        *data = std::move(out);
        return S_OK;
    });
}

HRESULT LoadControlData(IDispatch* object, QByteArrayView data) noexcept {
    const TypeInfo* info = InterfaceOf(object);
    if (!info) {
        return ReportError(E_FAIL, GUID_NULL, QString::fromLatin1(messages::kControlDataSource),
                           QString::fromLatin1(messages::kNoTypeInfo));
    }
    // Otherwise information from an earlier call could be taken below for the reason of this
    // failure.
    ClearErrorInfo();
    std::optional<std::vector<Setting>> settings;
    try {
        settings = Parse(*info, data);
    } catch (...) {
        return ReportError(E_OUTOFMEMORY, info->guid,
                           QString::fromLatin1(messages::kControlDataSource),
                           ExceptionMessage(std::current_exception()));
    }
    if (!settings) {
        // Parse has already set the error information; only the code is left to return.
        return E_INVALIDARG;
    }
    // What the properties were, to put back when a put fails half-way.
    std::vector<std::pair<DISPID, VARIANT>> earlier;
    HRESULT hr = S_OK;
    // All old values are read before the first put, so a failing get ends the load with no
    // property set.
    for (const Setting& s : *settings) {
        VARIANT before;
        VariantInit(&before);
        hr = GetProperty(object, s.member->dispid, &before);
        if (Failed(hr)) {
            break;
        }
        earlier.emplace_back(s.member->dispid, before);
    }
    // Counts the puts that succeeded, and earlier[i] belongs to settings[i]. If the third of five
    // puts fails, this is 2 and the first two are put back.
    std::size_t applied = 0;
    if (Succeeded(hr)) {
        for (; applied < settings->size(); ++applied) {
            hr = PutProperty(object, (*settings)[applied].member->dispid,
                             (*settings)[applied].value);
            if (Failed(hr)) {
                break;
            }
        }
    }
    if (Failed(hr)) {
        // Taken out before the restoring puts, which may set error information of their own, and
        // set again after them. The results of those puts are ignored, so hr still holds the first
        // failure.
        ErrorInfo why;
        const bool told = TakeErrorInfo(&why);
        for (std::size_t i = 0; i < applied && i < earlier.size(); ++i) {
            PutProperty(object, earlier[i].first, earlier[i].second);
        }
        if (told) {
            SetErrorInfo(why.iid, why.source, why.description);
        }
    }
    // Success and failure both come through here, as the two lists own their values separately.
    for (auto& [id, v] : earlier) {
        VariantClear(&v);
    }
    for (Setting& s : *settings) {
        VariantClear(&s.value);
    }
    return hr;
}

}  // namespace kestrava::com
