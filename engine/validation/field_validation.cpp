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
            const double v = rtl::StrToFloat(text);
            F.VarValue = v;
            F.StrValue = rtl::FloatToStr(v);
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
                                   const std::int32_t& SourceRecordNo)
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
