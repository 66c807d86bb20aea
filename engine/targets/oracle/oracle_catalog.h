// The catalog queries of the Oracle target: the columns of a table (":tb"
// = "OWNER.TABLE"), its primary-key columns (":tb" = "TABLE" of the user's
// schema or "OWNER.TABLE") and the arguments of a procedure (":pn").
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava::oracatalog {

// GetFieldsForTable reads the result by position, so the order of the selected columns is fixed: 1
// is the name, 2 the type, 3 the length, 4 the scale, 5 the column number, 6 nullable, 7 the
// default and 8 the comment. The DECODE puts the precision in the length column for numbers:
// NUMBER(10,2) yields 10 and 2.
inline QString ColumnList() {
    return QStringList{
        "Select",
        "  TC.TABLE_NAME,",
        "  TC.COLUMN_NAME COLUMN_NAME,",
        "  TC.DATA_TYPE,",
        "  DECODE(TC.DATA_TYPE,'NUMBER',TC.DATA_PRECISION,TC.DATA_LENGTH) DATA_LENGTH,",
        "  TC.DATA_SCALE,",
        "  TC.COLUMN_ID,",
        "  tc.NULLABLE,",
        "  tc.data_default,",
        "  c.comments",
        "from all_Tab_Columns TC,",
        "     all_col_comments c",
        "Where  TC.OWNER||'.'||TC.Table_Name=:tb and",
        "       TC.OWNER=C.OWNER and",
        "       TC.Table_Name=C.Table_Name and",
        "       TC.COLUMN_NAME=C.COLUMN_NAME ",
        "Order By TC.Table_Name,TC.Column_ID"}
        .join(u'\n');
}

// Both uses of :tb take the same bound value. A bare name matches in the schema of the current
// user, and a dotted one such as "SCOTT.EMP" matches the owner and table joined by a point.
inline QString PrimaryKey() {
    return QStringList{"select ALL_CONS_COLUMNS.COLUMN_NAME from ",
                       "    all_constraints,all_CONS_COLUMNS",
                       "    where constraint_type='P' and",
                       "    all_constraints.owner =ALL_CONS_COLUMNS.owner and",
                       "    all_constraints.constraint_name=ALL_CONS_COLUMNS.constraint_name",
                       "     and",
                       "    all_constraints.table_name=ALL_CONS_COLUMNS.table_name AND",
                       "    ((all_constraints.owner=USER and",
                       "      all_CONS_COLUMNS.TABLE_NAME=:tb) or",
                       "      all_CONS_COLUMNS.owner||'.'||all_CONS_COLUMNS.TABLE_NAME=:tb)"}
        .join(u'\n');
}

// The union is wrapped in an outer select because Oracle cannot filter on a column alias such as
// procedure_name in the where clause of the same query level. Standalone procedures compare as
// "OWNER.NAME", packaged ones as "OWNER.PACKAGE.NAME".
inline QString Parameters() {
    // Shared by both halves of the union, whose columns must agree in number and type. With
    // procedure_name at 0, the name lands at 1 and the position at 5, as GetFieldsForTable reads
    // them.
    const QStringList arguments{
        "  TC.ARGUMENT_NAME ARGUMENT_NAME,",
        "  TC.DATA_TYPE,",
        "  DECODE(TC.DATA_TYPE,'NUMBER',TC.DATA_PRECISION,TC.DATA_LENGTH) DATA_LENGTH,",
        "  TC.DATA_SCALE,",
        "  tc.position,",
        "  nvl(tc.default_value,'')  default_value",
        "from ALL_ARGUMENTS TC"};
    QStringList lines{"select * from", "(Select",
                      "  owner||'.'|| Decode(INSTRB(object_name,' ', 1, 1),0,object_name,'\"'||"
                      "object_name||'\"') as procedure_name,"};
    lines << arguments;
    lines << "where package_name is null"
          << "union all"
          << "Select"
          << "  owner||'.'||Decode(INSTRB(package_name,' ', 1, 1),0,package_name,'\"'||"
             "package_name||'\"')||'.'|| Decode(INSTRB(object_name,' ', 1, 1),0,object_name,"
             "'\"'||object_name||'\"') as procedure_name,";
    lines << arguments;
    lines << "where package_name is not null)"
          << "where procedure_name=:pn"
          << "order by position";
    return lines.join(u'\n');
}

}  // namespace kestrava::oracatalog
