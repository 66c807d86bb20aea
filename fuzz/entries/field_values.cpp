// The number checks of a target column: a source's value checked as the
// column's type wants it. The input is the column (one byte: its kind), the
// decimal separator (one byte: odd for a comma) and the value in UTF-8.
// Blanks around a value take the full reading, the usual value a shorter
// one: both must come to the same number, and the number's own text must
// read as itself.
#include <QVariant>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "engine/validation/field_validation.h"
#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace kestrava::fuzz {

namespace {

struct Column {
    const char* dataType;
    TZubFieldType type;
    int precision;
    int scale;
    TColumnCapacity::TDecimals decimals;
    // A known range of whole numbers: none, or 0 to the unsigned 64-bit top.
    bool unsignedWide;
};

struct Outcome {
    bool threw = false;
    bool accepted = false;
    QString text;
    QVariant number;
};

}  // namespace

void FuzzFieldValues(const std::uint8_t* data, std::size_t size) {
    using D = TColumnCapacity::TDecimals;
    using T = TZubFieldType;
    static const Column columns[] = {
        {"INTEGER", T::dftInteger, 0, 0, D::Unchecked, false},
        {"BIGINT", T::dftInteger, 0, 0, D::Unchecked, false},
        {"BIGINT", T::dftInteger, 0, 0, D::Unchecked, true},
        {"SMALLINT", T::dftSmallInt, 0, 0, D::Unchecked, false},
        {"TINYINT", T::dftTinyInt, 0, 0, D::Unchecked, false},
        {"FLOAT", T::dftFloat, 0, 0, D::Unchecked, false},
        {"DOUBLE", T::dftFloat, 0, 0, D::Double, false},
        {"NUMERIC", T::dftFloat, 12, 2, D::Declared, false},
        {"NUMERIC", T::dftInteger, 10, 4, D::Int64, false},
        {"NUMERIC", T::dftInteger, 9, 2, D::Int32, false},
        {"NUMERIC", T::dftInteger, 4, 1, D::Int16, false},
    };
    InputBytes in(data, size);
    const Column& c = columns[in.Byte() % std::size(columns)];
    const bool comma = (in.Byte() & 1) != 0;
    const QString value = QString::fromUtf8(in.Rest());

    rtl::FormatSettings settings = rtl::DefaultFormatSettings();
    settings.decimalSeparator = comma ? u',' : u'.';
    settings.thousandSeparator = comma ? u'.' : u',';
    const rtl::ScopedDefaultFormatSettings scoped(settings);
    const std::int64_t recNo = 1;
    const TFieldValidation validation(nullptr, recNo);
    TZUBFieldDef field;
    field.FieldName = QStringLiteral("F");
    field.DataType = QString::fromLatin1(c.dataType);
    field.ValFieldType = c.type;
    field.Precision = c.precision;
    field.Scale = c.scale;
    field.MappingType = TFieldMapingType::fmtMappedTo;
    TColumnCapacity capacity = TFieldValidation::DefaultCapacity(field);
    capacity.Decimals = c.decimals;
    if (c.unsignedWide) {
        capacity.HasRange = true;
        capacity.Low = 0;
        capacity.High = std::numeric_limits<std::uint64_t>::max();
    }
    const TValidateField check = validation.Choose(field, capacity);
    const auto run = [&](const QString& text) {
        Outcome o;
        field.StrValue = text;
        field.ValueIsNull = text.isEmpty();
        try {
            o.accepted = check(field);
        } catch (const rtl::ConvertError&) {
            o.threw = true;
        }
        o.text = field.StrValue;
        o.number = field.VarValue;
        return o;
    };
    const Outcome plain = run(value);
    const Outcome blanks = run(u' ' + value + u' ');
    if (plain.threw != blanks.threw || plain.accepted != blanks.accepted) {
        std::abort();
    }
    if (plain.threw || !plain.accepted) {
        return;
    }
    if (plain.text != blanks.text || plain.number != blanks.number) {
        std::abort();
    }
    const Outcome again = run(plain.text);
    if (again.threw || !again.accepted || again.text != plain.text ||
        again.number != plain.number) {
        std::abort();
    }
}

}  // namespace kestrava::fuzz
