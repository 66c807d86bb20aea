/*
 * Turns a parsed query into SQL text. GenerateSql() lays it out by the user's options and then
 * wraps long lines; CanonicalSql() uses the same generator in a fixed one-line form that depends
 * on nothing but the query. Query() writes the union parts, the order list and the row limit into
 * a TOut, while expressions and data sources come back as lists of lines that are spliced in, so
 * nested indents add up. Subqueries inside expressions are parsed again and, like derived tables,
 * go back through Query() with a layout of their own.
 */
#include "widgets/querybuilder/query_generator.h"

#include <QStringList>

#include "widgets/querybuilder/query_parser.h"

namespace kestrava::shell {

namespace {

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[';
}
// A bracketed name closes with the other bracket; the remaining quotes close with themselves.
QChar CloseOf(QChar c) {
    return c == u'[' ? QChar(u']') : c;
}

// The end of the quoted run that opens at `i` (one past its last quote).
qsizetype QuotedEnd(const QString& s, qsizetype i) {
    // The character at `i` must be an opening quote.
    const QChar close = CloseOf(s[i]);
    for (qsizetype k = i + 1; k < s.size(); ++k) {
        if (s[k] == close) {
            // A doubled closing quote stands for one inside the text, so both are skipped: 'it''s'
            // opened at 0 ends at 7, not at 4.
            if (k + 1 < s.size() && s[k + 1] == close) {
                ++k;
                continue;
            }
            return k + 1;
        }
    }
    // A quote that is never closed runs to the end of the text.
    return s.size();
}

// No optional breaks and no indents. Only the breaks around a union operator remain, which
// CanonicalSql() joins with blanks.
const TStatementLayout& OneLineLayout() {
    static const TStatementLayout layout{false, false, 0,     0, false, false, false,
                                         0,     0,     false, 0, 0,     false};
    return layout;
}

// Lines under construction; continuation lines carry their own indent.
class TOut {
  public:
    void Put(const QString& s) {
        const bool fresh = fCur.trimmed().isEmpty();
        // Pieces are set apart by one blank, except after an opening bracket and before a lone ")"
        // or ",". Putting "(", "a = 1" and ")" in turn gives "(a = 1)".
        if (!fresh && !fCur.endsWith(u'(') && s != QLatin1String(")") && s != QLatin1String(",")) {
            fCur += u' ';
        }
        fCur += s;
    }
    void Break(int indent) {
        // A line that holds only its indent is dropped, so two breaks in a row leave no empty line
        // and the second one just sets a new indent.
        if (!fCur.trimmed().isEmpty())
            fLines << fCur;
        fCur = QString(indent, u' ');
    }
    // The first line joins the current one; the others start new lines
    // shifted by `indent`.
    void PutLines(const QStringList& lines, int indent) {
        for (qsizetype k = 0; k < lines.size(); ++k) {
            // Blanks at the start of a continuation line add to the indent: "  b" spliced in at 2
            // starts in column 4.
            if (k > 0)
                Break(indent);
            if (k > 0)
                fCur += lines[k];
            else
                Put(lines[k]);
        }
    }
    QStringList Take() {
        // Moves the unfinished line into the list, which would otherwise lack it.
        Break(0);
        return fLines;
    }

  private:
    QStringList fLines;
    QString fCur;
};

// Keeps references to the provider and the options, which must both outlive it, and changes
// nothing while generating. In canonical mode names and expressions stay as written, the
// provider's dialect is ignored and nested AND groups always get brackets.
class TGenerator {
  public:
    TGenerator(const TSyntaxProvider& provider, const TSQLGeneratorOptions& options, bool canonical)
        : fP(provider), fO(options), fCanonical(canonical) {}

