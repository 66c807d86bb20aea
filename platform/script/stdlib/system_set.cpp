#include <cmath>
#include <limits>

#include "platform/rtl/number_text.h"
#include "platform/script/error.h"
#include "platform/script/messages.h"
#include "platform/script/stdlib/float_results.h"
#include "platform/script/stdlib/standard_sets.h"

namespace kestrava::script {

namespace {

using Args = std::span<const Variant>;
using stdlib::Checked;
using stdlib::IntegerOf;
using stdlib::IntegerResult;
using stdlib::IsIntegral;
using stdlib::Unary;

Variant Abs(Args a) {
    if (IsIntegral(a[0])) {
        const long long v = a[0].ToInt64();
        if (v == std::numeric_limits<long long>::min()) {
            throw ScriptError(QString::fromLatin1(msg::kIntegerOverflow), "EIntOverflow");
        }
        return IntegerResult(v < 0 ? -v : v);
    }
    return Variant(std::fabs(a[0].ToDouble()));
}

Variant Round(Args a) {
    return IntegerResult(rtl::Round(a[0].ToDouble()));
}

Variant Sqr(Args a) {
    if (IsIntegral(a[0])) {
        const long long v = a[0].ToInt64();
        long long square = 0;
        if (__builtin_mul_overflow(v, v, &square)) {
            throw ScriptError(QString::fromLatin1(msg::kIntegerOverflow), "EIntOverflow");
        }
        return IntegerResult(square);
    }
    const double v = a[0].ToDouble();
    return Variant(Checked(v * v));
}

// Ln of 0 is a division by zero on the Pascal run time, not an overflow.
Variant Ln(Args a) {
    const double v = a[0].ToDouble();
    if (v == 0.0) {
        stdlib::ThrowZeroDivide();
    }
    return Variant(Checked(std::log(v)));
}

Variant Chr(Args a) {
    const int code = a[0].ToInt32();
    if (code < 0 || code > 0xFFFF) {
        throw RangeCheckError();
    }
    return Variant(QString(QChar(static_cast<char16_t>(code))));
}

// Copy(S, Index, Count): an index below 1 counts as 1 without shortening the
// count; an index past the end or a count below 1 gives ''.
Variant Copy(Args a) {
    const QString s = a[0].ToText();
    long long index = a[1].ToInt32();
    long long count = a[2].ToInt32();
    if (index < 1) {
        index = 1;
    }
    if (index > s.size() || count < 1) {
        return Variant(QString());
    }
    count = std::min<long long>(count, s.size() - index + 1);
    return Variant(s.mid(index - 1, count));
}

// Pos(Substr, S): 1-based position of the first occurrence, 0 when missing
// and for an empty Substr.
Variant Pos(Args a) {
    const QString sub = a[0].ToText();
    const QString s = a[1].ToText();
    if (sub.isEmpty()) {
        return Variant(0);
    }
    return Variant(static_cast<int>(s.indexOf(sub)) + 1);
}

// Insert(Source, var S, Index): an index below 1 inserts at the start, one
// past the end appends.
Variant Insert(std::span<Variant> a) {
    const QString source = a[0].ToText();
    QString s = a[1].ToText();
    const long long index = std::clamp<long long>(a[2].ToInt32(), 1, s.size() + 1);
    s.insert(index - 1, source);
    a[1] = Variant(s);
    return Variant();
}

// SetLength(var S, NewLength): cuts the text or pads it with #0.
Variant SetLength(std::span<Variant> a) {
    QString s = a[0].ToText();
    const int length = std::max(0, a[1].ToInt32());
    if (length < s.size()) {
        s.truncate(length);
    } else {
        s.append(QString(length - s.size(), QChar(u'\0')));
    }
    a[0] = Variant(s);
    return Variant();
}

// Delete(var S, Index, Count): an index outside the text or a count below 1
// leaves it as it is; a count past the end removes the rest.
Variant Delete(std::span<Variant> a) {
    QString s = a[0].ToText();
    const long long index = a[1].ToInt32();
    const long long count = a[2].ToInt32();
    if (index >= 1 && index <= s.size() && count >= 1) {
        s.remove(index - 1, std::min<long long>(count, s.size() - index + 1));
    }
    a[0] = Variant(s);
    return Variant();
}

// Ord: the number of an ordinal value; a text must be one character.
Variant Ord(Args a) {
    switch (a[0].Type()) {
        case VarType::Boolean:
            return Variant(a[0].AsBool() ? 1 : 0);
        case VarType::Integer:
        case VarType::Int64:
            return a[0];
        case VarType::String:
            if (a[0].AsString().size() == 1) {
                return Variant(static_cast<int>(a[0].AsString().front().unicode()));
            }
            throw ConversionError(a[0].TypeName(), QStringLiteral("Char"));
        default:
            throw ScriptError(QString::fromLatin1(msg::kInvalidVariantOperation), "EVariantError");
    }
}

}  // namespace

void RegisterSystemFunctions(Adapter& adapter) {
    const QString unit = QString::fromLatin1(kSystemUnit);
    adapter.AddFunction(unit, "Abs", 1, Abs);
    adapter.AddFunction(unit, "Round", 1, Round);
    adapter.AddFunction(unit, "Trunc", 1,
                        [](Args a) { return IntegerOf(std::trunc(a[0].ToDouble())); });
    adapter.AddFunction(unit, "Sqr", 1, Sqr);
    adapter.AddFunction(unit, "Sqrt", 1, Unary([](double x) { return std::sqrt(x); }));
    adapter.AddFunction(unit, "Exp", 1, Unary([](double x) { return std::exp(x); }));
    adapter.AddFunction(unit, "Ln", 1, Ln);
    adapter.AddFunction(unit, "Sin", 1, Unary([](double x) { return std::sin(x); }));
    adapter.AddFunction(unit, "Cos", 1, Unary([](double x) { return std::cos(x); }));
    adapter.AddFunction(unit, "Tan", 1, Unary([](double x) { return std::tan(x); }));
    adapter.AddFunction(unit, "ArcTan", 1, Unary([](double x) { return std::atan(x); }));
    adapter.AddFunction(unit, "Chr", 1, Chr);
    adapter.AddFunction(unit, "Length", 1, [](Args a) {
        QString scratch;
        return Variant(static_cast<int>(TextOf(a[0], scratch).size()));
    });
    adapter.SetTextRead("Length", [](QStringView text) {
        return Variant(static_cast<int>(text.size()));
    });
    adapter.AddFunction(unit, "Copy", 3, Copy);
    adapter.AddFunction(unit, "Pos", 2, Pos);
    adapter.AddFunction(unit, "Insert", 3, {1}, Insert);
    adapter.AddFunction(unit, "SetLength", 2, {0}, SetLength);
    adapter.AddFunction(unit, "Delete", 3, {0}, Delete);
    adapter.AddFunction(unit, "Ord", 1, Ord);
}

}  // namespace kestrava::script
