/*
 * Helpers that read a database catalogue through a cursor. Rows are taken apart by column index,
 * so a query must select its columns in the order used here.
 */
#include "platform/db/backend.h"

namespace kestrava::db::detail {

bool tableWanted(const TableInfo& t, const TableQuery& query) {
    if (t.kind == TableKind::View && !query.views)
        return false;
    // System views answer to systemTables alone; they are listed even when views is off.
    if ((t.kind == TableKind::SystemTable || t.kind == TableKind::SystemView) &&
        !query.systemTables)
        return false;
    return true;
}

// Index 7 is not read here; a caller that selects something there handles it itself.
ColumnInfo catalogueColumn(const Cursor& c) {
    ColumnInfo col;
    col.name = c.text(0);
    col.position = c.text(1).toInt();
    col.typeName = c.text(2);
    // MariaDB reports up to 4 GiB for its long text types.
    col.length = int(qMin<qint64>(c.text(3).toLongLong(), INT_MAX));
    col.precision = c.text(4).toInt();
    col.scale = c.text(5).toInt();
    col.nullable = c.text(6) == QLatin1String("YES");
    col.keyPosition = c.text(8).toInt();
    return col;
}

std::vector<ProcedureInfo> readProcedures(Statement& st) {
    std::vector<ProcedureInfo> out;
    auto c = st.open();
    while (c->next())
        out.push_back({c->text(0), c->text(1)});
    return out;
}

QStringList readFirstColumn(Statement& st) {
    QStringList out;
    auto c = st.open();
    while (c->next())
        out << c->text(0);
    return out;
}

}  // namespace kestrava::db::detail
