/*
 * Builds the field list from the host's tab-separated names, then writes each row as one string
 * into a reused buffer and passes it to the host's handler. StartLoad refuses a transformation
 * other than ttADD before the base class starts, and the three key operations share one refusal
 * that logs the same message. FRow outlives the row so that its buffer can be used again.
 */
#include "engine/targets/application_target.h"

#include "core/tools/enum_texts.h"
#include "core/tools/text_buffer.h"
#include "core/tools/text_tools.h"
#include "engine/engine_messages.h"

namespace kestrava {

TZUBFieldDefs TApplicationImporterDM::GetFieldsForTable(const QString&) {
    TZUBFieldDefs fields;
    if (ApplicationTargetFields.isEmpty()) {
        return fields;
    }
    const StringArray names =
        SplitQuotedString(ApplicationTargetFields, QStringLiteral("\t"), QStringLiteral("\""));
    for (const QString& name : names) {
        TZUBFieldDef f;
        // The size is read before the push, so the numbers run from 1 without gaps.
        f.FieldNo = static_cast<std::int32_t>(fields.size()) + 1;
        f.FieldName = name;
        f.DataType = QStringLiteral("STRING");
        f.ValFieldType = TypeNameToFieldType(f.DataType);
        fields.push_back(std::move(f));
    }
    return fields;
}

bool TApplicationImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    if (FConnection.TransformationType != TTransformationType::ttADD) {
        Error = msg::ApplicationTargetAddsOnly();
        return false;
    }
    return TImporterDM::StartLoad(Options, Error);
}

bool TApplicationImporterDM::LoadData() {
    // A host that takes no rows gets none made.
    if (!onWriteData()) {
        return true;
    }
    const TZUBFieldDefs& fields = *FFieldsList;
    // Starts with the separators, one fewer than the fields. For "1", null and "x\ty" that is 2 +
    // 1 + 0 + 3 = 6 characters. The loop below writes exactly this many, so a change to one must
    // be made in both.
    qsizetype length = fields.empty() ? 0 : static_cast<qsizetype>(fields.size()) - 1;
    for (const TZUBFieldDef& f : fields) {
        if (!f.ValueIsNull) {
            length += f.StrValue.size();
        }
    }
    // Written in place into the previous row's buffer, which the host has
    // usually let go of.
    FRow.resize(length);
    // If the host kept a copy of the last row, Qt's implicit sharing has detached FRow by now, so
    // that copy is not overwritten.
    QChar* out = FRow.data();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            *out++ = u'\t';
        }
        const TZUBFieldDef& f = fields[i];
        if (!f.ValueIsNull) {
            CopyChars(out, f.StrValue.constData(), f.StrValue.size());
            out += f.StrValue.size();
        }
    }
    WriteData(FRow);
    return true;
}

bool TApplicationImporterDM::CheckUpdateKey() {
    // Marks the false below as a failed check, not as a key that was not found.
    FReport.KeyCheckFailed = true;
    return RefuseKeyOperation();
}

bool TApplicationImporterDM::UpdateData() {
    return RefuseKeyOperation();
}

bool TApplicationImporterDM::DeleteData() {
    return RefuseKeyOperation();
}

bool TApplicationImporterDM::RefuseKeyOperation() {
    WriteLog(msg::kError, msg::ApplicationTargetAddsOnly());
    return false;
}

bool TApplicationImporterDM::TakesEveryValue(const TZUBFieldDef&) const {
    return true;
}

TValidateField TApplicationImporterDM::ValidationFor(const TZUBFieldDef&) {
    return [](TZUBFieldDef&) { return true; };
}

}  // namespace kestrava
