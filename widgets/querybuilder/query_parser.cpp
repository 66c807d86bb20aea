/*
 * Turns the text of one SELECT statement into a TQuery. The text is first cut into tokens, then a
 * recursive descent parser walks them with a single cursor, and each clause finds the end of its
 * run of tokens before turning that run into text or a condition tree. Derived tables are parsed
 * in place from the same tokens, while a subquery inside an expression goes through the public
 * entry point again and comes back as one-line text. Errors travel as a thrown TParseFault, which
 * the entry point turns into a result with text and position.
 */
#include "widgets/querybuilder/query_parser.h"

#include <QSet>
#include <vector>

#include "widgets/querybuilder/query_generator.h"
#include "widgets/querybuilder/query_messages.h"

namespace kestrava::shell {

namespace qpmsg = querybuilder_messages;

namespace {

enum class TTokenKind { Word, Quoted, String, Number, Symbol };

// Text keeps the token as written, with the quotes of names and strings. Position is the character
// offset in the parsed text; error reports and the cutting out of subqueries both depend on it.
struct TToken {
    TTokenKind Kind;
    QString Text;
    int Position;
    // Gives an empty string for anything but a bare word, so a quoted name such as "order" never
    // matches a keyword or a word set.
    QString Upper() const { return Kind == TTokenKind::Word ? Text.toUpper() : QString(); }
    // The word must be passed in upper case, because the token's text is upper-cased before the
    // comparison.
    bool Is(const char* word) const {
        return Kind == TTokenKind::Word && Upper() == QLatin1String(word);
    }
    bool IsSymbol(const char* s) const {
        return Kind == TTokenKind::Symbol && Text == QLatin1String(s);
    }
};

// Thrown from any depth of the parse and caught in ParseSelectQuery. Position counts characters in
// the text given to that call, so a nested call's position must be shifted by its caller.
struct TParseFault {
    QString Text;
    int Position;
};

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@';
}

// Whitespace and comments produce no token, so they are lost from the parsed query. Each pass of
// the loop moves i forward by at least one character, and a character of no known class becomes a
// one-character symbol instead of an error.
std::vector<TToken> Tokenize(const QString& s) {
    std::vector<TToken> tokens;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Stops on the line break, which the next pass skips as whitespace; a comment on the
            // last line simply ends at n.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0)
                throw TParseFault{qpmsg::UnterminatedText(), i};
            i = end + 2;
            continue;
        }
        const int start = i;
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            for (;;) {
                if (i >= n)
                    throw TParseFault{qpmsg::UnterminatedText(), start};
                if (s[i] == close) {
                    // A doubled closing character is an escaped one and stays inside the token:
                    // 'it''s' is one string, and [a]]b] is one name. Without this check the text
                    // would split in two at the escape.
                    if (i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.push_back({c == u'\'' ? TTokenKind::String : TTokenKind::Quoted,
                              s.mid(start, i - start), start});
            continue;
        }
        if (c.isDigit()) {
            // Takes digits and points together, so 1.5 is one token. ExpectNumber relies on this
            // to refuse a fractional row limit.
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            tokens.push_back({TTokenKind::Number, s.mid(start, i - start), start});
            continue;
        }
        if (IsWordChar(c)) {
            while (i < n && IsWordChar(s[i]))
                ++i;
            tokens.push_back({TTokenKind::Word, s.mid(start, i - start), start});
            continue;
        }
        static const QStringList pairs{"<=", ">=", "<>", "!=", "||", "::"};
        // Two-character operators are tried first, otherwise "<=" would become "<" and "=" and be
        // written back with a space between them. At the last character mid returns one character,
        // which matches no pair.
        const QString two = s.mid(i, 2);
        if (pairs.contains(two)) {
            tokens.push_back({TTokenKind::Symbol, two, start});
            i += 2;
        } else {
            tokens.push_back({TTokenKind::Symbol, QString(c), start});
            ++i;
        }
    }
    return tokens;
}

// Words after which an opening parenthesis is not a call.
const QSet<QString>& SpacedBeforeParen() {
    static const QSet<QString> words{"IN",   "EXISTS",  "AND",    "OR",    "NOT",  "ON",
                                     "AS",   "SELECT",  "FROM",   "WHERE", "ANY",  "ALL",
                                     "SOME", "BETWEEN", "WHEN",   "THEN",  "ELSE", "CASE",
                                     "IS",   "LIKE",    "HAVING", "BY",    "UNION"};
    return words;
}

// The set has two jobs: JoinTokens writes these words in upper case, and ParseSource and
// SelectItem refuse them as bare names or aliases. Adding a word here therefore also stops it from
// being read as an unquoted alias.
const QSet<QString>& Keywords() {
    static const QSet<QString> words{
        "SELECT",   "FROM",   "WHERE", "GROUP", "BY",    "HAVING", "ORDER",   "UNION",  "ALL",
        "DISTINCT", "AND",    "OR",    "NOT",   "IN",    "EXISTS", "BETWEEN", "LIKE",   "IS",
        "NULL",     "AS",     "ON",    "JOIN",  "INNER", "LEFT",   "RIGHT",   "FULL",   "OUTER",
        "CROSS",    "CASE",   "WHEN",  "THEN",  "ELSE",  "END",    "ASC",     "DESC",   "TOP",
        "FIRST",    "LIMIT",  "FETCH", "ROWS",  "ONLY",  "ANY",    "SOME",    "EXCEPT", "INTERSECT",
        "MINUS",    "OFFSET", "ROW",   "NEXT"};
    return words;
}

// Words that end a source's name or a condition rather than being an alias.
const QSet<QString>& ClauseWords() {
    static const QSet<QString> words{"JOIN",   "INNER",     "LEFT",  "RIGHT", "FULL",
                                     "CROSS",  "ON",        "WHERE", "GROUP", "HAVING",
                                     "ORDER",  "UNION",     "LIMIT", "FETCH", "OUTER",
                                     "EXCEPT", "INTERSECT", "MINUS", "FROM"};
    return words;
}

QString JoinTokens(const std::vector<TToken>& t, int a, int b);

// fI is the cursor into fT; methods that take a range [a, b) are const and leave it alone, so
// their callers move it to the end of the run. fText is held by reference and must outlive the
// parser.
class TParser {
  public:
    TParser(const QString& text, std::vector<TToken> tokens) : fText(text), fT(std::move(tokens)) {}

