#include "engine/validation/field_validation.h"

#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/tools/text_buffer.h"
#include "engine/engine_messages.h"
#include "engine/validation/validation_messages.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/messages.h"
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

// A decimal text as digits: value = 0.d1..dn x 10^intCount, d1 and dn not 0
// (no digits: zero).
struct DecimalDigits {
    bool negative = false;
    bool exponent = false;  // written with an exponent
    // The significant digits, in the text read (`first` to `last` in order,
    // skipping the separator).
    qsizetype first = 0;
    qsizetype last = -1;
    qsizetype point = -1;  // the separator's place in the text; -1: none
    int count = 0;         // n
    std::int64_t intCount = 0;

    std::int64_t WholeDigits() const {
        return count == 0 ? 0 : std::max<std::int64_t>(intCount, 0);
    }
    std::int64_t FractionDigits() const {
        return count == 0 ? 0 : std::max<std::int64_t>(count - intCount, 0);
    }
};

// An exponent past any number a column holds.
constexpr std::int64_t kFarExponent = 1'000'000'000;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Reads an optional sign, digits with at most one `separator` (at least one
// digit) and an optional exponent ("E" or "e", a sign, digits), as StrToFloat
// does; false for any other text.
bool ReadDecimal(QStringView text, QChar separator, DecimalDigits& d) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (p[i] == u'-' || p[i] == u'+')) {
        d.negative = p[i] == u'-';
        ++i;
    }
    bool any = false;
    qsizetype digitsBefore = 0;  // mantissa digits before the separator
    qsizetype firstAt = -1;      // mantissa index of the first digit not 0
    qsizetype lastAt = -1;
    qsizetype index = 0;  // mantissa digits seen
    for (; i < n; ++i) {
        const char16_t c = p[i];
        if (IsDigit(c)) {
            any = true;
            if (c != u'0') {
                if (firstAt < 0) {
                    firstAt = index;
                    d.first = i;
                }
                lastAt = index;
                d.last = i;
            }
            ++index;
            if (d.point < 0) {
                ++digitsBefore;
            }
        } else if (c == separator.unicode() && d.point < 0) {
            d.point = i;
        } else {
            break;
        }
    }
    if (!any) {
        return false;
    }
    std::int64_t exponent = 0;
    if (i < n) {
        if (p[i] != u'E' && p[i] != u'e') {
            return false;
        }
        ++i;
        bool negative = false;
        if (i < n && (p[i] == u'-' || p[i] == u'+')) {
            negative = p[i] == u'-';
            ++i;
        }
        if (i == n) {
            return false;
        }
        for (; i < n; ++i) {
            if (!IsDigit(p[i])) {
                return false;
            }
            // Beyond any number's reach; kept from overflowing.
            exponent = std::min<std::int64_t>(exponent * 10 + (p[i] - u'0'), 2 * kFarExponent);
        }
        exponent = negative ? -exponent : exponent;
        d.exponent = true;
    }
    if (firstAt < 0) {
        d.count = 0;
        d.negative = false;
        return true;
    }
    d.count = int(lastAt - firstAt + 1);
    // Bounded after the digits are counted in, so the text written for a
    // far exponent reads as itself again.
    d.intCount = std::clamp<std::int64_t>(digitsBefore - firstAt + exponent, -kFarExponent,
                                          kFarExponent);
    return true;
}

