// The definition of one target field with its mapping, its current value and
// the buffers through which the target modules bind that value.
//
// A field definition is a value. Copying gives an independent record: the
// value buffers (PValue, TimeStampValue, the texts) are copied, PStrValue()
// always refers to the record's own StrValue, and the bind-block slots of a
// bulk loader (BindLength32 ...) start unbound in the copy, because the block
// belongs to the module that laid out the original list; that module binds
// its own list again. Moving keeps the slots, so a growing TZUBFieldDefs does
// not lose its bindings.
//
// Thread safety: as any value type.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/date_parts.h"
#include "core/kinds.h"

namespace kestrava {

// A non-owning pointer into a bind block owned by a target module. Copies are
// unbound; moves transfer the pointer.
template <class T>
class TBindSlot {
  public:
    TBindSlot() = default;
    TBindSlot(const TBindSlot&) noexcept {}
    TBindSlot(TBindSlot&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    TBindSlot& operator=(const TBindSlot& other) noexcept {
        if (this != &other) {
            p_ = nullptr;
        }
        return *this;
    }
    TBindSlot& operator=(TBindSlot&& other) noexcept {
        p_ = std::exchange(other.p_, nullptr);
        return *this;
    }
    TBindSlot& operator=(T* p) noexcept {
        p_ = p;
        return *this;
    }

    T* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Requires a bound slot.
    T& operator*() const noexcept { return *p_; }

  private:
    T* p_ = nullptr;
};

// Size of TZUBFieldDef::PValue in bytes.
inline constexpr std::size_t kPValueSize = 24;

struct TZUBFieldDef {
    // Binary form of the current value for parameter binding: a 16-, 32- or
    // 64-bit integer, a double or a date/time structure.
    alignas(8) std::array<std::uint8_t, kPValueSize> PValue{};
    // Date and time parts of the last value parsed against Format.
    DItems Items{};
    // Bulk-copy bind block: the length indicator (4- or 8-byte client) and
    // the value bytes behind it.
    TBindSlot<std::int32_t> BindLength32;
    TBindSlot<char16_t> BindLength32S;
    TBindSlot<std::int64_t> BindLength64;
    TBindSlot<char16_t> BindLength64S;
    // Current value as a variant, for data-set and automation targets.
    QVariant VarValue;
    TSQLTimeStamp TimeStampValue{};
    // Length or null indicator of ODBC parameter binding. 64 bits wide, as
    // the driver manager writes a SQLLEN through it.
    std::int64_t BufferLength = 0;
    std::int16_t ODBCDataType = 0;  // SQL type code from the catalogue
    std::int32_t FieldNo = 0;       // 1-based column or parameter number
    // Position in the field list and in the module's list of validators.
    std::int32_t ArrayID = 0;
    std::int32_t Length = 0;
    std::int32_t Scale = 0;
    // Index of the source field that feeds this field; -1 when none.
    std::int32_t MappedToId = -1;
    std::int32_t tag1 = 0;
    std::int32_t Precision = 0;
    std::int32_t Size = 0;
    // Parameter positions in the insert, update, delete and count statements;
    // -1 when the field takes no part in that statement.
    std::int32_t InsertPID = -1;
    std::int32_t UpdatePID = -1;
    std::int32_t DeletePID = -1;
    std::int32_t CountPID = -1;
    QString FieldName;
    QString DataType;    // type name as the database reports it, upper case
    QString StrValue;    // current value as text
    QString MappedTo;    // name of the source field mapped to this field
    QString Expression;  // calculation, SQL function or script
    QString Format;      // date/time mask or another format text
    QString DBDefault;   // default of the column in the database
    QString Remark;
    QString Default;             // default set in the mapping
    QString ErrorMessage;        // last error met while assigning or binding
    std::int16_t ValueType = 0;  // ODBC C type of the bound value buffer
    std::int16_t ParamType = 0;  // ODBC SQL type the parameter is bound as
    TZubFieldType ValFieldType = TZubFieldType::dftUnknown;  // class of the value
    TZubFieldType FieldType = TZubFieldType::dftUnknown;     // class of the column
    TIfNull IfNull = TIfNull::inIgnore;
    TOnErrorType IfError = TOnErrorType::oeReject;
    TFieldMapingType MappingType = TFieldMapingType::fmtNotMapped;
    bool PK = false;         // part of the primary key
    bool Key = false;        // key of update, delete and existence tests
    bool Mandatory = false;  // the column does not accept nulls
    bool QuoteValue = false;
    bool ValueIsNull = false;
    bool IsBlob = false;  // long or binary data

    // The record's own StrValue, for binding by reference.
    QString* PStrValue() noexcept { return &StrValue; }
    const QString* PStrValue() const noexcept { return &StrValue; }

    // Stores a trivially copyable value at the start of PValue.
    template <class T>
    void SetPValue(const T& value) noexcept {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kPValueSize);
        std::memcpy(PValue.data(), &value, sizeof(T));
    }
    // Reads back a value stored with SetPValue.
    template <class T>
    T PValueAs() const noexcept {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= kPValueSize);
        T value;
        std::memcpy(&value, PValue.data(), sizeof(T));
        return value;
    }
};

static_assert(std::is_nothrow_move_constructible_v<TZUBFieldDef>,
              "vector growth must move field definitions, keeping their bindings");

using PZUBFieldDef = TZUBFieldDef*;
// The target field list.
using TZUBFieldDefs = std::vector<TZUBFieldDef>;
// Pointers into such a list; they stay valid while the list is not resized.
using TPZUBFieldDefs = std::vector<TZUBFieldDef*>;

}  // namespace kestrava