    TQuery ParseStatement() {
        TQuery q = ParseQuery();
        // One closing semicolon is accepted. Whatever else remains is an error, not dropped:
        // "LIMIT 10 OFFSET 5" fails at OFFSET, which TQuery has no field for.
        if (Peek().IsSymbol(";"))
            ++fI;
        if (fI < Count())
            Fail("End of statement");
        return q;
    }

  private:
    const QString& fText;
    std::vector<TToken> fT;
    int fI = 0;

    int Count() const { return int(fT.size()); }
    const TToken& Peek(int ahead = 0) const {
        // Stands in for the token past the end. Its empty symbol text matches no word or symbol
        // the parser asks for, so callers can look ahead without checking bounds, and its position
        // of -1 tells Fail that the input has run out.
        static const TToken none{TTokenKind::Symbol, QString(), -1};
        const int k = fI + ahead;
        return k < Count() ? fT[k] : none;
    }
    // Reports the token at the cursor, so call it before moving past the offending token. At the
    // end of input the position becomes the length of the text.
    [[noreturn]] void Fail(const QString& what) const {
        const TToken& t = Peek();
        throw TParseFault{qpmsg::ExpectedAt(what, t.Text),
                          t.Position < 0 ? int(fText.size()) : t.Position};
    }
    void Expect(const char* word) {
        if (!Peek().Is(word))
            Fail(QString::fromLatin1(word));
        ++fI;
    }
    bool Accept(const char* word) {
        if (!Peek().Is(word))
            return false;
        ++fI;
        return true;
    }
    // Leaves ok false for a token that is not a number and for one that toLongLong rejects, such
    // as 1.5 or a value too large for the type, so all of these give the same error.
    long long ExpectNumber() {
        bool ok = false;
        const long long v = Peek().Kind == TTokenKind::Number ? Peek().Text.toLongLong(&ok) : -1;
        if (!ok)
            Fail(QStringLiteral("A number"));
        ++fI;
        return v;
    }

