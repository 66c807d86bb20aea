/*
 * Checks a field mapping against its target and gathers the problems as lines of one text.
 * CheckScript asks CheckModel, which takes rows, target, source names and filter from the model
 * and hands them to CheckMapping, where the rules are. CheckMapping walks the rows once, counting
 * rows and mapped keys, then judges the counts and the filter. Only CheckScript shows anything, at
 * most one box per call.
 */
#include "editor/mapping/check_script.h"

#include "core/tools/enum_texts.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/run_messages.h"
#include "engine/expressions/compile_check.h"
#include "engine/expressions/expression_messages.h"
#include "engine/expressions/source_names.h"
#include "widgets/support/prompter.h"

namespace kestrava::editor {

namespace {

// Case-sensitive, as the check has always been: "datetime" is not a date.
bool IsDateType(const QString& dataType) {
    // DATE and TIME may stand anywhere, so "DATETIME" and "TIMESTAMP" count. "D" must be the whole
    // name, or "DECIMAL" would count as well.
    return dataType.contains(u"DATE") || dataType.contains(u"TIME") || dataType == u"D";
}

}  // namespace

TCheckOutcome CheckMapping(const std::vector<TFieldRow>& rows, const TWriterConnection& target,
                           const QStringList& sourceFields, bool showErrors,
                           const QString& filter) {
    TCheckOutcome out;
    script::Program program;
    // The job parses the text with its source names rewritten; so does the check.
    const auto compileError = [&](const QString& text) {
        return CompileError(program, RewriteSourceNames(text, sourceFields), text);
    };
    QString& errors = out.Errors;
    const auto add = [&errors](const QString& line) { errors += line + QStringLiteral("\r\n"); };
    const TDataTargetType kind = target.ConnectionType;
    const TTransformationType transformation = target.TransformationType;
    const bool add_only = transformation == TTransformationType::ttADD;
    qsizetype recordCount = 0;
    qsizetype keyCount = 0;
    for (const TFieldRow& row : rows) {
        ++recordCount;
        const QString type = row.MappingType.toUpper();
        const QString& field = row.Field;
        // Everything except "Not Mapped", in any case, counts as mapped, even an unknown text:
        // "Mapped" sets out.Mapped and is then reported as unknown.
        const bool mapped = type != u"NOT MAPPED";
        if (mapped && row.Key)
            ++keyCount;
        if (mapped) {
            out.Mapped = true;
            // The break skips the remaining rows, but the checks after the loop still run on
            // partial counts. Errors may then hold lines that say nothing about the mapping and
            // must not be read.
            if (!showErrors)
                break;
            if (!TryStrToMappingType(row.MappingType))
                add(msg::UnknownMappingType(field, row.MappingType));
        }
        const bool sqlFunction = type == u"SQL FUNCTION";
        if (sqlFunction && kind == TDataTargetType::dtSqlServer)
            add(msg::SqlFunctionOnSqlServer(field));
        if (sqlFunction && kind == TDataTargetType::dtOracle && target.USEDpl)
            add(msg::SqlFunctionOnDirectPath(field));
        if (type == u"MAPPED TO") {
            const QString source = row.MappedTo.trimmed();
            if (source.isEmpty())
                add(msg::MustBeMapped(field));
            // The trimmed name is compared with case: " [NAME] " finds "[NAME]", while "[id]" does
            // not find "[ID]". A blank source is not in the list either, so it gets this line
            // after the one above.
            if (!sourceFields.contains(source))
                add(msg::SourceFieldNotFound(row.MappedTo));
        }
        // A blank expression is reported as missing and never reaches the parser, so a row gets
        // one of the two lines, not both.
        if (type == u"CALCULATED" && row.Expression.trimmed().isEmpty())
            add(msg::MustHaveCalculation(field));
        else if (type == u"CALCULATED")
            if (const QString reason = compileError(row.Expression); !reason.isEmpty())
                add(kestrava::msg::CannotCompileCalculation(field, reason));
        // A script runs as written, its source names unchanged.
        if (type == u"SCRIPT" && !row.Expression.trimmed().isEmpty())
            if (const QString reason = CompileError(program, row.Expression, row.Expression);
                !reason.isEmpty())
                add(kestrava::msg::CannotCompileCalculation(field, reason));
        // A date without a format is read in ISO form by the run.
        const bool hasFormat = !row.DateFormat.trimmed().isEmpty();
        if (mapped && hasFormat && !IsDateType(row.DataType))
            add(msg::MustNotHaveFormat(field));
        if (!mapped && row.Key && !add_only)
            add(msg::KeyMustBeMapped(field));
        if (sqlFunction && row.Key && !add_only)
            add(msg::KeyCannotBeSqlFunction(field));
    }
    const bool updates = transformation == TTransformationType::ttUPDATE ||
                         transformation == TTransformationType::ttADDUPDATE ||
                         transformation == TTransformationType::ttADDONLY;
    // recordCount includes unmapped rows, keyCount only mapped keys. Two rows that are both keys,
    // one of them unmapped, give 2 and 1, so this line is not added. An empty list gives 0 and 0
    // and does get it.
    if (updates && recordCount == keyCount)
        add(msg::kAllFieldsAreKeys);
    if (!add_only && kind != TDataTargetType::dtSlemma && keyCount == 0)
        add(msg::kSpecifyUpdateKey);
    if (showErrors && !filter.trimmed().isEmpty())
        if (const QString reason = compileError(filter); !reason.isEmpty())
            add(kestrava::msg::CannotCompileFilter(reason));
    return out;
}

std::optional<TCheckOutcome> CheckModel(const TMappingModel& model, bool showErrors) {
    const TFieldsList& list = model.FieldsList();
    // No value means that nothing was checked, which a caller can tell from a check that found no
    // problem.
    if (!list.Active())
        return std::nullopt;
    return CheckMapping(list.Rows(), model.State().WConnection, model.SourceFieldNames(),
                        showErrors, model.State().Filter);
}

bool CheckScript(const TMappingModel& model, bool showErrors) {
    const std::optional<TCheckOutcome> outcome = CheckModel(model, showErrors);
    if (!outcome)
        return false;
    // Tested before the error text, so a mapping with nothing mapped gets this box alone, whatever
    // other problems were collected.
    if (!outcome->Mapped) {
        shell::ShowError(msg::kNothingMapped);
        return false;
    }
    if (showErrors && !outcome->Errors.isEmpty()) {
        shell::ShowError(outcome->Errors);
        return false;
    }
    return true;
}

}  // namespace kestrava::editor
