/*
 * Builds, splits and inspects SQL as plain text, without a database connection or shared state.
 * ScriptStatements is the one scanner that cuts a script at its delimiter; SplitScript and
 * StatementAt merely choose from its result. AnalysePlainSelect works on a single statement
 * instead: Tokens breaks it up, and the analysis walks the tokens to find the one table it reads.
 * Both scanners step over comments and quoted text, so delimiters and keywords inside them have no
 * effect.
 */
#include "widgets/workbench/sql_statements.h"

#include <vector>

#include "widgets/workbench/workbench_messages.h"

namespace kestrava::shell {

// Oracle is decided first and ignores the row limit, as its template selects rowid instead.
// Elsewhere a count of zero or less, or loadAll, drops the limit. With 100 records and table T,
// SQL Server gets "select top 100 T.* from T" and MySQL "select * from T limit 0,100". The table
// name goes in unquoted, so the caller must pass it ready for use.
QString SelectTemplate(TDataSourceType kind, const QString& table, int records, bool loadAll) {
    if (kind == TDataSourceType::dsOracle)
        return QStringLiteral("select rowid,") + table + QStringLiteral(".* from ") + table;
    if (records <= 0 || loadAll)
        return QStringLiteral("select * from ") + table;
    const QString n = QString::number(records);
    switch (kind) {
        case TDataSourceType::dsSqlServer:
            // The two-argument arg() replaces both places in one pass, so a "%1" within the table
            // name is not expanded again.
            return QStringLiteral("select top %1 %2.* from %2").arg(n, table);
        case TDataSourceType::dsMySql:
        case TDataSourceType::dsSqLite:
            return QStringLiteral("select * from %1 limit 0,%2").arg(table, n);
        case TDataSourceType::dsPostgreSQL:
            return QStringLiteral("select * from %1 limit %2").arg(table, n);
        case TDataSourceType::dsInterbase:
            return QStringLiteral("select first %1 %2.* from %2").arg(n, table);
        default:
            return QStringLiteral("select * from ") + table;
    }
}

QString StripLineComment(const QString& line) {
    const qsizetype dashes = line.indexOf(QLatin1String("--"));
    if (dashes < 0)
        return line;
    // A line holding only a comment becomes empty, without its indentation; "a -- b" keeps "a "
    // with the trailing space.
    if (line.trimmed().startsWith(QLatin1String("--")))
        return QString();
    // With a quote ahead of the dashes they may belong to a literal, as in 'a--b', so the line
    // stays whole, even when the literal closes before them.
    const qsizetype quote = line.indexOf(QLatin1Char('\''));
    if (quote >= 0 && quote < dashes)
        return line;
    return line.left(dashes);
}

// Yields exactly one entry per input line, blank ones included, so line positions still match the
// source.
QStringList StripLineComments(const QStringList& lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out << StripLineComment(line);
    return out;
}

bool OpensResult(const QString& statement) {
    const QString s = statement.trimmed().toUpper();
    return s.startsWith(QLatin1String("SELECT")) || s.startsWith(QLatin1String("WITH")) ||
           s.startsWith(QLatin1String("HANDLER"));
}

namespace {

bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// A delimiter that would also match inside words or paths only counts on a
// line of its own.
bool IsLineDelimiter(const QString& delimiter) {
    if (delimiter == QLatin1String("/"))
        return true;
    // "GO" passes and must stand alone on its line; ";" fails and splits anywhere. An empty
    // delimiter would pass too, but ScriptStatements returns before asking.
    for (QChar c : delimiter)
        if (!c.isLetter())
            return false;
    return true;
}

// The length of the PostgreSQL dollar-quote tag ("$$", "$body$") at `i`, or
// 0 when none starts there.
qsizetype DollarTagLength(const QString& s, qsizetype i) {
    // A dollar sign after an identifier character belongs to that name, as in a$b$, and opens no
    // quote.
    if (i > 0 && IsIdentChar(s.at(i - 1)))
        return 0;
    qsizetype j = i + 1;
    if (j < s.size() && s.at(j).isDigit())
        return 0;  // $1 is a parameter
    while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_')))
        ++j;
    // For "$body$" at 0, j stops at 5 and the length is 6; for "$$" it stops at 1, giving 2.
    return j < s.size() && s.at(j) == QLatin1Char('$') ? j - i + 1 : 0;
}

}  // namespace

// Text is trimmed, while From and To bound the raw stretch without its delimiter: "a; b" split at
// ";" gives "a" from 0 to 1 and "b" from 2 to 4. Blank stretches are dropped. An empty delimiter
// makes the whole script one statement.
std::vector<TScriptStatement> ScriptStatements(const QString& script,
                                               const QString& delimiterText) {
    const QString delimiter = delimiterText.trimmed();
    std::vector<TScriptStatement> statements;
    auto flush = [&](qsizetype from, qsizetype to) {
        const QString s = script.mid(from, to - from).trimmed();
        if (!s.isEmpty())
            statements.push_back({s, from, to});
    };
    if (delimiter.isEmpty()) {
        flush(0, script.size());
        return statements;
    }
    const bool byLine = IsLineDelimiter(delimiter);
    const qsizetype n = script.size();
    qsizetype start = 0;  // of the statement being read
    qsizetype i = 0;
    bool atLineStart = true;
    while (i < n) {
        // Quotes and block comments are skipped in one jump that leaves atLineStart false, so a
        // "GO" line inside them does not split the script.
        if (atLineStart && byLine) {
            qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            // Trimming also removes the carriage return of a Windows line end.
            if (QStringView(script)
                    .mid(i, end - i)
                    .trimmed()
                    .compare(delimiter, Qt::CaseInsensitive) == 0) {
                flush(start, i);
                i = end < n ? end + 1 : n;
                // atLineStart is still true here, so a delimiter on the very next line is
                // recognised as well.
                start = i;
                continue;
            }
        }
        atLineStart = false;
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (c == QLatin1Char('\n')) {
            atLineStart = true;
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            // Stops on the newline rather than after it, so the newline branch can mark the next
            // line's start.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = script.indexOf(close, i + 1);
            // An unclosed quote takes the rest of the script into the last statement.
            i = end < 0 ? n : end + 1;  // a doubled quote reads as two literals
        } else if (c == QLatin1Char('$') && DollarTagLength(script, i) > 0) {
            const qsizetype len = DollarTagLength(script, i);
            // Only the identical tag closes the body, so semicolons or other tags inside a
            // function do not split it.
            const qsizetype end = script.indexOf(script.mid(i, len), i + len);
            i = end < 0 ? n : end + len;
        } else if (!byLine && QStringView(script)
                                      .mid(i, delimiter.size())
                                      .compare(delimiter, Qt::CaseInsensitive) == 0) {
            flush(start, i);
            i += delimiter.size();
            start = i;
        } else {
            ++i;
        }
    }
    // The last statement needs no closing delimiter.
    flush(start, n);
    return statements;
}

QStringList SplitScript(const QString& script, const QString& delimiter) {
    QStringList texts;
    for (const TScriptStatement& s : ScriptStatements(script, delimiter))
        texts << s.Text;
    return texts;
}

QString StatementAt(const QString& script, const QString& delimiter, qsizetype offset) {
    const std::vector<TScriptStatement> statements = ScriptStatements(script, delimiter);
    for (const TScriptStatement& s : statements) {
        // To itself still counts, so a cursor right before the delimiter picks the statement it
        // ends: in "a; b" offset 1 gives "a" and 2 gives "b". Past the last statement, the last
        // one is returned.
        if (offset <= s.To)
            return s.Text;
    }
    return statements.empty() ? QString() : statements.back().Text;
}

}  // namespace kestrava::shell