    QStringList Query(const TQuery& q, const TStatementLayout& layout) const {
        TOut o;
        const TRowLimitStyle limit = fCanonical ? TRowLimitStyle::rlFetchFirst : fP.RowLimitStyle();
        for (size_t i = 0; i < q.Parts.size(); ++i) {
            if (i > 0) {
                o.Break(0);
                o.Put(q.Parts[i].UnionOperator.isEmpty() ? QStringLiteral("UNION")
                                                         : q.Parts[i].UnionOperator);
                o.Break(0);
            }
            // A limit belongs to the whole query, so at most the first SELECT carries TOP or
            // FIRST. The other parts are given rlFetchFirst, which Part() does not act on.
            Part(o, q.Parts[i], layout,
                 i == 0 && q.RowLimit >= 0 ? limit : TRowLimitStyle::rlFetchFirst, q.RowLimit);
        }
        if (!q.OrderBy.empty()) {
            std::vector<QStringList> items;
            for (const TOrderItem& item : q.OrderBy) {
                QStringList lines = Expression(item.Expression);
                // Goes on the last line because an expression with a subquery can span several.
                if (item.Descending)
                    lines.last() += QStringLiteral(" DESC");
                items.push_back(lines);
            }
            Clause(o, layout, QStringLiteral("ORDER BY"), items, layout.OrderItemNewLine);
        }
        // A negative limit means none, while 0 is a real limit and is written. TOP and FIRST were
        // already written with the first part.
        if (q.RowLimit >= 0 && limit == TRowLimitStyle::rlLimit) {
            Clause(o, layout, QStringLiteral("LIMIT"), {{QString::number(q.RowLimit)}}, false);
        } else if (q.RowLimit >= 0 && limit == TRowLimitStyle::rlFetchFirst) {
            // Written as one piece, not through Clause(), so the option that breaks after keywords
            // cannot split it.
            ClauseStart(o, layout);
            o.Put(QStringLiteral("FETCH FIRST %1 ROWS ONLY").arg(q.RowLimit));
        }
        QStringList lines = o.Take();
        // Added once every line is complete, so nested lines move by the same amount and keep
        // their relative indents.
        if (layout.GlobalIndent > 0) {
            for (QString& line : lines)
                line.prepend(QString(layout.GlobalIndent, u' '));
        }
        return lines;
    }

  private:
    const TSyntaxProvider& fP;
    const TSQLGeneratorOptions& fO;
    bool fCanonical;

    void ClauseStart(TOut& o, const TStatementLayout& layout) const {
        // Without a break the clause goes on in the current line, and Put() supplies the blank.
        if (layout.MainPartNewLine)
            o.Break(0);
    }

    void Clause(TOut& o, const TStatementLayout& layout, const QString& keyword,
                const std::vector<QStringList>& items, bool itemNewLine) const {
        ClauseStart(o, layout);
        o.Put(keyword);
        Items(o, layout, items, itemNewLine);
    }

    void Items(TOut& o, const TStatementLayout& layout, const std::vector<QStringList>& items,
               bool itemNewLine) const {
        // With a part indent of 2, this option and a break after each item, the items a and b give
        // "SELECT", "  a," and "  b"; without this option "SELECT a," and "  b".
        if (layout.KeywordsNewLine)
            o.Break(layout.PartIndent);
        for (size_t k = 0; k < items.size(); ++k) {
            if (k > 0) {
                o.Put(QStringLiteral(","));
                if (itemNewLine)
                    o.Break(layout.PartIndent);
            }
            o.PutLines(items[k], layout.PartIndent);
        }
    }

    void Part(TOut& o, const TUnionPart& part, const TStatementLayout& layout, TRowLimitStyle limit,
              long long rowLimit) const {
        QString select = QStringLiteral("SELECT");
        if (part.Distinct)
            select += QStringLiteral(" DISTINCT");
        if (rowLimit >= 0 && limit == TRowLimitStyle::rlTop)
            select += QStringLiteral(" TOP %1").arg(rowLimit);
        if (rowLimit >= 0 && limit == TRowLimitStyle::rlFirst)
            select += QStringLiteral(" FIRST %1").arg(rowLimit);
        o.Put(select);
        std::vector<QStringList> items;
        for (const TSelectItem& item : part.Items) {
            QStringList lines = Expression(item.Expression);
            // The alias follows the end of the expression, hence the last line.
            if (!item.Alias.isEmpty())
                lines.last() += QStringLiteral(" AS ") + Name(item.Alias);
            items.push_back(lines);
        }
        Items(o, layout, items, layout.SelectItemNewLine);
        if (!part.From.empty()) {
            std::vector<QStringList> from;
            for (const TFromItem& item : part.From)
                from.push_back(FromItem(item, layout));
            Clause(o, layout, QStringLiteral("FROM"), from, layout.FromObjectNewLine);
        }
        if (!part.Where.IsEmpty()) {
            ClauseStart(o, layout);
            o.Put(QStringLiteral("WHERE"));
            if (layout.KeywordsNewLine)
                o.Break(layout.PartIndent);
            Condition(o, part.Where, layout, layout.WhereNewLine, layout.WhereIndent);
        }
        if (!part.GroupBy.isEmpty()) {
            std::vector<QStringList> group;
            for (const QString& e : part.GroupBy)
                group.push_back(Expression(e));
            Clause(o, layout, QStringLiteral("GROUP BY"), group, layout.GroupItemNewLine);
        }
        if (!part.Having.IsEmpty()) {
            ClauseStart(o, layout);
            o.Put(QStringLiteral("HAVING"));
            if (layout.KeywordsNewLine)
                o.Break(layout.PartIndent);
            Condition(o, part.Having, layout, layout.HavingNewLine, layout.HavingIndent);
        }
    }

