/*
 * Turns the changes of an in-memory table into insert, update and delete statements with bound
 * values. The row methods build the text and its parameters side by side, then pass both to
 * Execute, which waits for the outcome and turns a failure into an exception. Updates and deletes
 * locate their row through KeyCondition and check the affected count afterwards. ResultKeyFields
 * supplies the field indexes that such a condition is built from.
 */
#include "widgets/workbench/table_row_store.h"

#include "platform/rtl/exception.h"
#include "widgets/sqlaccess/sql_access.h"
#include "widgets/sqlaccess/sql_result.h"
#include "widgets/sqlaccess/sql_runner.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"
#include "widgets/workbench/workbench_messages.h"

namespace kestrava::shell {

TTableRowStore::TTableRowStore(TSqlRunner& runner, QString table, std::vector<int> keyFields)
    : runner_(runner), table_(std::move(table)), keyFields_(std::move(keyFields)) {}

QString TTableRowStore::Column(const TMemTable& table, int field) const {
    return runner_.Access().QuoteIdentifier(table.Field(field).FieldName);
}

qint64 TTableRowStore::Execute(const QString& sql, const TSqlParams& params) {
    // The lambda captures `sql` and `params` by reference, which relies on the wait lasting until
    // the outcome is in.
    const std::optional<TSqlOutcome> out = AwaitOutcome(
        runner_, [&](TSqlRunner::TDone done) { runner_.Execute(sql, std::move(done), params); },
        false);
    // No outcome at all means the statement was cancelled; an outcome that is not Ok carries the
    // error text to raise.
    if (!out)
        throw rtl::Exception(QString::fromLatin1(sqlmsg::kCancelled));
    if (!out->Ok())
        throw rtl::Exception(out->Error);
    return out->RowsAffected;
}

// Numbers its parameters by key position, not by field: key fields {2, 0} give k1 for field 2 and
// k2 for field 0. It needs at least one key field, or nothing would follow "where".
QString TTableRowStore::KeyCondition(const TMemTable& table, const TRecordValues& values,
                                     TSqlParams& params) const {
    QStringList parts;
    for (size_t k = 0; k < keyFields_.size(); ++k) {
        const int f = keyFields_[k];
        // An invalid value stands for null here, and in SQL "= null" matches no row, so it stops
        // before anything is sent.
        if (!values.at(f).isValid())
            throw rtl::Exception(QString::fromLatin1(messages::kKeyNotKnown));
        const QString name = QStringLiteral("k%1").arg(k + 1);
        parts << Column(table, f) + QStringLiteral(" = :") + name;
        params.push_back({name, ParamValueOf(table.Field(f).DataType, values.at(f))});
    }
    return QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

// Only a count of zero raises; any other count passes.
void TTableRowStore::RequireOneRow(qint64 changed) const {
    if (changed == 0)
        throw rtl::Exception(QString::fromLatin1(messages::kRecordNotFound));
}

void TTableRowStore::InsertRow(const TMemTable& table, const TRecordValues& values) {
    QStringList columns;
    QStringList markers;
    TSqlParams params;
    // Null values are left out, so the table's defaults and generated keys
    // apply; a record of nulls only names every column.
    bool any = false;
    for (const QVariant& v : values)
        any = any || v.isValid();
    for (int f = 0; f < table.FieldCount(); ++f) {
        if (table.Field(f).Calculate || (any && !values.at(f).isValid()))
            continue;
        // Numbered by field index, so skipped fields leave gaps: with field 0 null and field 1
        // set, the only marker is :v2.
        const QString name = QStringLiteral("v%1").arg(f + 1);
        columns << Column(table, f);
        markers << QLatin1Char(':') + name;
        params.push_back({name, ParamValueOf(table.Field(f).DataType, values.at(f))});
    }
    Execute(QStringLiteral("insert into ") + table_ + QStringLiteral(" (") +
                columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                markers.join(QStringLiteral(", ")) + QLatin1Char(')'),
            params);
}

void TTableRowStore::UpdateRow(const TMemTable& table, const TRecordValues& before,
                               const TRecordValues& after) {
    QStringList sets;
    TSqlParams params;
    for (int f = 0; f < table.FieldCount(); ++f) {
        if (table.Field(f).Calculate || before.at(f) == after.at(f))
            continue;
        const QString name = QStringLiteral("v%1").arg(f + 1);
        sets << Column(table, f) + QStringLiteral(" = :") + name;
        params.push_back({name, ParamValueOf(table.Field(f).DataType, after.at(f))});
    }
    // Nothing changed, so no statement is sent and the key is not even checked.
    if (sets.isEmpty())
        return;
    // The key comes from `before`, so an edit of the key itself still finds the old row. Its k
    // names cannot clash with the v names, and its parameters follow those of the set list, as in
    // the text.
    const QString where = KeyCondition(table, before, params);
    RequireOneRow(Execute(QStringLiteral("update ") + table_ + QStringLiteral(" set ") +
                              sets.join(QStringLiteral(", ")) + where,
                          params));
}

void TTableRowStore::DeleteRow(const TMemTable& table, const TRecordValues& values) {
    TSqlParams params;
    const QString where = KeyCondition(table, values, params);
    RequireOneRow(Execute(QStringLiteral("delete from ") + table_ + where, params));
}

// `reason` is written only on failure. For keys {"b", "a"} and a result with fields a, b the
// indexes are {1, 0}; one missing key column discards those already found.
std::vector<int> ResultKeyFields(const TMemTable& result, const QString& name,
                                 const QStringList& keys, QString& reason) {
    if (keys.isEmpty()) {
        reason = QString::fromUtf8(messages::kNoPrimaryKey).arg(name);
        return {};
    }
    std::vector<int> fields;
    for (const QString& k : keys) {
        const int f = result.FieldIndex(k);
        if (f < 0) {
            reason = QString::fromUtf8(messages::kKeyNotInResult).arg(k);
            return {};
        }
        fields.push_back(f);
    }
    return fields;
}

}  // namespace kestrava::shell