namespace kestrava::shell {

namespace {

// Positions refer to the original statement, so a name can be cut out with its quotes and case
// intact. Text is filled for words and punctuation only.
struct Token {
    enum Kind { Word, Quoted, Literal, Number, Punct } kind;
    qsizetype from;
    qsizetype to;  // one past the end
    QString text;  // a word upper-cased; punctuation as is
};

std::vector<Token> Tokens(const QString& s) {
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[') ||
                   c == QLatin1Char('\'')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype end = i + 1;
            // A doubled quote stays inside the name or literal.
            for (;;) {
                end = s.indexOf(close, end);
                // In 'it''s' the quote at 3 is followed by another, so the search resumes at 5 and
                // closes at 6, making one literal. Brackets end at the first "]".
                if (end < 0 || end + 1 >= n || s.at(end + 1) != close || close == QLatin1Char(']'))
                    break;
                end += 2;
            }
            const qsizetype to = end < 0 ? n : end + 1;
            out.push_back({c == QLatin1Char('\'') ? Token::Literal : Token::Quoted, i, to, {}});
            i = to;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i + 1;
            while (j < n && IsIdentChar(s.at(j)))
                ++j;
            out.push_back({Token::Word, i, j, s.mid(i, j - i).toUpper()});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i + 1;
            while (j < n && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('.')))
                ++j;
            out.push_back({Token::Number, i, j, {}});
            i = j;
        } else {
            out.push_back({Token::Punct, i, i + 1, QString(c)});
            ++i;
        }
    }
    return out;
}

