// Variant: the one value type of the script language. Every expression,
// variable, function argument and result is a Variant of one of eight types.
// The conversions follow the Pascal variant rules: numbers and dates become
// text in the user's format settings (kestrava::rtl), text becomes a number
// only when it holds one, Null converts to nothing, and a failed conversion
// throws a ScriptError "Could not convert variant of type (From) into type
// (To)" with the type names TypeName() gives.
//
// A Variant is a value: copying is cheap (text is implicitly shared). Distinct
// objects may be used from different threads; one object is not thread-safe.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <iosfwd>

namespace kestrava::script {

enum class VarType : std::uint8_t {
    Empty,  // unassigned: text '', number 0, Boolean False
    Null,   // SQL-like null: converts to no other type
    Boolean,
    Integer,  // 32-bit
    Int64,
    Double,
    Date,    // days since 1899-12-30, the fraction is the time of day
    String,  // QString
};

class Variant {
  public:
    Variant() = default;  // Empty
    Variant(bool value) : type_(VarType::Boolean) { num_.b = value; }
    Variant(int value) : type_(VarType::Integer) { num_.i = value; }
    Variant(long long value) : type_(VarType::Int64) { num_.l = value; }
    Variant(long value) : Variant(static_cast<long long>(value)) {}
    Variant(double value) : type_(VarType::Double) { num_.d = value; }
    Variant(QString value) : type_(VarType::String), text_(std::move(value)) {}
    Variant(const char* utf8) : Variant(QString::fromUtf8(utf8)) {}
    Variant(QChar) = delete;  // say QString(c): a character is a one-letter text

    static Variant Null() { return Variant(VarType::Null); }
    static Variant FromDate(double date_time);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    bool IsString() const { return type_ == VarType::String; }

    // "Empty", "Null", "Boolean", "Integer", "Int64", "Double", "Date" or
    // "UnicodeString", as the conversion message names them.
    QString TypeName() const;
    static QString TypeName(VarType type);

    // The stored value; the Variant must have the matching type.
    bool AsBool() const { return num_.b; }
    int AsInt32() const { return num_.i; }
    long long AsInt64() const { return num_.l; }
    double AsDouble() const { return num_.d; }  // also for Date
    const QString& AsString() const { return text_; }
    // The stored text, to change in place; the Variant must be a String.
    QString& MutableString() { return text_; }

    // Conversions. Each throws ScriptError when the value does not convert.
    // Text: integers as decimal digits, floats by FloatToStr (15 significant
    // digits, the user's decimal separator), Booleans as "True"/"False",
    // dates by DateTimeToStr but without the date on day 0, Empty as ''.
    QString ToText() const;
    // Floats round half to even; a result outside 32 bits throws "Range check
    // error"; text must hold a number in the user's format; True is -1.
    int ToInt32() const { return type_ == VarType::Integer ? num_.i : ConvertToInt32(); }
    long long ToInt64() const;
    // As ToInt32 without rounding; text read by the user's format.
    double ToDouble() const;
    // Numbers are true when not 0; the texts "True" and "False" in any case,
    // other text when it holds a number that is not 0.
    bool ToBool() const;
    // Numbers are taken as date-times; text by StrToDateTime.
    double ToDate() const;
    // The first character of ToText(); U+0000 when the text is empty.
    QChar ToChar() const;

    // The value converted to `type` by the rules above (Empty and Null
    // convert to nothing but themselves, and every value converts to them
    // only when it has that type).
    Variant ConvertTo(VarType type) const;

    // Same type and same value; Empty equals Empty, Null equals Null. This is
    // identity of values, not the script's `=` (see operators.h).
    friend bool operator==(const Variant& a, const Variant& b);

  private:
    explicit Variant(VarType type) : type_(type) {}
    [[noreturn]] void FailConversion(VarType to) const;
    int ConvertToInt32() const;  // ToInt32 of every other type

    VarType type_ = VarType::Empty;
    union {
        bool b;
        int i;
        long long l;
        double d;
    } num_{.l = 0};
    QString text_;
};

// The text of `value` without a copy when it is a String; other values are
// converted into `scratch`, which the result then refers to. Throws as
// ToText.
inline const QString& TextOf(const Variant& value, QString& scratch) {
    if (value.IsString())
        return value.AsString();
    scratch = value.ToText();
    return scratch;
}

// "Type(value)", for test output and debugging.
QString DebugString(const Variant& value);
void PrintTo(const Variant& value, std::ostream* os);

}  // namespace kestrava::script