    QStringList FromItem(const TFromItem& item, const TStatementLayout& layout) const {
        // Uses a TOut of its own because the source and its joins together form one item of the
        // FROM list, and the comma must come after the last of them.
        TOut o;
        o.PutLines(Source(item.Source), layout.PartIndent);
        for (const TJoin& join : item.Joins) {
            if (layout.FromJoinNewLine)
                o.Break(layout.PartIndent);
            // Indexed by the numeric value of the join type, so the order must match the
            // enumerators of TJoinType.
            static const char* const words[] = {"INNER JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN",
                                                "FULL OUTER JOIN", "CROSS JOIN"};
            o.Put(QString::fromLatin1(words[static_cast<int>(join.Type)]));
            o.PutLines(Source(join.Source), layout.PartIndent);
            if (join.Type != TJoinType::Cross) {
                o.Put(QStringLiteral("ON"));
                // The zeros keep the groups of an ON condition free of breaks, whatever the layout
                // says for WHERE.
                Condition(o, join.On, layout, 0, 0);
            }
        }
        QStringList lines = o.Take();
        // The caller indents the first line; the rest keep their indent
        // relative to the FROM list.
        for (qsizetype k = 1; k < lines.size(); ++k) {
            // The caller adds the part indent again when it splices these lines in. With an indent
            // of 2, "  LEFT OUTER JOIN b" is cut back here and ends up at 2, not at 4.
            lines[k] = lines[k].mid(
                qMin<qsizetype>(layout.PartIndent, lines[k].size() - lines[k].trimmed().size()));
        }
        return lines;
    }

    QStringList Source(const TDataSource& s) const {
        QStringList lines;
        if (s.Derived) {
            // The derived query needs at least one part: first() and last() below must not be
            // called on an empty list.
            lines = TGenerator(fP, fO, fCanonical)
                        .Query(*s.Derived, fCanonical ? OneLineLayout() : fO.DerivedQueries);
            // The first line follows the bracket; the global indent shifts the rest.
            lines.first() = u'(' + lines.first().trimmed();
            lines.last() += u')';
        } else {
            lines << Name(s.Name);
        }
        if (!s.Alias.isEmpty())
            lines.last() += u' ' + Name(s.Alias);
        return lines;
    }

    // A name as written, each unquoted part quoted when every identifier is.
    QString Name(const QString& name) const {
        // Canonical text keeps names as written, so it does not depend on the provider's quotes.
        if (!fO.QuoteAllIdentifiers || fCanonical)
            return name;
        QStringList parts;
        qsizetype start = 0;
        // Runs one step past the end, so that the end closes the last part just as a dot would.
        for (qsizetype k = 0; k <= name.size(); ++k) {
            // Dots inside quotes do not split: dbo."a.b".c has three parts. The -1 makes up for
            // the loop's own increment.
            if (k < name.size() && IsQuote(name[k])) {
                k = QuotedEnd(name, k) - 1;
                continue;
            }
            if (k == name.size() || name[k] == u'.') {
                const QString part = name.mid(start, k - start);
                // An empty part stays empty, so the two dots of db..t survive, and a part already
                // in quotes is not quoted twice.
                parts << (part.isEmpty() || IsQuote(part[0]) ? part
                                                             : fP.QuoteIdentifier(part, true));
                start = k + 1;
            }
        }
        return parts.join(u'.');
    }

    // An expression's lines: a subquery inside takes the subquery layout.
    QStringList Expression(const QString& text) const {
        if (fCanonical)
            return {text};
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (IsQuote(text[i])) {
                i = QuotedEnd(text, i) - 1;
                continue;
            }
            // Only a bracket followed directly by SELECT, in any case, and a blank starts a
            // subquery; other brackets stay plain text.
            if (text[i] != u'(' ||
                text.mid(i + 1, 7).compare(QLatin1String("SELECT "), Qt::CaseInsensitive) != 0) {
                continue;
            }
            // Counts from the opening bracket itself, so the search ends at the bracket that
            // matches it. Brackets inside quotes do not count.
            int depth = 0;
            qsizetype close = i;
            for (; close < text.size(); ++close) {
                if (IsQuote(text[close])) {
                    close = QuotedEnd(text, close) - 1;
                } else if (text[close] == u'(') {
                    ++depth;
                } else if (text[close] == u')' && --depth == 0) {
                    break;
                }
            }
            const TQueryParseResult sub = ParseSelectQuery(text.mid(i + 1, close - i - 1));
            // What the parser cannot read is kept as written, together with the rest of this text.
            if (sub.Status != TQueryParseResult::TStatus::Parsed)
                return {text};
            QStringList lines = Query(sub.Query, fO.Subqueries);
            // Trimming removes the layout's global indent, so SELECT directly follows its bracket.
            lines.first() = text.left(i) + u'(' + lines.first().trimmed();
            // The remainder may hold further subqueries. In "a IN (SELECT x FROM t) AND b" it is "
            // AND b", which continues the line that closes the bracket.
            const QStringList rest = Expression(text.mid(close + 1));
            lines.last() += u')' + rest.first();
            for (qsizetype k = 1; k < rest.size(); ++k)
                lines << rest[k];
            return lines;
        }
        return {text};
    }