// These helpers check the index themselves, so the analysis can look at i + 1 without testing for
// the end.
bool IsWord(const std::vector<Token>& t, size_t i, const char* word) {
    return i < t.size() && t[i].kind == Token::Word && t[i].text == QLatin1String(word);
}

bool IsPunct(const std::vector<Token>& t, size_t i, char p) {
    return i < t.size() && t[i].kind == Token::Punct && t[i].text == QLatin1Char(p);
}

// Accepts keywords too, since they are plain words here; callers exclude those that matter.
bool IsName(const std::vector<Token>& t, size_t i) {
    return i < t.size() && (t[i].kind == Token::Quoted || t[i].kind == Token::Word);
}

}  // namespace

// Accepts only a select of plain columns from one table and returns that table's name; anything
// else returns the message instead. "select top 10 T.* from dbo.T where x = 1" gives "dbo.T",
// while a function call, an alias or a second table is refused.
TPlainSelect AnalysePlainSelect(const QString& statement) {
    const TPlainSelect notPlain{QString(), QString::fromLatin1(messages::kNotPlainSelect)};
    const std::vector<Token> t = Tokens(statement);
    size_t i = 0;
    if (!IsWord(t, i++, "SELECT"))
        return notPlain;
    // The row limits of the templates: top N, first N, skip N.
    while ((IsWord(t, i, "TOP") || IsWord(t, i, "FIRST") || IsWord(t, i, "SKIP")) &&
           i + 1 < t.size() && t[i + 1].kind == Token::Number)
        i += 2;
    // The select list: "*", or names with an optional ".*", comma-separated.
    for (;;) {
        if (IsPunct(t, i, '*')) {
            // Excluding FROM below rejects an empty list and a trailing comma; a quoted "from"
            // still counts as a column.
            ++i;
        } else if (IsName(t, i) && !IsWord(t, i, "FROM") && !IsWord(t, i, "DISTINCT")) {
            ++i;
            while (IsPunct(t, i, '.')) {
                if (IsPunct(t, i + 1, '*')) {
                    i += 2;
                    break;
                }
                if (!IsName(t, i + 1))
                    return notPlain;
                i += 2;
            }
        } else {
            return notPlain;
        }
        if (!IsPunct(t, i, ','))
            break;
        ++i;
    }
    if (!IsWord(t, i++, "FROM") || !IsName(t, i))
        return notPlain;
    // The range grows over each dotted part, so schema and quoting stay as written.
    const qsizetype tableFrom = t[i].from;
    qsizetype tableTo = t[i].to;
    ++i;
    while (IsPunct(t, i, '.') && IsName(t, i + 1)) {
        tableTo = t[i + 1].to;
        i += 2;
    }
    // Only a row filter, an order or a limit may follow the one table.
    if (i < t.size() && !IsPunct(t, i, ';') && !IsWord(t, i, "WHERE") && !IsWord(t, i, "ORDER") &&
        !IsWord(t, i, "LIMIT") && !IsWord(t, i, "OFFSET") && !IsWord(t, i, "FETCH") &&
        !IsWord(t, i, "ROWS") && !IsWord(t, i, "FOR"))
        return notPlain;
    // Only depth 0 is checked: a GROUP inside a parenthesised subquery of the filter is allowed, a
    // top-level one is not. A single closing ";" passes.
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (IsPunct(t, i, '('))
            ++depth;
        else if (IsPunct(t, i, ')'))
            --depth;
        else if (depth == 0 &&
                 (IsWord(t, i, "UNION") || IsWord(t, i, "INTERSECT") || IsWord(t, i, "EXCEPT") ||
                  IsWord(t, i, "MINUS") || IsWord(t, i, "GROUP") || IsWord(t, i, "HAVING") ||
                  IsWord(t, i, "JOIN")))
            return notPlain;
        else if (depth == 0 && IsPunct(t, i, ';') && i + 1 < t.size())
            return notPlain;  // a second statement
    }
    return {statement.mid(tableFrom, tableTo - tableFrom), QString()};
}

}  // namespace kestrava::shell
