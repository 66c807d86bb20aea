// Qualified SQL names as a user writes them ("schema.table", "\"My Table\"",
// "`db`.`t`", "[dbo].[Orders]"): split into their parts, each with whether
// it was quoted, so that a caller can resolve a name the way the database
// does (an unquoted part folded to the database's case, a quoted one exact)
// and quote the parts again for a statement of its own.
//
// Threading: pure functions.
#pragma once

#include <QList>
#include <QString>

namespace kestrava {

struct SqlNamePart {
    QString text;  // without its quotes; a doubled quote inside is one
    bool quoted = false;
};

// The parts of `name` between `separator`s outside quotes. A part is quoted
// when it is enclosed whole in double quotes, backquotes or brackets;
// otherwise it is taken as written, blanks around it dropped. A quote that
// does not close at the part's end is part of the text.
QList<SqlNamePart> SplitSqlName(const QString& name,
                                const QString& separator = QStringLiteral("."));

// `name` enclosed in `quote` (the opening and the closing one), with that
// quote doubled inside.
QString QuoteSqlIdentifier(const QString& name, const QString& quote);

// ASCII letters only, as PostgreSQL folds unquoted names in UTF-8.
QString FoldLowerAscii(const QString& name);
QString FoldUpperAscii(const QString& name);

}  // namespace kestrava
