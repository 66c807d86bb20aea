/*
 * Converts script values between the eight variant types, compares them and renders them for test
 * output. ConvertTo picks the conversion for the wanted type; each conversion switches on the
 * stored type and reads the union member, or the text, that this type fills. Text is parsed by the
 * rtl functions, and a value that has no conversion ends in FailConversion, which throws.
 * Narrowing to 32 bits goes through ToInt64, so both integer types share one set of rounding and
 * parsing rules.
 */
#include "platform/script/variant.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "platform/script/error.h"

namespace kestrava::script {

namespace {

// Accepts -2^63 but not 2^63. The range test is negated as a whole because both comparisons are
// false for NaN; rewritten as two "out of range" tests joined by ||, it would let NaN through to
// Round.
long long RoundToInt64(double value) {
    // 2^63 is exactly representable; anything from it on does not fit, and
    // neither does a value that is not a number.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        throw RangeCheckError();
    }
    return rtl::Round(value);
}

bool ParseFloat(const QString& text, double& value) {
    return rtl::TryStrToFloat(text, value);
}

}  // namespace

// Uses the private type constructor because Variant(double) would make a Double. Date and Double
// share num_.d and differ only in type_.
Variant Variant::FromDate(double date_time) {
    Variant v(VarType::Date);
    v.num_.d = date_time;
    return v;
}

QString Variant::TypeName(VarType type) {
    switch (type) {
        case VarType::Empty:
            return QStringLiteral("Empty");
        case VarType::Null:
            return QStringLiteral("Null");
        case VarType::Boolean:
            return QStringLiteral("Boolean");
        case VarType::Integer:
            return QStringLiteral("Integer");
        case VarType::Int64:
            return QStringLiteral("Int64");
        case VarType::Double:
            return QStringLiteral("Double");
        case VarType::Date:
            return QStringLiteral("Date");
        case VarType::String:
            return QStringLiteral("UnicodeString");
    }
    return QString();
}

QString Variant::TypeName() const {
    return TypeName(type_);
}

// Does not return, so the case labels below that end with this call do not fall through into the
// next case.
void Variant::FailConversion(VarType to) const {
    throw ConversionError(TypeName(), TypeName(to));
}

QString Variant::ToText() const {
    switch (type_) {
        case VarType::Empty:
            return QString();
        case VarType::Null:
            FailConversion(VarType::String);
        case VarType::Boolean:
            return num_.b ? QStringLiteral("True") : QStringLiteral("False");
        case VarType::Integer:
            return QString::number(num_.i);
        case VarType::Int64:
            return QString::number(num_.l);
        case VarType::Double:
            return rtl::FloatToStr(num_.d);
        // trunc rounds toward zero, so every value strictly between -1 and 1 counts as day 0: 0.5
        // gives the time 12:00:00 alone, 45000.75 gives date and time.
        case VarType::Date:
            // Variant text leaves out the date of day 0, unlike DateTimeToStr.
            return std::trunc(num_.d) == 0 ? rtl::TimeToStr(num_.d) : rtl::DateTimeToStr(num_.d);
        case VarType::String:
            return text_;
    }
    return QString();
}

long long Variant::ToInt64() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            FailConversion(VarType::Int64);
        case VarType::Boolean:
            return num_.b ? -1 : 0;
        case VarType::Integer:
            return num_.i;
        case VarType::Int64:
            return num_.l;
        case VarType::Double:
        case VarType::Date:
            return RoundToInt64(num_.d);
        case VarType::String: {
            // Whole numbers are tried first to keep all their digits. Read as a double,
            // 9223372036854775807 would become 2^63 and fail the range check. Text such as 2.5 or
            // 1E3 takes the second path and is rounded, to 2 and 1000.
            std::int64_t value = 0;
            if (rtl::TryStrToInt64(text_, value))
                return value;
            double d = 0;
            if (ParseFloat(text_, d))
                return RoundToInt64(d);
            FailConversion(VarType::Int64);
        }
    }
    return 0;
}

int Variant::ConvertToInt32() const {
    if (type_ == VarType::Null)
        FailConversion(VarType::Integer);
    long long value = 0;
    try {
        value = ToInt64();
    } catch (const ScriptError& e) {
        // Name the type that was asked for, not the wider one used inside.
        if (e.ClassName() == QLatin1StringView("EVariantTypeCastError")) {
            FailConversion(VarType::Integer);
        }
        // Other errors keep their own message, such as the range error ToInt64 raises for 1e19.
        throw;
    }
    // Tested after rounding: 2147483647.4 has become 2147483647 and passes, while 2147483647.5 has
    // become 2147483648 and throws.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw RangeCheckError();
    }
    return static_cast<int>(value);
}

