// TFieldValidation: the per-field checks a target module runs before it
// writes a row. Each check takes a field whose StrValue and ValueIsNull the
// mapping set, rejects values that cannot fit the column (too long, out of
// range, more digits than it holds, missing) and normalizes numbers: blanks
// and control characters are removed and the number's plain text goes back
// to StrValue (so "1 000" becomes "1000" and "1.50" becomes "1.5"; an empty
// text becomes an empty, null value). Whole numbers also go to VarValue.
// Decimals are read and written as decimal digits, never through a binary
// floating-point number, so every digit arrives; they keep the locale's
// decimal separator, and VarValue stays null for them.
//
// A rejection is logged as one "Error" entry "Record/Line:" + row +
// " Record Rejected: Field: " + reason, carrying the field's number, name and
// type; the check then returns false. A number that does not convert raises
// rtl::ConvertError, which the mapping stage reports.
//
// Choose picks the check of a field once per job from its type, its
// mandatory flag, its database default, its mapping and what its column
// holds (TColumnCapacity, from the target module that knows the database).
//
// Threading: one module's thread; the checks read the row number and the log
// sink given at construction.
#pragma once

#include <cstdint>
#include <functional>

#include "core/events.h"
#include "core/field_defs.h"

namespace kestrava {

// What a column holds where its type name alone does not tell.
struct TColumnCapacity {
    // Text lengths count code points, as databases that count characters
    // do; else UTF-16 units.
    bool CodePoints = false;
    // Whole numbers: when set, exactly the values Low to High (read as 64-bit
    // numbers, or unsigned ones where High needs it); else the type's own
    // range: INTEGER 32 bits, BIGINT and INT64 64 bits, SMALLINT -32768 to
    // 32767, TINYINT 0 to 255.
    bool HasRange = false;
    std::int64_t Low = 0;
    std::uint64_t High = 0;
    // How decimals (float types, integer types with a Scale) are held.
    enum class TDecimals {
        Unchecked,  // binary floating point, which takes any number
        Declared,   // Precision - Scale digits before the point, Scale after it
        // A whole number of that width, counting in units of 10^-Scale: what
        // it holds, whatever the Precision.
        Int16,
        Int32,
        Int64,
        // A 64-bit whole number or a double: other values must keep their
        // digits through a double.
        Double,
    };
    TDecimals Decimals = TDecimals::Unchecked;
    // The decimal digits of the column and those after the point.
    int Precision = 0;
    int Scale = 0;
};

class TFieldValidation {
  public:
    // `SourceRecordNo` is read at each rejection; it must outlive this object.
    TFieldValidation(std::function<void(const TLogMessage&)> Log,
                     const std::int64_t& SourceRecordNo);
    // A counter of another type would bind a temporary that dies at once.
    template <typename T>
    TFieldValidation(std::function<void(const TLogMessage&)>, const T&) = delete;

    // What the column of `F` holds by its type name alone: decimals of an
    // exact type (DECIMAL, NUMERIC, DEC, NUMBER) with a Precision are
    // Declared, with F's Precision and Scale.
    static TColumnCapacity DefaultCapacity(const TZUBFieldDef& F);

    // The check for `F`. `ByLengthOnly` (the Salesforce target) gives every
    // field with a Length the text-length check.
    TValidateField Choose(const TZUBFieldDef& F, bool ByLengthOnly = false) const;
    TValidateField Choose(const TZUBFieldDef& F, const TColumnCapacity& Capacity,
                          bool ByLengthOnly = false) const;

    static bool ValidateDummy(TZUBFieldDef& F);
    bool ValidateMandatory(TZUBFieldDef& F) const;

    // Logs "Mandatory field <name> is missing" for `F` without deciding.
    void WriteMandatory(const TZUBFieldDef& F) const;

  private:
    bool ValidateString(TZUBFieldDef& F, bool CodePoints) const;
    // `Separator`: the decimal separator of the settings when the check was
    // chosen.
    bool ValidateDecimal(TZUBFieldDef& F, const TColumnCapacity& Capacity, QChar Separator) const;
    bool ValidateWhole(TZUBFieldDef& F, const TColumnCapacity& Range, bool Wide) const;
    bool Reject(const TZUBFieldDef& F, const QString& Reason) const;

    std::function<void(const TLogMessage&)> FLog;
    const std::int64_t& FSourceRecordNo;
};

}  // namespace kestrava