    // The end of the run from fI that stops at depth 0 before a word of
    // `stops`, a comma when `stopAtComma`, or a closing parenthesis.
    int RunEnd(const QSet<QString>& stops, bool stopAtComma) const {
        int depth = 0;
        int k = fI;
        for (; k < Count(); ++k) {
            const TToken& t = fT[k];
            if (t.IsSymbol("(")) {
                ++depth;
            } else if (t.IsSymbol(")")) {
                // A closing bracket at depth 0 belongs to an enclosing derived table. Stopping
                // here leaves it for ParseSource to check and consume.
                if (depth == 0)
                    break;
                // Stop words and commas count only outside brackets, so in EXTRACT(YEAR FROM d)
                // the inner FROM does not end the select item.
                --depth;
            } else if (depth == 0) {
                if (t.IsSymbol(";") || (stopAtComma && t.IsSymbol(",")))
                    break;
                if (t.Kind == TTokenKind::Word && stops.contains(t.Upper()))
                    break;
            }
        }
        return k;
    }

    // Reads the parts in written order into a flat list, each later part carrying the operator
    // before it. It stops at the first token it cannot use, and the caller decides whether that is
    // right: ParseStatement wants the end, ParseSource a closing bracket.
    TQuery ParseQuery() {
        TQuery q;
        TUnionPart first = ParsePart(q);
        q.Parts.push_back(std::move(first));
        while (Peek().Is("UNION") || Peek().Is("EXCEPT") || Peek().Is("INTERSECT") ||
               Peek().Is("MINUS")) {
            QString op = Peek().Upper();
            ++fI;
            if (Peek().Is("ALL") || Peek().Is("DISTINCT")) {
                op += u' ' + Peek().Upper();
                ++fI;
            }
            TUnionPart part = ParsePart(q);
            part.UnionOperator = op;
            q.Parts.push_back(std::move(part));
        }
        // Ordering belongs to the whole query, so it is read once, after the last part. An ORDER
        // BY written before a UNION leaves the UNION unread, and the caller then reports it.
        if (Accept("ORDER")) {
            Expect("BY");
            static const QSet<QString> stops{"LIMIT", "FETCH", "OFFSET", "UNION"};
            for (;;) {
                const int end = RunEnd(stops, true);
                if (end == fI)
                    Fail(QStringLiteral("An order item"));
                TOrderItem item;
                int last = end;
                // The run is not empty here, so last - 1 is a valid index. The direction word is
                // cut off before the expression is built; a lone DESC leaves nothing, which the
                // next check reports.
                if (fT[last - 1].Is("DESC") || fT[last - 1].Is("ASC")) {
                    item.Descending = fT[last - 1].Is("DESC");
                    --last;
                }
                if (last == fI)
                    Fail(QStringLiteral("An order item"));
                item.Expression = Expression(fI, last);
                q.OrderBy.push_back(item);
                fI = end;
                if (!Peek().IsSymbol(","))
                    break;
                ++fI;
            }
        }
        if (Accept("LIMIT")) {
            q.RowLimit = ExpectNumber();
        } else if (Accept("FETCH")) {
            // FIRST and NEXT mean the same here, as do ROWS and ROW, so only the number is kept.
            if (!Accept("FIRST"))
                Expect("NEXT");
            q.RowLimit = ExpectNumber();
            if (!Accept("ROWS"))
                Expect("ROW");
            Expect("ONLY");
        }
        return q;
    }

