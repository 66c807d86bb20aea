// The description of one source or target column (or stored-procedure
// parameter) as the ODBC layer, the data reader and the target modules pass
// it around: name and type as the data source reports them, key and null
// flags, and the buffer through which the value is fetched or bound.
//
// A value: a copy owns a copy of the value buffer, so Value() of a copy never
// points into the original. Moving keeps the buffer where it is, so a column
// bound to the driver stays bound while its TODBCFieldDescs grows.
//
// Thread safety: as any value type.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrava {

class TODBCReader;

// Value getter of the ODBC record reader: the text of column ID (from 0) in
// the current row of the reader it is given. A plain function, so a copy of
// the description stays usable with the reader that filled it.
using TGetData = void (*)(TODBCReader& Reader, std::int32_t ID, QString& Value);

struct TODBCFieldDesc {
    std::int32_t FieldNo = 0;  // 1-based column or parameter number
    bool PK = false;           // set by the target modules
    bool Key = false;          // set by the users of the record only
    bool Mandatory = false;    // not nullable
    QString FieldName;
    QString DataType;               // the data source's type name, upper case
    QString MappingType;            // set by the users of the record only
    QString Expression;             // set by the users of the record only
    QString Default;                // COLUMN_DEF of the catalogue
    QString Remark;                 // REMARKS of the catalogue
    std::int16_t ODBCDataType = 0;  // C type the value is fetched or held in
    std::int16_t ValueType = 0;     // C type for binding as a parameter
    std::int16_t ParamType = 0;     // SQL type for binding as a parameter
    std::int32_t Length = 0;        // column size (characters or digits)
    std::int32_t Precision = 0;
    std::int32_t Scale = 0;
    // Bytes of the value buffer; 0 marks a long value read in pieces.
    std::int32_t Size = 0;
    // Length indicator written by the driver, -1 for null. 64 bits wide, as
    // the driver manager writes a SQLLEN through it.
    std::int64_t BufferLength = 0;
    QString StrValue;  // the value as text after a fetch
    // Block fetch: distance in bytes from the start of the previous column.
    std::int32_t FieldOffset = 0;
    TGetData GetData = nullptr;

    // Gives the column its own zero-filled buffer of the given size, replacing
    // any earlier one. Size 0 leaves it without a buffer.
    void AllocateValue(std::size_t bytes);
    // Frees the buffer.
    void ReleaseValue() noexcept;
    // The buffer, or nullptr when the column has none. Holds any C type;
    // aligned for every scalar and ODBC date/time structure.
    void* Value() noexcept { return FValue.empty() ? nullptr : FValue.data(); }
    const void* Value() const noexcept { return FValue.empty() ? nullptr : FValue.data(); }
    std::size_t ValueCapacity() const noexcept { return FValue.size(); }

  private:
    std::vector<std::byte> FValue;
};

using TODBCFieldDescs = std::vector<TODBCFieldDesc>;

}  // namespace kestrava