    void Condition(TOut& o, const TCondition& c, const TStatementLayout& layout, int newLine,
                   int indent) const {
        if (c.Kind == TCondition::TKind::Criterion) {
            QStringList lines = Expression(c.Text);
            // Applies only when the whole condition is one criterion, an ON condition included;
            // criteria inside a group do not come this way.
            if (fO.ParenthesizeSingleCriterion && !fCanonical) {
                lines.first().prepend(u'(');
                lines.last() += u')';
            }
            o.PutLines(lines, layout.PartIndent);
            return;
        }
        Group(o, c, layout, newLine, indent, 0);
    }

    void Group(TOut& o, const TCondition& c, const TStatementLayout& layout, int newLine,
               int indent, int depth) const {
        const QString op =
            c.Kind == TCondition::TKind::And ? QStringLiteral("AND") : QStringLiteral("OR");
        for (size_t k = 0; k < c.Items.size(); ++k) {
            if (k > 0) {
                // The operator comes before the break and so ends its line. With a part indent and
                // a nested indent of 2 and a new-line value of 3, "a AND (b OR c)" after WHERE
                // becomes "WHERE a AND", "  (b OR" and "    c)".
                o.Put(op);
                // 1 and 2 break only the outermost group, 3 breaks the nested ones too, and 0
                // breaks none.
                if ((depth == 0 && newLine >= 1) || (depth > 0 && newLine == 3)) {
                    o.Break(layout.PartIndent + depth * indent);
                }
            }
            const TCondition& item = c.Items[k];
            if (item.Kind == TCondition::TKind::Criterion) {
                o.PutLines(Expression(item.Text), layout.PartIndent + depth * indent);
                continue;
            }
            // AND binds tighter than OR, so a nested OR would change its meaning without brackets.
            // For a nested AND they are a matter of style.
            const bool brackets =
                item.Kind == TCondition::TKind::Or || (fO.ParenthesizeANDGroups || fCanonical);
            if (brackets)
                o.Put(QStringLiteral("("));
            // A group without brackets stays at its parent's depth, so it breaks and indents as
            // its parent does.
            Group(o, item, layout, newLine, indent, brackets ? depth + 1 : depth);
            if (brackets)
                o.Put(QStringLiteral(")"));
        }
    }
};

// Breaks lines longer than `margin` at their last blank outside quotes
// before the margin; a line without such a blank stays long.
QStringList Wrap(const QStringList& lines, int margin, int continuationIndent) {
    QStringList out;
    for (QString line : lines) {
        while (line.size() > margin) {
            qsizetype indent = 0;
            while (indent < line.size() && line[indent] == u' ')
                ++indent;
            qsizetype cut = -1;
            for (qsizetype k = indent; k < line.size(); ++k) {
                // Skips the quoted run, since a break inside it would change a literal or a name.
                if (IsQuote(line[k])) {
                    k = QuotedEnd(line, k) - 1;
                } else if (line[k] == u' ') {
                    // Takes the last blank up to the margin or, when there is none, the first one
                    // after it. With a margin of 10, "SELECT aaa, bbb" is cut at 6 into "SELECT"
                    // and, with a continuation indent of 2, "  aaa, bbb".
                    if (k > margin && cut > indent)
                        break;
                    cut = k;
                    if (k > margin)
                        break;
                }
            }
            if (cut <= indent)
                break;
            out << line.left(cut);
            // The blank at the cut is dropped. The indent is measured anew on each pass, so with a
            // continuation indent of 2 the pieces of one line start at 0, 2 and 4. Each cut
            // removes some text, so the loop ends.
            line = QString(indent + continuationIndent, u' ') + line.mid(cut + 1);
        }
        out << line;
    }
    return out;
}

}  // namespace

QString GenerateSql(const TQuery& query, const TSyntaxProvider& provider,
                    const TSQLGeneratorOptions& options) {
    QStringList lines = TGenerator(provider, options, false).Query(query, options.MainQuery);
    // 0 means no wrapping. Wrapping comes last, when the lines have their final indents, and the
    // main query's part indent serves for nested lines as well.
    if (options.RightMargin > 0)
        lines = Wrap(lines, options.RightMargin, options.MainQuery.PartIndent);
    return lines.join(u'\n');
}

QString CanonicalSql(const TQuery& query) {
    // The generator only refers to these two, and their default values make the result the same
    // for every connection and every user setting.
    static const TSyntaxProvider universal;
    static const TSQLGeneratorOptions options;
    return TGenerator(universal, options, true).Query(query, OneLineLayout()).join(u' ');
}

}  // namespace kestrava::shell