    // Reads one SELECT up to HAVING, with the clauses accepted only in this order; everything but
    // SELECT and its items is optional. The query is passed in because a TOP or FIRST count goes
    // into its RowLimit, as a part has no such field.
    TUnionPart ParsePart(TQuery& q) {
        TUnionPart part;
        Expect("SELECT");
        if (Accept("DISTINCT"))
            part.Distinct = true;
        else
            Accept("ALL");
        // Expects a bare number, so TOP (10) is reported as an error at the bracket.
        if (Accept("TOP") || Accept("FIRST"))
            q.RowLimit = ExpectNumber();
        static const QSet<QString> itemStops{"FROM",  "UNION",  "ORDER",     "LIMIT",
                                             "FETCH", "EXCEPT", "INTERSECT", "MINUS",
                                             "WHERE", "GROUP",  "HAVING"};
        for (;;) {
            const int end = RunEnd(itemStops, true);
            if (end == fI)
                Fail(QStringLiteral("A select item"));
            // SelectItem only reads the range, so the cursor is moved to its end afterwards. The
            // comma test below then sees the token that ended the run.
            part.Items.push_back(SelectItem(fI, end));
            fI = end;
            if (!Peek().IsSymbol(","))
                break;
            ++fI;
        }
        if (Accept("FROM")) {
            for (;;) {
                part.From.push_back(ParseFromItem());
                if (!Peek().IsSymbol(","))
                    break;
                ++fI;
            }
        }
        static const QSet<QString> condStops{"GROUP", "HAVING", "ORDER",     "UNION", "LIMIT",
                                             "FETCH", "EXCEPT", "INTERSECT", "MINUS"};
        if (Accept("WHERE"))
            part.Where = ParseConditionRun(condStops);
        if (Accept("GROUP")) {
            Expect("BY");
            for (;;) {
                const int end = RunEnd(condStops, true);
                if (end == fI)
                    Fail(QStringLiteral("A group item"));
                part.GroupBy << Expression(fI, end);
                fI = end;
                if (!Peek().IsSymbol(","))
                    break;
                ++fI;
            }
        }
        if (Accept("HAVING"))
            part.Having = ParseConditionRun(condStops);
        return part;
    }

    // Commas do not end this run, unlike in the lists. The empty run is refused here because
    // Condition reads the first and last token of its range.
    TCondition ParseConditionRun(const QSet<QString>& stops) {
        const int end = RunEnd(stops, false);
        if (end == fI)
            Fail(QStringLiteral("A condition"));
        TCondition c = Condition(fI, end);
        fI = end;
        return c;
    }

    // Reads one source and then as many joins as follow. A token that starts no join ends the item
    // and is left for ParsePart, which looks for a comma or the next clause.
    TFromItem ParseFromItem() {
        TFromItem item;
        item.Source = ParseSource();
        for (;;) {
            TJoin join;
            // Once INNER has been consumed, JOIN is mandatory; the comma expression lets Expect
            // throw inside the condition and otherwise yields true.
            if (Accept("JOIN") || (Accept("INNER") && (Expect("JOIN"), true))) {
                join.Type = TJoinType::Inner;
            } else if (Peek().Is("LEFT") || Peek().Is("RIGHT") || Peek().Is("FULL")) {
                join.Type = Peek().Is("LEFT")    ? TJoinType::Left
                            : Peek().Is("RIGHT") ? TJoinType::Right
                                                 : TJoinType::Full;
                ++fI;
                Accept("OUTER");
                Expect("JOIN");
            } else if (Accept("CROSS")) {
                join.Type = TJoinType::Cross;
                Expect("JOIN");
            } else {
                break;
            }
            join.Source = ParseSource();
            // A cross join has no condition, so its On stays empty; the other kinds must have an
            // ON.
            if (join.Type != TJoinType::Cross) {
                Expect("ON");
                static const QSet<QString> stops{
                    "JOIN",   "INNER", "LEFT",  "RIGHT", "FULL",  "CROSS",  "WHERE",     "GROUP",
                    "HAVING", "ORDER", "UNION", "LIMIT", "FETCH", "EXCEPT", "INTERSECT", "MINUS"};
                // The comma ends the condition here: in "a JOIN b ON a.x = b.x, c" it starts the
                // next FROM item. The join words in `stops` let a following join end it as well.
                const int end = RunEnd(stops, true);
                if (end == fI)
                    Fail(QStringLiteral("A join condition"));
                join.On = Condition(fI, end);
                fI = end;
            }
            item.Joins.push_back(std::move(join));
        }
        return item;
    }

