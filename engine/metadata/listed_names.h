// How the metadata module writes the names it lists, so that the reader and
// the dialogs can put a listed name back into a statement as one name.
//
// Threading: pure functions (the reserved-word list is guarded).
#pragma once

#include <QString>

namespace kestrava {

// The dialects whose names are quoted when listed.
enum class TListedDialect {
    MySql,   // always back-quoted
    SQLite,  // always double-quoted
    Plain,   // Firebird, SQL Server Compact: quoted only when needed
    Access,  // an OLE DB Access database: brackets when needed
    OleDb,   // any other OLE DB provider: quoted only when needed
};

// `name` as listed for `dialect`: MySQL names are always back-quoted;
// otherwise a name with a blank, a double quote or a dot, or a reserved
// word, is enclosed in brackets for Access and in double quotes for the
// rest, and other names are double-quoted for SQLite and left as they are
// for the rest. The closing quote is doubled inside.
QString ListedName(const QString& name, TListedDialect dialect);

// One part of a PostgreSQL name as listed: double-quoted when
// QuoteNameIfNeeded quotes it or it holds a double quote or a dot.
QString ListedPostgresName(const QString& name);

}  // namespace kestrava