// The plain text of `d` ("-0.0015", "100000"), or with an exponent
// ("1.5E300") when it was written with one and its plain text would be
// long; into `out`.
void WriteDecimal(QStringView text, const DecimalDigits& d, QChar separator, QString& out) {
    constexpr std::int64_t kPlainRoom = 64;
    if (d.count == 0) {
        CopyText(out, u"0");
        return;
    }
    const std::int64_t whole = std::max<std::int64_t>(d.intCount, 1);
    const std::int64_t fraction = d.FractionDigits();
    const std::int64_t plain = (d.negative ? 1 : 0) + whole + (fraction > 0 ? 1 + fraction : 0);
    const char16_t* p = text.utf16();
    const auto nextDigit = [&](qsizetype& at) {
        while (at == d.point) {
            ++at;
        }
        return p[at++];
    };
    QString built;
    if (d.exponent && plain > kPlainRoom) {
        built.reserve(d.count + 24);
        if (d.negative) {
            built += u'-';
        }
        qsizetype at = d.first;
        built += QChar(nextDigit(at));
        if (d.count > 1) {
            built += separator;
            for (int k = 1; k < d.count; ++k) {
                built += QChar(nextDigit(at));
            }
        }
        built += u'E';
        built += QString::number(d.intCount - 1);
        CopyText(out, built);
        return;
    }
    char16_t local[128];
    char16_t* o = local;
    if (plain > qsizetype(std::size(local))) {
        built.resize(qsizetype(plain));
        o = reinterpret_cast<char16_t*>(built.data());
    }
    char16_t* const begin = o;
    if (d.negative) {
        *o++ = u'-';
    }
    qsizetype at = d.first;
    int used = 0;
    if (d.intCount <= 0) {
        *o++ = u'0';
    } else {
        for (std::int64_t k = 0; k < d.intCount; ++k) {
            *o++ = used < d.count ? (++used, nextDigit(at)) : u'0';
        }
    }
    if (fraction > 0) {
        *o++ = separator.unicode();
        for (std::int64_t k = d.intCount; k < 0; ++k) {
            *o++ = u'0';
        }
        while (used < d.count) {
            *o++ = nextDigit(at);
            ++used;
        }
    }
    const QStringView result(begin, o - begin);
    // The usual number is written as it came: nothing to copy.
    if (result != QStringView(out)) {
        CopyText(out, result);
    }
}

// Whether a whole number of `bits` bits holds `d` counted in units of
// 10^-scale.
bool FitsScaled(QStringView text, const DecimalDigits& d, int scale, int bits) {
    if (d.FractionDigits() > scale) {
        return false;
    }
    const std::int64_t digits = d.WholeDigits() + scale;
    if (d.count == 0) {
        return true;
    }
    if (digits > 19) {
        return false;
    }
    std::uint64_t v = 0;
    qsizetype at = d.first;
    for (std::int64_t k = 0; k < digits; ++k) {
        std::uint64_t digit = 0;
        // Digits before the first significant one are zeros (intCount < 0).
        const std::int64_t place = k - (d.WholeDigits() - d.intCount);
        if (place >= 0 && place < d.count) {
            at += at == d.point ? 1 : 0;
            digit = std::uint64_t(text[at++].unicode() - u'0');
        }
        v = v * 10 + digit;
    }
    const std::uint64_t max = (std::uint64_t(1) << (bits - 1)) - 1;
    return v <= max + (d.negative ? 1 : 0);
}

// Whether a 64-bit whole number or a double keeps the digits of `d`: the
// double's shortest text has them.
bool KeptByDouble(QStringView text, const DecimalDigits& d, QChar separator) {
    if (d.count == 0 || (d.FractionDigits() == 0 && FitsScaled(text, d, 0, 64))) {
        return true;
    }
    if (d.count <= 15 && d.intCount > -300 && d.intCount < 300) {
        return true;
    }
    QString point;
    WriteDecimal(text, d, separator, point);
    point.replace(separator, u'.');
    const QByteArray ascii = point.toLatin1();
    char* end = nullptr;
    const double v = std::strtod(ascii.constData(), &end);
    if (!std::isfinite(v)) {
        return false;
    }
    char shortest[40];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, v);
    const QString back = QString::fromLatin1(shortest, r.ptr - shortest);
    DecimalDigits b;
    if (!ReadDecimal(back, u'.', b) || b.count != d.count || b.intCount != d.intCount) {
        return false;
    }
    qsizetype i = d.first;
    qsizetype j = b.first;
    for (int k = 0; k < d.count; ++k, ++i, ++j) {
        i += i == d.point ? 1 : 0;
        j += j == b.point ? 1 : 0;
        if (text[i] != back[j]) {
            return false;
        }
    }
    return true;
}