    // A bracket must open a derived table, since ParseQuery demands SELECT right after it.
    // Otherwise a table name is read, with dotted parts added as written, quotes included.
    TDataSource ParseSource() {
        TDataSource source;
        if (Peek().IsSymbol("(")) {
            ++fI;
            source.Derived = std::make_shared<TQuery>(ParseQuery());
            if (!Peek().IsSymbol(")"))
                Fail(QStringLiteral("\")\""));
            ++fI;
        } else {
            if (Peek().Kind != TTokenKind::Word && Peek().Kind != TTokenKind::Quoted)
                Fail(QStringLiteral("A table name"));
            if (Peek().Kind == TTokenKind::Word && Keywords().contains(Peek().Upper()))
                Fail(QStringLiteral("A table name"));
            source.Name = Peek().Text;
            ++fI;
            // The point is taken only when a name follows, so "a." leaves the point unread and it
            // is reported later.
            while (Peek().IsSymbol(".") &&
                   (Peek(1).Kind == TTokenKind::Word || Peek(1).Kind == TTokenKind::Quoted)) {
                source.Name += u'.' + Peek(1).Text;
                fI += 2;
            }
        }
        const bool as = Accept("AS");
        const TToken& t = Peek();
        // An alias may come without AS, so a keyword must not be taken for one: in "orders WHERE"
        // the source has no alias and WHERE starts the next clause. A quoted name is accepted
        // whatever it spells.
        if ((t.Kind == TTokenKind::Word && !ClauseWords().contains(t.Upper()) &&
             !Keywords().contains(t.Upper())) ||
            t.Kind == TTokenKind::Quoted) {
            source.Alias = t.Text;
            ++fI;
        } else if (as) {
            Fail(QStringLiteral("An alias"));
        }
        if (source.Derived && source.Alias.isEmpty()) {
            throw TParseFault{qpmsg::DerivedTableNeedsAlias(),
                              Peek().Position < 0 ? int(fText.size()) : Peek().Position};
        }
        return source;
    }

    // Separates a trailing alias from the expression in [a, b), which must not be empty. With AS
    // the alias is plain; without it, the token before the last one must be able to end an
    // expression. So "a.id total" gives the alias total, while in "a.id" the point before id rules
    // an alias out.
    TSelectItem SelectItem(int a, int b) const {
        TSelectItem item;
        const auto aliasable = [](const TToken& t) {
            return t.Kind == TTokenKind::Quoted ||
                   (t.Kind == TTokenKind::Word && !Keywords().contains(t.Upper()));
        };
        if (b - a >= 3 && fT[b - 2].Is("AS") && aliasable(fT[b - 1])) {
            item.Alias = fT[b - 1].Text;
            b -= 2;
        } else if (b - a >= 2 && aliasable(fT[b - 1])) {
            const TToken& before = fT[b - 2];
            const bool operand =
                before.Kind == TTokenKind::Quoted || before.Kind == TTokenKind::Number ||
                before.Kind == TTokenKind::String || before.IsSymbol(")") || before.IsSymbol("*") ||
                (before.Kind == TTokenKind::Word && !Keywords().contains(before.Upper())) ||
                before.Is("END") || before.Is("NULL");
            // Tells multiplication from the all-columns star. In "a * b" a token other than a
            // point precedes the star, so b is an operand; in "t.* x" and "* x" the last word is
            // an alias.
            const bool star = before.IsSymbol("*") && b - a > 2 && !fT[b - 3].IsSymbol(".");
            if (operand && !star) {
                item.Alias = fT[b - 1].Text;
                --b;
            }
        }
        item.Expression = Expression(a, b);
        return item;
    }

