#include "engine/validation/field_validation.h"

#include <QVariant>
#include <algorithm>

#include "core/tools/text_buffer.h"
#include "engine/engine_messages.h"
#include "engine/validation/validation_messages.h"
#include "platform/rtl/number_text.h"

namespace kestrava {

namespace {

bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

// The text without blanks and control characters; separators inside the
// number go too, so "1 234,5" reads as 1234,5.
QString Compact(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!IsBlank(c)) {
            out += c;
        }
    }
    return out;
}

// Writes into `out` what FloatToStr gives for the number a plain decimal
// text reads as: an optional sign, then digits with at most one separator
// between them, with up to 15 significant digits and a first one between
// the fifth place after the point and the fifteenth before it. Such a
// number comes back from its double at 15 digits unchanged, so its text
// follows from the digits alone. False, `out` untouched, for any other text.
bool PlainDecimalText(const QString& text, QChar separator, QString& out) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == u'-' || p[i] == u'+')) {
        negative = p[i] == u'-';
        ++i;
    }
    constexpr int kMaxDigits = 15;
    char digits[kMaxDigits];
    int count = 0;       // digits from the first one not 0 on, without trailing 0s
    int pending = 0;     // 0s after the last digit not 0
    int whole = 0;       // digits before the separator, from the first one not 0
    int leading = 0;     // 0s after the separator before the first digit not 0
    bool point = false;  // the separator was seen
    bool any = false;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (!point && (count > 0 || c != u'0')) {
                ++whole;
            }
            if (c == u'0') {
                if (count > 0) {
                    ++pending;
                } else if (point) {
                    ++leading;
                }
                continue;
            }
            if (count + pending >= kMaxDigits) {
                return false;
            }
            for (; pending > 0; --pending) {
                digits[count++] = '0';
            }
            digits[count++] = static_cast<char>(c);
        } else if (c == separator && !point && any && i + 1 < n) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any) {
        return false;
    }
    if (count == 0) {
        out = QStringLiteral("0");
        return true;
    }
    const int exponent = whole > 0 ? whole : -leading;
    if (exponent < -4 || exponent > kMaxDigits) {
        return false;
    }
    const int fraction = exponent <= 0 ? -exponent + count : std::max(count - exponent, 0);
    const int length =
        (negative ? 1 : 0) + std::max(exponent, 1) + (fraction > 0 ? 1 : 0) + fraction;
    // `text` is read to its end: `out` may be the same string.
    out.resize(length);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    if (negative) {
        *o++ = u'-';
    }
    if (exponent <= 0) {
        *o++ = u'0';
        *o++ = separator.unicode();
        for (int k = exponent; k < 0; ++k) {
            *o++ = u'0';
        }
        for (int k = 0; k < count; ++k) {
            *o++ = static_cast<char16_t>(digits[k]);
        }
    } else {
        for (int k = 0; k < exponent; ++k) {
            *o++ = k < count ? static_cast<char16_t>(digits[k]) : u'0';
        }
        if (count > exponent) {
            *o++ = separator.unicode();
            for (int k = exponent; k < count; ++k) {
                *o++ = static_cast<char16_t>(digits[k]);
            }
        }
    }
    return true;
}

enum class NumberKind { Int32, Int64, Float };

// Normalizes F's number; false when it was empty (then StrValue is empty and
// VarValue null). Raises rtl::ConvertError for a text that is no number,
// leaving StrValue as it was.
bool Normalize(TZUBFieldDef& F, NumberKind Kind) {
    // Most numbers have no blank: they are read from StrValue itself, and
    // their plain text is written back into its buffer.
    const bool blanks = std::any_of(F.StrValue.cbegin(), F.StrValue.cend(), IsBlank);
    const QString compacted = blanks ? Compact(F.StrValue) : QString();
    const QString& text = blanks ? compacted : F.StrValue;
    if (text.isEmpty()) {
        F.StrValue.clear();
        F.VarValue = QVariant();
        return false;
    }
    switch (Kind) {
        case NumberKind::Int32: {
            const std::int32_t v = rtl::StrToInt(text);
            F.VarValue = v;
            CopyNumber(F.StrValue, v);
            break;
        }
        case NumberKind::Int64: {
            const std::int64_t v = rtl::StrToInt64(text);
            F.VarValue = static_cast<qlonglong>(v);
            CopyNumber(F.StrValue, v);
            break;
        }
        case NumberKind::Float: {
            const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
            const double v = rtl::StrToFloat(text, fs);
            F.VarValue = v;
            if (!PlainDecimalText(text, fs.decimalSeparator, F.StrValue)) {
                F.StrValue = rtl::FloatToStr(v, fs);
            }
            break;
        }
    }
    return true;
}