// Whether `text` is written as WriteDecimal writes its number (an optional
// '-', whole digits without a leading zero or a lone 0, fraction digits
// without a trailing zero after the separator, not "-0") and fits the
// capacity without a closer look; false leaves it to the full reading.
bool PlainDecimalFits(QStringView text, QChar separator, const TColumnCapacity& c) {
    const char16_t* const p = text.utf16();
    const qsizetype n = text.size();
    const qsizetype start = n > 0 && p[0] == u'-' ? 1 : 0;
    qsizetype i = start;
    while (i < n && IsDigit(p[i])) {
        ++i;
    }
    const qsizetype whole = i - start;
    if (whole == 0 || (p[start] == u'0' && whole > 1)) {
        return false;
    }
    qsizetype fraction = 0;
    if (i < n) {
        if (p[i] != separator.unicode()) {
            return false;
        }
        const qsizetype first = ++i;
        while (i < n && IsDigit(p[i])) {
            ++i;
        }
        fraction = i - first;
        if (i < n || fraction == 0 || p[n - 1] == u'0') {
            return false;
        }
    }
    const bool zero = p[start] == u'0';
    if (zero && fraction == 0 && start == 1) {
        return false;
    }
    using D = TColumnCapacity::TDecimals;
    switch (c.Decimals) {
        case D::Unchecked:
            return true;
        case D::Declared:
            return fraction <= c.Scale && (zero ? 0 : whole) <= c.Precision - c.Scale;
        case D::Double:
            // At most 15 digits keep their value through a double.
            return whole + fraction <= 15;
        default:
            return false;
    }
}

bool IsBigIntName(const QString& dataType) {
    return dataType == QLatin1String("BIGINT") || dataType == QLatin1String("INT64");
}

bool IsExactDecimalName(const QString& dataType) {
    return dataType == QLatin1String("DECIMAL") || dataType == QLatin1String("NUMERIC") ||
           dataType == QLatin1String("DEC") || dataType == QLatin1String("NUMBER");
}

// The text to read: StrValue itself when it has no blank (the usual case),
// else `compacted` filled.
const QString& NumberText(const TZUBFieldDef& F, QString& compacted) {
    if (!std::any_of(F.StrValue.cbegin(), F.StrValue.cend(), IsBlank)) {
        return F.StrValue;
    }
    compacted = Compact(F.StrValue);
    return compacted;
}

// Digits of a whole number without sign (a "+" allowed), beyond the signed
// 64-bit range; false when it is none or does not fit 64 bits.
bool ReadUnsigned64(const QString& text, std::uint64_t& value) {
    qsizetype i = !text.isEmpty() && text[0] == u'+' ? 1 : 0;
    if (i == text.size()) {
        return false;
    }
    value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsDigit(c) || value > (std::numeric_limits<std::uint64_t>::max() - (c - u'0')) / 10) {
            return false;
        }
        value = value * 10 + (c - u'0');
    }
    return true;
}

// The number of `text` when it is written as the number's own text: an
// optional '-', at most `digits` digits (so it fits), none leading zeros,
// and not "-0"; false for any other text, which the full reading takes.
bool PlainWhole(const QString& text, qsizetype digits, std::int64_t& value) {
    const auto* const p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const qsizetype first = n > 0 && p[0] == u'-' ? 1 : 0;
    if (n == first || n - first > digits || (p[first] == u'0' && (n - first > 1 || first == 1))) {
        return false;
    }
    std::int64_t v = 0;
    for (qsizetype i = first; i < n; ++i) {
        if (!IsDigit(p[i])) {
            return false;
        }
        v = v * 10 + (p[i] - u'0');
    }
    value = first == 1 ? -v : v;
    return true;
}