    // Normalised text; subqueries inside take their canonical form.
    QString Expression(int a, int b) const {
        std::vector<TToken> out;
        for (int k = a; k < b; ++k) {
            if (fT[k].IsSymbol("(") && k + 1 < b && fT[k + 1].Is("SELECT")) {
                int depth = 0;
                int close = k;
                // Finds the bracket that matches the one at k, counting nested pairs, and looks no
                // further than the end of the run.
                for (; close < b; ++close) {
                    if (fT[close].IsSymbol("("))
                        ++depth;
                    else if (fT[close].IsSymbol(")") && --depth == 0)
                        break;
                }
                if (close >= b) {
                    fail_at(fT[k].Position);
                }
                // The subquery is cut from the original text, not rebuilt from tokens, so
                // positions inside it differ from the outer ones only by `from`. That is why the
                // fault below adds it back.
                const int from = fT[k + 1].Position;
                TQueryParseResult sub =
                    ParseSelectQuery(fText.mid(from, fT[close].Position - from));
                if (sub.Status != TQueryParseResult::TStatus::Parsed) {
                    throw TParseFault{sub.ErrorText, from + sub.ErrorPosition};
                }
                out.push_back(fT[k]);
                // The whole subquery goes in as a single Word token. Its text as a whole is no
                // keyword, so JoinTokens copies it unchanged, and the bracket rules put no space
                // on either side.
                out.push_back({TTokenKind::Word, CanonicalSql(sub.Query), fT[k + 1].Position});
                out.push_back(fT[close]);
                // Continues after the closing bracket; the tokens between are already covered by
                // the canonical text.
                k = close;
                continue;
            }
            out.push_back(fT[k]);
        }
        return JoinTokens(out, 0, int(out.size()));
    }

    // Passes an empty found text to get the end-of-statement wording, while the position points at
    // the opening bracket left without a partner.
    [[noreturn]] void fail_at(int position) const {
        throw TParseFault{qpmsg::ExpectedAt(QStringLiteral("\")\""), QString()), position};
    }

