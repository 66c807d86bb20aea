// The statement texts of the SQL workbench: the select template of a table,
// line-comment stripping, which statements open a result, and the splitting
// of a script into statements.
//
// Threading: pure functions.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/kinds.h"

namespace kestrava::shell {

// The statement that shows the rows of `table` (a name as the table list
// gives it, already quoted where the dialect needs it): Oracle always
// "select rowid,T.* from T"; with `records` 0 or `loadAll` "select * from T";
// else bounded by `records` in the dialect of `kind` (top, limit, first).
QString SelectTemplate(TDataSourceType kind, const QString& table, int records, bool loadAll);

// One line without its "--" comment: a line that starts with "--" (after
// blanks) becomes empty; a line with a single quote before its first "--"
// stays whole (the dashes may be inside a literal); otherwise it is cut
// before the first "--".
QString StripLineComment(const QString& line);
QStringList StripLineComments(const QStringList& lines);

// True when `statement` (upper-cased and trimmed) begins with SELECT, WITH
// or HANDLER: it is opened as a result, every other statement is executed.
bool OpensResult(const QString& statement);

// The statements of `script`, trimmed, empty ones dropped. `delimiter` ends
// a statement only outside quotes ('', "", ``, [], PostgreSQL $tag$) and
// comments (--, /* */). A delimiter made of letters ("GO") or "/" counts
// only as a line of its own (trimmed, without case); any other delimiter
// (";") wherever it stands. An empty delimiter gives the whole text as one
// statement.
QStringList SplitScript(const QString& script, const QString& delimiter);

// One statement of a script and where its text lies ([From, To), the
// delimiter not included).
struct TScriptStatement {
    QString Text;  // trimmed
    qsizetype From;
    qsizetype To;
};
std::vector<TScriptStatement> ScriptStatements(const QString& script, const QString& delimiter);

// The statement of `script` that the caret at `offset` is in: the first one
// that ends at or after it (a caret between two statements takes the next),
// the last one when the caret is after them all; empty when the script has
// none.
QString StatementAt(const QString& script, const QString& delimiter, qsizetype offset);

// What a result statement reads, for writing edits back: the table (as
// written) when the statement is a plain select of columns ("*", "T.*",
// names) from that one table, without DISTINCT, joins, a second table, an
// alias, grouping or set operators; the reason it is not, otherwise.
struct TPlainSelect {
    QString Table;   // empty when not plain
    QString Reason;  // why not, when Table is empty
};
TPlainSelect AnalysePlainSelect(const QString& statement);

}  // namespace kestrava::shell