bool IsBigIntName(const QString& dataType) {
    return dataType == QLatin1String("BIGINT") || dataType == QLatin1String("INT64");
}

}  // namespace

TFieldValidation::TFieldValidation(std::function<void(const TLogMessage&)> Log,
                                   const std::int64_t& SourceRecordNo)
    : FLog(std::move(Log)), FSourceRecordNo(SourceRecordNo) {}

TValidateField TFieldValidation::Choose(const TZUBFieldDef& F, bool ByLengthOnly) const {
    if (ByLengthOnly && F.Length > 0) {
        return [this](TZUBFieldDef& f) { return ValidateString(f); };
    }
    TValidateField check;
    switch (F.ValFieldType) {
        case TZubFieldType::dftString:
        case TZubFieldType::dftWideString:
            check = [this](TZUBFieldDef& f) { return ValidateString(f); };
            break;
        case TZubFieldType::dftFloat:
            check = [this](TZUBFieldDef& f) { return ValidateFloat(f); };
            break;
        case TZubFieldType::dftInteger:
            if (IsBigIntName(F.DataType)) {
                check = [this](TZUBFieldDef& f) { return ValidateBIGINT(f); };
            } else {
                check = [this](TZUBFieldDef& f) { return ValidateInteger(f); };
            }
            break;
        case TZubFieldType::dftSmallInt:
            check = [this](TZUBFieldDef& f) { return ValidateSmallInt(f); };
            break;
        case TZubFieldType::dftTinyInt:
            check = [this](TZUBFieldDef& f) { return ValidateTinyInt(f); };
            break;
        default:
            break;
    }
    if (F.IsBlob) {
        check = nullptr;
    }
    // A column that the database fills itself when no value comes needs no
    // mandatory test.
    const bool optional =
        !F.Mandatory || !F.DBDefault.isEmpty() || F.MappingType == TFieldMapingType::fmtNotMapped;
    if (optional) {
        return check ? check : TValidateField(&TFieldValidation::ValidateDummy);
    }
    if (!check) {
        return [this](TZUBFieldDef& f) { return ValidateMandatory(f); };
    }
    return [this, check](TZUBFieldDef& f) { return ValidateMandatory(f) && check(f); };
}

bool TFieldValidation::ValidateDummy(TZUBFieldDef&) {
    return true;
}

bool TFieldValidation::ValidateString(TZUBFieldDef& F) const {
    if (F.Length > 0 && F.StrValue.size() > F.Length) {
        return Reject(F, msg::TooLong(F.StrValue, F.FieldName));
    }
    return true;
}

bool TFieldValidation::ValidateFloat(TZUBFieldDef& F) const {
    Normalize(F, NumberKind::Float);
    return true;
}

bool TFieldValidation::ValidateInteger(TZUBFieldDef& F) const {
    Normalize(F, F.Scale > 0 ? NumberKind::Float : NumberKind::Int32);
    return true;
}

bool TFieldValidation::ValidateBIGINT(TZUBFieldDef& F) const {
    Normalize(F, NumberKind::Int64);
    return true;
}

bool TFieldValidation::ValidateSmallInt(TZUBFieldDef& F) const {
    return ValidateRange(F, -32768, 32767);
}

bool TFieldValidation::ValidateTinyInt(TZUBFieldDef& F) const {
    return ValidateRange(F, 0, 255);
}

bool TFieldValidation::ValidateRange(TZUBFieldDef& F, std::int32_t Low, std::int32_t High) const {
    if (!Normalize(F, NumberKind::Int32)) {
        return true;
    }
    const int v = F.VarValue.toInt();
    if (v < Low || v > High) {
        return Reject(F, msg::TooBig(F.StrValue, F.DataType, F.FieldName));
    }
    return true;
}

bool TFieldValidation::ValidateMandatory(TZUBFieldDef& F) const {
    if (F.ValueIsNull) {
        return Reject(F, msg::MandatoryMissing(F.FieldName));
    }
    return true;
}

void TFieldValidation::WriteMandatory(const TZUBFieldDef& F) const {
    Reject(F, msg::MandatoryMissing(F.FieldName));
}

bool TFieldValidation::Reject(const TZUBFieldDef& F, const QString& Reason) const {
    if (FLog) {
        TLogMessage entry;
        entry.Status = msg::kError;
        entry.FieldNo = F.FieldNo;
        entry.FieldName = F.FieldName;
        entry.DataType = F.DataType;
        entry.MessageText = msg::RecordRejectedField(FSourceRecordNo, Reason);
        FLog(entry);
    }
    return false;
}

}  // namespace kestrava