qsizetype CodePointCount(const QString& text) {
    qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    }
    return n;
}

}  // namespace

TFieldValidation::TFieldValidation(std::function<void(const TLogMessage&)> Log,
                                   const std::int64_t& SourceRecordNo)
    : FLog(std::move(Log)), FSourceRecordNo(SourceRecordNo) {}

TColumnCapacity TFieldValidation::DefaultCapacity(const TZUBFieldDef& F) {
    TColumnCapacity c;
    // Not an integer type with a Scale: drivers report one for plain
    // integers (SQLite's gives INTEGER ten decimal digits).
    c.Precision = F.Precision;
    c.Scale = std::max(F.Scale, 0);
    if (IsExactDecimalName(F.DataType) && F.Precision > 0) {
        c.Decimals = TColumnCapacity::TDecimals::Declared;
    }
    return c;
}

TValidateField TFieldValidation::Choose(const TZUBFieldDef& F, bool ByLengthOnly) const {
    return Choose(F, DefaultCapacity(F), ByLengthOnly);
}

TValidateField TFieldValidation::Choose(const TZUBFieldDef& F, const TColumnCapacity& Capacity,
                                        bool ByLengthOnly) const {
    const bool codePoints = Capacity.CodePoints;
    // Taken once, not for every value.
    const QChar separator = rtl::DefaultFormatSettings().decimalSeparator;
    if (ByLengthOnly && F.Length > 0) {
        return [this, codePoints](TZUBFieldDef& f) { return ValidateString(f, codePoints); };
    }
    // The type's own ranges, unless the column's are known; a known range
    // is read as a 64-bit number.
    TColumnCapacity whole = Capacity;
    bool wide = Capacity.HasRange;
    const auto range = [&whole](std::int64_t low, std::uint64_t high) {
        if (!whole.HasRange) {
            whole.HasRange = true;
            whole.Low = low;
            whole.High = high;
        }
    };
    TValidateField check;
    switch (F.ValFieldType) {
        case TZubFieldType::dftString:
        case TZubFieldType::dftWideString:
            check = [this, codePoints](TZUBFieldDef& f) { return ValidateString(f, codePoints); };
            break;
        case TZubFieldType::dftFloat:
            check = [this, Capacity, separator](TZUBFieldDef& f) {
                return ValidateDecimal(f, Capacity, separator);
            };
            break;
        case TZubFieldType::dftInteger:
            if (F.Scale > 0) {
                check = [this, Capacity, separator](TZUBFieldDef& f) {
                    return ValidateDecimal(f, Capacity, separator);
                };
                break;
            }
            wide = wide || IsBigIntName(F.DataType);
            check = [this, whole, wide](TZUBFieldDef& f) { return ValidateWhole(f, whole, wide); };
            break;
        case TZubFieldType::dftSmallInt:
            range(-32768, 32767);
            check = [this, whole, wide](TZUBFieldDef& f) { return ValidateWhole(f, whole, wide); };
            break;
        case TZubFieldType::dftTinyInt:
            range(0, 255);
            check = [this, whole, wide](TZUBFieldDef& f) { return ValidateWhole(f, whole, wide); };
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

bool TFieldValidation::ValidateString(TZUBFieldDef& F, bool CodePoints) const {
    // A text within the length in UTF-16 units is within it in code points.
    if (F.Length > 0 && F.StrValue.size() > F.Length &&
        (!CodePoints || CodePointCount(F.StrValue) > F.Length)) {
        return Reject(F, msg::TooLong(F.StrValue, F.FieldName));
    }
    return true;
}

bool TFieldValidation::ValidateDecimal(TZUBFieldDef& F, const TColumnCapacity& Capacity,
                                       QChar Separator) const {
    if (F.VarValue.isValid()) {
        F.VarValue = QVariant();
    }
    // The usual value is already the number's own text and fits; one pass
    // tells, as a blank fails it too.
    if (PlainDecimalFits(F.StrValue, Separator, Capacity)) {
        return true;
    }
    QString compacted;
    const QString& text = NumberText(F, compacted);
    if (text.isEmpty()) {
        F.StrValue.clear();
        return true;
    }
    DecimalDigits d;
    if (!ReadDecimal(text, Separator, d)) {
        throw rtl::ConvertError(QString::fromLatin1(rtl::messages::kInvalidFloat).arg(text));
    }
    const int scale = Capacity.Scale;
    using D = TColumnCapacity::TDecimals;
    bool fits = true;
    switch (Capacity.Decimals) {
        case D::Unchecked:
            break;
        case D::Declared:
            fits = d.FractionDigits() <= scale && d.WholeDigits() <= Capacity.Precision - scale;
            break;
        case D::Int16:
            fits = FitsScaled(text, d, scale, 16);
            break;
        case D::Int32:
            fits = FitsScaled(text, d, scale, 32);
            break;
        case D::Int64:
            fits = FitsScaled(text, d, scale, 64);
            break;
        case D::Double:
            fits = KeptByDouble(text, d, Separator);
            break;
    }
    if (!fits) {
        const bool digits = Capacity.Decimals != D::Double && Capacity.Precision > 0;
        const QString type =
            digits ? F.DataType + QStringLiteral("(%1,%2)").arg(Capacity.Precision).arg(scale)
                   : F.DataType;
        return Reject(F, msg::DoesNotFit(F.StrValue, type, F.FieldName));
    }
    // `text` may be StrValue itself: WriteDecimal reads it to its end first.
    WriteDecimal(text, d, Separator, F.StrValue);
    return true;
}

bool TFieldValidation::ValidateWhole(TZUBFieldDef& F, const TColumnCapacity& Range,
                                     bool Wide) const {
    std::int64_t v = 0;
    // The usual value is already the number's own text: nothing to write
    // back, and one pass tells, as a blank fails it too. The value's room is
    // reused.
    if (PlainWhole(F.StrValue, Wide ? 18 : 9, v)) {
        if (Wide) {
            F.VarValue.setValue(static_cast<qlonglong>(v));
        } else {
            F.VarValue.setValue(static_cast<int>(v));
        }
        if (Range.HasRange && (v < Range.Low || (v >= 0 && std::uint64_t(v) > Range.High))) {
            return Reject(F, msg::TooBig(F.StrValue, F.DataType, F.FieldName));
        }
        return true;
    }
    QString compacted;
    const QString& text = NumberText(F, compacted);
    if (text.isEmpty()) {
        F.StrValue.clear();
        F.VarValue = QVariant();
        return true;
    }
    if (!Wide) {
        v = rtl::StrToInt(text);
        F.VarValue = static_cast<int>(v);
    } else if (rtl::TryStrToInt64(text, v)) {
        F.VarValue = static_cast<qlonglong>(v);
    } else {
        // Beyond the signed range only where the column reaches there.
        std::uint64_t u = 0;
        const bool unsignedWide =
            Range.HasRange && Range.High > std::uint64_t(std::numeric_limits<std::int64_t>::max());
        if (!unsignedWide || !ReadUnsigned64(text, u)) {
            throw rtl::ConvertError(QString::fromLatin1(rtl::messages::kInvalidInteger).arg(text));
        }
        F.VarValue = static_cast<qulonglong>(u);
        CopyText(F.StrValue, QString::number(u));
        if (u > Range.High) {
            return Reject(F, msg::TooBig(F.StrValue, F.DataType, F.FieldName));
        }
        return true;
    }
    CopyNumber(F.StrValue, v);
    if (Range.HasRange && (v < Range.Low || (v >= 0 && std::uint64_t(v) > Range.High))) {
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
