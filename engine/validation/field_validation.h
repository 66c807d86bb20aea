// TFieldValidation: the per-field checks a target module runs before it
// writes a row. Each check takes a field whose StrValue and ValueIsNull the
// mapping set, rejects values that cannot fit the column (too long, out of
// range, missing) and normalizes numbers: blanks and control characters are
// removed, the number goes to VarValue and its plain text back to StrValue
// (so "1 000" becomes "1000"; an empty text becomes an empty, null value).
//
// A rejection is logged as one "Error" entry "Record/Line:" + row +
// " Record Rejected: Field: " + reason, carrying the field's number, name and
// type; the check then returns false. A number that does not convert raises
// rtl::ConvertError, which the mapping stage reports.
//
// Choose picks the check of a field once per job from its type, its
// mandatory flag, its database default and its mapping.
//
// Threading: one module's thread; the checks read the row number and the log
// sink given at construction.
#pragma once

#include <cstdint>
#include <functional>

#include "core/events.h"
#include "core/field_defs.h"

namespace kestrava {

class TFieldValidation {
  public:
    // `SourceRecordNo` is read at each rejection; it must outlive this object.
    TFieldValidation(std::function<void(const TLogMessage&)> Log,
                     const std::int64_t& SourceRecordNo);
    // A counter of another type would bind a temporary that dies at once.
    template <typename T>
    TFieldValidation(std::function<void(const TLogMessage&)>, const T&) = delete;

    // The check for `F`. `ByLengthOnly` (the Salesforce target) gives every
    // field with a Length the text-length check.
    TValidateField Choose(const TZUBFieldDef& F, bool ByLengthOnly = false) const;

    static bool ValidateDummy(TZUBFieldDef& F);
    bool ValidateString(TZUBFieldDef& F) const;
    bool ValidateFloat(TZUBFieldDef& F) const;
    // 32-bit integers; a field with a Scale is read as a floating-point value.
    bool ValidateInteger(TZUBFieldDef& F) const;
    bool ValidateBIGINT(TZUBFieldDef& F) const;
    // -32768 to 32767.
    bool ValidateSmallInt(TZUBFieldDef& F) const;
    // 0 to 255.
    bool ValidateTinyInt(TZUBFieldDef& F) const;
    bool ValidateMandatory(TZUBFieldDef& F) const;

    // Logs "Mandatory field <name> is missing" for `F` without deciding.
    void WriteMandatory(const TZUBFieldDef& F) const;

  private:
    bool ValidateRange(TZUBFieldDef& F, std::int32_t Low, std::int32_t High) const;
    bool Reject(const TZUBFieldDef& F, const QString& Reason) const;

    std::function<void(const TLogMessage&)> FLog;
    const std::int64_t& FSourceRecordNo;
};

}  // namespace kestrava