    // Builds the tree for a non-empty range [a, b) by splitting at OR, then at AND, then removing
    // outer brackets, and calling itself on each piece. For example "a = 1 OR b = 2 AND c = 3"
    // becomes an Or group of the leaf a = 1 and an And group of the other two. What cannot be
    // split, such as NOT (x OR y), becomes a leaf.
    TCondition Condition(int a, int b) const {
        // Split at the operators of depth 0: OR binds loosest.
        const auto split = [&](const char* op) {
            std::vector<std::pair<int, int>> runs;
            int depth = 0;
            int start = a;
            // Remembers an open BETWEEN, whose first AND separates its bounds. In "x BETWEEN 1 AND
            // 5 AND y = 2" the first AND clears the flag and only the second splits.
            bool between = false;
            for (int k = a; k < b; ++k) {
                const TToken& t = fT[k];
                if (t.IsSymbol("("))
                    ++depth;
                else if (t.IsSymbol(")"))
                    --depth;
                else if (depth == 0 && t.Is("BETWEEN"))
                    between = true;
                else if (depth == 0 && t.Is(op)) {
                    if (between && t.Is("AND")) {
                        between = false;
                        continue;
                    }
                    // No token since the last split means a missing operand, as in "a = 1 AND AND
                    // b = 2"; the error points at the operator.
                    if (k == start)
                        throw TParseFault{qpmsg::ExpectedAt(QStringLiteral("A condition"), t.Text),
                                          t.Position};
                    runs.emplace_back(start, k);
                    start = k + 1;
                }
            }
            // The range ended right after an operator. The position is that of the token following
            // the range, or the end of the text.
            if (start == b) {
                const int pos = b < Count() ? fT[b].Position : int(fText.size());
                throw TParseFault{qpmsg::ExpectedAt(QStringLiteral("A condition"), QString()), pos};
            }
            runs.emplace_back(start, b);
            return runs;
        };
        for (const char* op : {"OR", "AND"}) {
            // OR must be tried before AND: the first operator that splits the range becomes the
            // outer group, so the looser one has to come first.
            const auto runs = split(op);
            if (runs.size() > 1) {
                TCondition group;
                group.Kind = op[0] == 'O' ? TCondition::TKind::Or : TCondition::TKind::And;
                for (const auto& [x, y] : runs) {
                    TCondition item = Condition(x, y);
                    // A group of the same operator in brackets adds nothing.
                    if (item.Kind == group.Kind) {
                        // Moving up one level is enough, because the inner group was already
                        // flattened by its own call. "a AND (b AND c)" gives one group of three,
                        // while an OR group inside an AND stays nested.
                        for (auto& inner : item.Items)
                            group.Items.push_back(std::move(inner));
                    } else {
                        group.Items.push_back(std::move(item));
                    }
                }
                return group;
            }
        }
        // A bracket followed by SELECT is a subquery and must keep its brackets, so it goes on to
        // Expression as a leaf.
        if (fT[a].IsSymbol("(") && fT[b - 1].IsSymbol(")") &&
            !(b - a > 1 && fT[a + 1].Is("SELECT"))) {
            int depth = 0;
            int k = a;
            for (; k < b; ++k) {
                if (fT[k].IsSymbol("("))
                    ++depth;
                else if (fT[k].IsSymbol(")") && --depth == 0)
                    break;
            }
            // The brackets may go only if the first one closes at the very end. In "(a + b) > (c)"
            // it closes earlier, and stripping would leave unbalanced text, so the range stays a
            // leaf.
            if (k == b - 1 && b - a > 2)
                return Condition(a + 1, b - 1);
        }
        TCondition leaf;
        leaf.Text = Expression(a, b);
        return leaf;
    }
};

// Writes tokens with one space between them except where the rules below join them, so differently
// spaced input gives the same text: "a.b=1 and c in(1,2)" becomes "a.b = 1 AND c IN (1, 2)".
QString JoinTokens(const std::vector<TToken>& t, int a, int b) {
    QString out;
    for (int k = a; k < b; ++k) {
        const TToken& cur = t[k];
        QString text = cur.Kind == TTokenKind::Word && Keywords().contains(cur.Upper())
                           ? cur.Upper()
                           : cur.Text;
        if (k > a) {
            const TToken& prev = t[k - 1];
            // A bracket after a name is joined to it as a call, as in COUNT(*), unless the word is
            // in SpacedBeforeParen. A quoted name has an empty Upper, so it is never found there
            // and also counts as a call.
            const bool noSpace =
                cur.IsSymbol(",") || cur.IsSymbol(")") || cur.IsSymbol(".") || prev.IsSymbol("(") ||
                prev.IsSymbol(".") || cur.IsSymbol("::") || prev.IsSymbol("::") ||
                (cur.IsSymbol("(") &&
                 (prev.Kind == TTokenKind::Word || prev.Kind == TTokenKind::Quoted) &&
                 !SpacedBeforeParen().contains(prev.Upper()));
            if (!noSpace)
                out += u' ';
        }
        out += text;
    }
    return out;
}

}  // namespace

// Also called by Expression for each nested subquery, so it keeps no state between calls. Query is
// assigned only after a complete parse; in the other outcomes it stays as default-constructed.
TQueryParseResult ParseSelectQuery(const QString& sql) {
    TQueryParseResult result;
    try {
        std::vector<TToken> tokens = Tokenize(sql);
        // Text made up only of whitespace and comments ends here too, since neither leaves a
        // token.
        if (tokens.empty()) {
            result.Status = TQueryParseResult::TStatus::Empty;
            return result;
        }
        // Runs after the whole text has been cut into tokens, so another kind of statement with an
        // unterminated quote gives Error, not NotSelect. A statement that opens with a bracket
        // counts as NotSelect.
        if (!tokens.front().Is("SELECT")) {
            result.Status = TQueryParseResult::TStatus::NotSelect;
            return result;
        }
        TParser parser(sql, std::move(tokens));
        result.Query = parser.ParseStatement();
        result.Status = TQueryParseResult::TStatus::Parsed;
    } catch (const TParseFault& fault) {
        result.Status = TQueryParseResult::TStatus::Error;
        result.ErrorText = fault.Text;
        result.ErrorPosition = fault.Position;
    }
    return result;
}

}  // namespace kestrava::shell