double Variant::ToDouble() const {
    switch (type_) {
        case VarType::Empty:
            return 0;
        case VarType::Null:
            FailConversion(VarType::Double);
        case VarType::Boolean:
            return num_.b ? -1 : 0;
        case VarType::Integer:
            return num_.i;
        case VarType::Int64:
            // A double holds 53 significant bits, so integers beyond 2^53 in magnitude may lose
            // their last digits.
            return static_cast<double>(num_.l);
        case VarType::Double:
        case VarType::Date:
            return num_.d;
        case VarType::String: {
            double d = 0;
            if (ParseFloat(text_, d))
                return d;
            FailConversion(VarType::Double);
        }
    }
    return 0;
}

bool Variant::ToBool() const {
    switch (type_) {
        case VarType::Empty:
            return false;
        case VarType::Null:
            FailConversion(VarType::Boolean);
        case VarType::Boolean:
            return num_.b;
        case VarType::Integer:
            return num_.i != 0;
        case VarType::Int64:
            return num_.l != 0;
        case VarType::Double:
        case VarType::Date:
            // No rounding happens first, so 0.5 is true. NaN is true as well, since it compares
            // unequal to 0.
            return num_.d != 0;
        // The two words are matched before the text is tried as a number; text that is neither,
        // 'yes' for example, throws.
        case VarType::String: {
            if (text_.compare(u"True", Qt::CaseInsensitive) == 0)
                return true;
            if (text_.compare(u"False", Qt::CaseInsensitive) == 0)
                return false;
            double d = 0;
            if (ParseFloat(text_, d))
                return d != 0;
            FailConversion(VarType::Boolean);
        }
    }
    return false;
}

double Variant::ToDate() const {
    switch (type_) {
        case VarType::Null:
            FailConversion(VarType::Date);
        case VarType::Date:
            return num_.d;
        case VarType::String: {
            double d = 0;
            if (rtl::TryStrToDateTime(text_, d))
                return d;
            FailConversion(VarType::Date);
        }
        default:
            // Empty becomes day 0, True becomes -1, and numbers keep their value as a count of
            // days.
            return ToDouble();
    }
}

// Works on the text form, so the integer 15 gives '1', and Null fails with a message that names
// UnicodeString as the target.
QChar Variant::ToChar() const {
    const QString text = ToText();
    return text.isEmpty() ? QChar() : text.front();
}

Variant Variant::ConvertTo(VarType type) const {
    // This early return is what lets Empty and Null convert to themselves; in the switch both
    // targets throw.
    if (type == type_)
        return *this;
    switch (type) {
        case VarType::Boolean:
            return Variant(ToBool());
        case VarType::Integer:
            return Variant(ToInt32());
        case VarType::Int64:
            return Variant(ToInt64());
        case VarType::Double:
            return Variant(ToDouble());
        case VarType::Date:
            return FromDate(ToDate());
        case VarType::String:
            return Variant(ToText());
        case VarType::Empty:
        case VarType::Null:
            FailConversion(type);
    }
    return *this;
}

// The types must match before the values are looked at, because only the union member belonging to
// the type is meaningful. Doubles are compared exactly, so a NaN does not equal itself.
bool operator==(const Variant& a, const Variant& b) {
    if (a.type_ != b.type_)
        return false;
    switch (a.type_) {
        case VarType::Empty:
        case VarType::Null:
            return true;
        case VarType::Boolean:
            return a.num_.b == b.num_.b;
        case VarType::Integer:
            return a.num_.i == b.num_.i;
        case VarType::Int64:
            return a.num_.l == b.num_.l;
        case VarType::Double:
        case VarType::Date:
            return a.num_.d == b.num_.d;
        case VarType::String:
            return a.text_ == b.text_;
    }
    return false;
}

QString DebugString(const Variant& value) {
    switch (value.Type()) {
        // Handled apart from the default branch because ToText throws for Null.
        case VarType::Empty:
        case VarType::Null:
            return value.TypeName();
        case VarType::String:
            return QStringLiteral("UnicodeString('%1')").arg(value.AsString());
        case VarType::Double:
        case VarType::Date:
            // Seventeen significant digits tell any two different doubles apart, where ToText
            // would show both 0.3 and 0.1 + 0.2 as 0.3. This form of arg writes a decimal point
            // whatever the user's format settings are. Dates appear as their day number.
            return QStringLiteral("%1(%2)").arg(value.TypeName()).arg(value.AsDouble(), 0, 'g', 17);
        default:
            return QStringLiteral("%1(%2)").arg(value.TypeName(), value.ToText());
    }
}

// GoogleTest finds this function by argument-dependent lookup and uses it to print Variants in
// failed comparisons.
void PrintTo(const Variant& value, std::ostream* os) {
    *os << DebugString(value).toStdString();
}

}  // namespace kestrava::script
