/*
 * Edits one union part in place and reads the diagram's boxes and links back out of it, so nothing
 * about the diagram is stored here. DiagramSources numbers the FROM items and their joins, and
 * FindSource picks a box from that list by reference. DiagramLinks turns simple equalities in the
 * ON conditions into links, whose indices RemoveLink and SetLinkType later use to reach the same
 * join or criterion. Those indices and the source pointers fit only the part they were taken from,
 * so they must be taken anew after an edit. Adding, removing and checking end in KeepSelectList,
 * which keeps a select list in place as sources come and go.
 */
#include "widgets/querybuilder/window/diagram_editing.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <optional>

#include "widgets/querybuilder/query_parser.h"
#include "widgets/querybuilder/window/query_metadata.h"

namespace kestrava::shell {

namespace {

// The characters a name may hold without quotes. A digit counts here, so the caller must reject it
// as the first character itself.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#' || c == u'@';
}

// The parts of a text that is nothing but a qualified name; nullopt for any
// other expression.
std::optional<QStringList> SimpleNameParts(const QString& text) {
    // The text is walked part by part, each quoted or bare, and has to end right after a part.
    // "dbo.t" passes; "a b" stops at the blank where a dot is due, and "t.*" fails because a star
    // starts no name.
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (n == 0)
        return std::nullopt;
    while (true) {
        // Reached with empty hands after a trailing dot: "a." has no second part, so it is no
        // name.
        if (i >= n)
            return std::nullopt;
        const QChar c = t[i];
        if (c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : c;
            ++i;
            while (i < n) {
                if (t[i] == close) {
                    // A doubled closing quote stands for the quote character itself and does not
                    // end the part, so both characters are skipped together.
                    if (i + 1 < n && t[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // The quote was never closed.
            if (i >= n)
                return std::nullopt;
            ++i;
        } else if (IsNameChar(c) && !c.isDigit()) {
            while (i < n && IsNameChar(t[i]))
                ++i;
        } else {
            return std::nullopt;
        }
        if (i == n)
            break;
        if (t[i] != u'.')
            return std::nullopt;
        ++i;
    }
    return SplitQualifiedName(t);
}

// Compares part by part without regard to case, for quoted names as well. Lists of different
// length never match, so "t" and "dbo.t" are different references here; QualifierMatches is the
// looser test.
bool SameParts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        if (a[k].compare(b[k], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// Whether a column's qualifier names the source of `reference`: all of it,
// or its trailing parts ("t" for "schema.t").
bool QualifierMatches(const QStringList& qualifier, const QString& reference) {
    // Compares from the right end: qualifier "t" against "dbo.t" looks at ref.mid(2 - 1), which is
    // "t", and matches. A qualifier longer than the reference fails, and so does an empty one, so
    // a bare column name belongs to no source by this test.
    const QStringList ref = SplitQualifiedName(reference);
    if (qualifier.isEmpty() || qualifier.size() > ref.size())
        return false;
    return SameParts(qualifier, ref.mid(ref.size() - qualifier.size()));
}

// "left = right" of two qualified column names.
std::optional<std::pair<QStringList, QStringList>> Equality(const QString& criterion) {
    // Finds the one "=" outside quotes and splits there. For "a.id = b.id" eq is 5, giving "a.id "
    // and " b.id", which SimpleNameParts trims.
    qsizetype eq = -1;
    QChar quote;
    for (qsizetype k = 0; k < criterion.size(); ++k) {
        const QChar c = criterion[k];
        // Inside quotes only the closing character counts, so an operator within a name or string
        // is passed over. A doubled quote closes and reopens at once, which leaves the state
        // right.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'`' || c == u'\'')
            quote = c;
        else if (c == u'[')
            quote = u']';
        else if (c == u'=') {
            if (eq >= 0)
                return std::nullopt;
            eq = k;
        } else if (c == u'<' || c == u'>' || c == u'!') {
            // These characters mean another comparison: "a.x <= b.y" is refused at the "<", before
            // its "=" could be taken for an equality.
            return std::nullopt;
        }
    }
    if (eq < 0)
        return std::nullopt;
    const auto left = SimpleNameParts(criterion.left(eq));
    const auto right = SimpleNameParts(criterion.mid(eq + 1));
    // Both sides need a qualifier, as a bare column does not tell which box the link should end
    // at.
    if (!left || !right || left->size() < 2 || right->size() < 2)
        return std::nullopt;
    return std::make_pair(*left, *right);
}

// Whether an expression names a column of `reference`.
bool Mentions(const QString& text, const QString& reference) {
    // Looks for the reference as written, followed by a dot, anywhere in the expression. The
    // character before it must not continue a name: for reference "t", "sum(t.a)" matches, while
    // "st.a" and "s.t.a" do not.
    const QRegularExpression re(QStringLiteral("(^|[^\\w.\"\\]`])") +
                                    QRegularExpression::escape(reference) +
                                    QStringLiteral("\\s*\\."),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(text).hasMatch())
        return true;
    // The same reference written with other quotes.
    const auto parts = SimpleNameParts(text);
    if (!parts || parts->size() < 2)
        return false;
    return SameParts(parts->mid(0, parts->size() - 1), SplitQualifiedName(reference));
}

// Drops the criteria `drop` picks; groups of one become that item.
void Prune(TCondition& c, const std::function<bool(const QString&)>& drop) {
    // Works from the leaves up: the items are pruned first, then the emptied ones are erased, and
    // only then is the group itself judged. An AND of "t.a = u.a" and "u.b = 1" that loses the
    // first ends as the plain criterion "u.b = 1".
    if (c.Kind == TCondition::TKind::Criterion) {
        if (!c.Text.isEmpty() && drop(c.Text))
            c = TCondition{};
        return;
    }
    for (TCondition& item : c.Items)
        Prune(item, drop);
    std::erase_if(c.Items, [](const TCondition& item) { return item.IsEmpty(); });
    // A group with no items left turns into the empty condition, which DetachEmptyJoins
    // recognises. The single item is copied before the assignment, because it lives inside the
    // list that the assignment replaces.
    if (c.Items.empty())
        c = TCondition{};
    else if (c.Items.size() == 1)
        c = TCondition(c.Items.front());
}

// An empty condition becomes the criterion and an AND group grows by one item. Anything else is
// wrapped: "x OR y" plus z becomes an AND of the whole OR group and z, so the old condition keeps
// its meaning.
void AddCriterion(TCondition& on, const QString& criterion) {
    TCondition leaf;
    leaf.Text = criterion;
    if (on.IsEmpty()) {
        on = leaf;
    } else if (on.Kind == TCondition::TKind::And) {
        on.Items.push_back(leaf);
    } else {
        TCondition group;
        group.Kind = TCondition::TKind::And;
        group.Items = {on, leaf};
        on = group;
    }
}

// Joins (other than CROSS) left without criteria become FROM items.
void DetachEmptyJoins(TUnionPart& part) {
    // The sources are gathered first and appended after the loop, since growing part.From while
    // iterating over it would invalidate the iteration. A CROSS join stays where it is, as it
    // needs no ON.
    std::vector<TFromItem> detached;
    for (TFromItem& item : part.From) {
        for (auto it = item.Joins.begin(); it != item.Joins.end();) {
            if (it->Type != TJoinType::Cross && it->On.IsEmpty()) {
                detached.push_back(TFromItem{it->Source, {}});
                it = item.Joins.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (TFromItem& item : detached)
        part.From.push_back(std::move(item));
}

// Keeps two rules: a part with sources has at least one select item, "*" if nothing else, and a
// part without sources has no "*". Other expressions survive the loss of the last source.
void KeepSelectList(TUnionPart& part) {
    if (part.Items.empty() && !part.From.empty())
        part.Items.push_back(TSelectItem{QStringLiteral("*"), {}});
    if (part.From.empty()) {
        std::erase_if(part.Items,
                      [](const TSelectItem& i) { return i.Expression == QStringLiteral("*"); });
    }
}

// The first match in diagram order wins. The result is a copy, but its indices and its Source
// pointer still refer to the part and go stale once the FROM list or its joins change.
std::optional<TDiagramSource> FindSource(const TUnionPart& part, const QString& reference) {
    for (const TDiagramSource& s : DiagramSources(part)) {
        if (SameReference(s.Reference, reference))
            return s;
    }
    return std::nullopt;
}

// Counts up from 1 until no source answers to the name: for base "t" with "t1" in use the result
// is "t2". It ends because a part has finitely many sources.
QString UniqueAlias(const TUnionPart& part, const QString& base) {
    for (int n = 1;; ++n) {
        const QString alias = base + QString::number(n);
        if (!FindSource(part, alias))
            return alias;
    }
}

}  // namespace

QString SourceReference(const TDataSource& source) {
    return source.Alias.isEmpty() ? source.Name : source.Alias;
}

// Lists each FROM item followed by its joins, in query order. "FROM a JOIN b ..., c" gives a with
// indices (0, -1), b with (0, 0) and c with (1, -1).
std::vector<TDiagramSource> DiagramSources(const TUnionPart& part) {
    std::vector<TDiagramSource> sources;
    for (int f = 0; f < int(part.From.size()); ++f) {
        const TFromItem& item = part.From[f];
        sources.push_back({SourceReference(item.Source), &item.Source, f, -1});
        for (int j = 0; j < int(item.Joins.size()); ++j) {
            sources.push_back({SourceReference(item.Joins[j].Source), &item.Joins[j].Source, f, j});
        }
    }
    return sources;
}

bool SameReference(const QString& a, const QString& b) {
    return SameParts(SplitQualifiedName(a), SplitQualifiedName(b));
}

std::vector<TDiagramLink> DiagramLinks(const TUnionPart& part) {
    const std::vector<TDiagramSource> sources = DiagramSources(part);
    // Finds the box a qualified column belongs to by everything before its last part. When several
    // sources fit a short qualifier, the first in query order is taken.
    const auto resolve = [&](const QStringList& columnParts) -> std::optional<QString> {
        const QStringList qualifier = columnParts.mid(0, columnParts.size() - 1);
        for (const TDiagramSource& s : sources) {
            if (QualifierMatches(qualifier, s.Reference))
                return s.Reference;
        }
        return std::nullopt;
    };
    std::vector<TDiagramLink> links;
    for (int f = 0; f < int(part.From.size()); ++f) {
        const TFromItem& item = part.From[f];
        for (int j = 0; j < int(item.Joins.size()); ++j) {
            const TJoin& join = item.Joins[j];
            std::vector<const TCondition*> criteria;
            // Only a lone criterion or the direct items of an AND can become links. An OR group,
            // or a group nested in the AND, draws none.
            if (join.On.Kind == TCondition::TKind::Criterion)
                criteria.push_back(&join.On);
            else if (join.On.Kind == TCondition::TKind::And) {
                for (const TCondition& c : join.On.Items)
                    criteria.push_back(&c);
            }
            // k counts the items that yield no link too, so that CriterionIndex is the true
            // position in On.Items, where RemoveLink erases.
            for (int k = 0; k < int(criteria.size()); ++k) {
                if (criteria[k]->Kind != TCondition::TKind::Criterion)
                    continue;
                const auto eq = Equality(criteria[k]->Text);
                if (!eq)
                    continue;
                const auto left = resolve(eq->first);
                const auto right = resolve(eq->second);
                if (!left || !right)
                    continue;
                links.push_back({*left, eq->first.last(), *right, eq->second.last(), join.Type,
                                 SourceReference(join.Source), f, j, k});
            }
        }
    }
    return links;
}

// Lets the query parser rewrite the expression by dressing it up as the only select item of a
// small query. That way text made here compares equal to text that came from parsing.
QString NormalisedExpression(const QString& expression) {
    const TQueryParseResult r =
        ParseSelectQuery(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM t"));
    // More than one item or part means the text was not a single expression, such as "a, b". Then,
    // as after a failed parse, only the white space is tidied.
    if (r.Status != TQueryParseResult::TStatus::Parsed || r.Query.Parts.size() != 1 ||
        r.Query.Parts.front().Items.size() != 1) {
        return expression.simplified();
    }
    return r.Query.Parts.front().Items.front().Expression;
}

QString ColumnReference(const QString& reference, const QString& field,
                        const TSyntaxProvider& provider, bool quoteAll) {
    QString ref = reference;
    // With quoteAll the reference is split and each part quoted separately, so that the dots stay
    // separators. Otherwise it goes in as written.
    if (quoteAll) {
        QStringList parts;
        for (const QString& p : SplitQualifiedName(reference))
            parts << provider.QuoteIdentifier(p, true);
        ref = parts.join(u'.');
    }
    return ref + u'.' + provider.QuoteIdentifier(field, quoteAll);
}

namespace {

// Whether a select item is the column, qualified, or bare when the part
// has only one source.
bool NamesColumn(const TSelectItem& item, const QString& reference, const QString& field,
                 bool single) {
    // An expression such as "t.a + 1" is no simple name and so never counts as the column. A bare
    // name counts only with a single source, since with several it could belong to another.
    const auto parts = SimpleNameParts(item.Expression);
    if (!parts || parts->last().compare(field, Qt::CaseInsensitive) != 0)
        return false;
    if (parts->size() == 1)
        return single;
    return QualifierMatches(parts->mid(0, parts->size() - 1), reference);
}

}  // namespace

// "*" does not count as selecting a column, so the check boxes stay empty while the list is just
// "*".
bool IsColumnSelected(const TUnionPart& part, const QString& reference, const QString& field) {
    const bool single = DiagramSources(part).size() == 1;
    return std::any_of(part.Items.begin(), part.Items.end(), [&](const TSelectItem& item) {
        return NamesColumn(item, reference, field, single);
    });
}

QStringList ReferencedFields(const TUnionPart& part, const QString& reference) {
    QStringList fields;
    const QStringList ref = SplitQualifiedName(reference);
    // Collects a field once, whatever its letter case, and keeps the order of first appearance.
    // Bare names are left out here, even with a single source.
    const auto take = [&](const QStringList& parts) {
        if (parts.size() < 2 || !QualifierMatches(parts.mid(0, parts.size() - 1), reference))
            return;
        const QString f = parts.last();
        if (f != QStringLiteral("*") && !fields.contains(f, Qt::CaseInsensitive))
            fields << f;
    };
    for (const TSelectItem& item : part.Items) {
        if (const auto parts = SimpleNameParts(item.Expression))
            take(*parts);
    }
    // A link already holds the resolved reference and the field by itself, so the two are put
    // together again to pass through the same filter.
    for (const TDiagramLink& link : DiagramLinks(part)) {
        if (SameReference(link.LeftReference, reference))
            take(ref + QStringList{link.LeftField});
        if (SameReference(link.RightReference, reference))
            take(ref + QStringList{link.RightField});
    }
    return fields;
}

QString AddDiagramObject(TUnionPart& part, const QString& name, const TSyntaxProvider& provider,
                         bool quoteAll) {
    TDataSource source;
    source.Name = name;
    // The alias comes from the last part of the name: adding "dbo.t" a second time gives "t1", a
    // third time "t2". Without a clash the source keeps its plain name.
    if (FindSource(part, name)) {
        const QStringList parts = SplitQualifiedName(name);
        source.Alias = provider.QuoteIdentifier(UniqueAlias(part, parts.last()), quoteAll);
    }
    part.From.push_back(TFromItem{source, {}});
    KeepSelectList(part);
    return SourceReference(source);
}

QString AddDerivedTable(TUnionPart& part) {
    TDataSource source;
    // The inner query starts as one part that selects "*" and has no FROM item. The outer source
    // needs an alias, because a derived table has no name to be referred to by.
    source.Derived = std::make_shared<TQuery>();
    TUnionPart inner;
    inner.Items.push_back(TSelectItem{QStringLiteral("*"), {}});
    source.Derived->Parts.push_back(inner);
    source.Alias = FindSource(part, QStringLiteral("SubQuery"))
                       ? UniqueAlias(part, QStringLiteral("SubQuery"))
                       : QStringLiteral("SubQuery");
    part.From.push_back(TFromItem{source, {}});
    KeepSelectList(part);
    return source.Alias;
}

void RemoveDiagramObject(TUnionPart& part, const QString& reference) {
    const auto slot = FindSource(part, reference);
    if (!slot)
        return;
    // Everything that names the source is removed first, while part.From keeps its shape and the
    // slot's indices still hold.
    const QString ref = slot->Reference;
    const auto mentions = [&](const QString& text) { return Mentions(text, ref); };
    std::erase_if(part.Items, [&](const TSelectItem& i) { return mentions(i.Expression); });
    part.GroupBy.removeIf(mentions);
    Prune(part.Where, mentions);
    Prune(part.Having, mentions);
    for (TFromItem& item : part.From) {
        for (TJoin& join : item.Joins)
            Prune(join.On, mentions);
    }
    // Three cases: a joined source takes its join with it, a lone FROM item disappears, and a
    // first source with joins hands its place on.
    TFromItem& item = part.From[slot->FromIndex];
    if (slot->JoinIndex >= 0) {
        item.Joins.erase(item.Joins.begin() + slot->JoinIndex);
    } else if (item.Joins.empty()) {
        part.From.erase(part.From.begin() + slot->FromIndex);
    } else {
        // The first join's source takes the place of the removed one.
        item.Source = item.Joins.front().Source;
        // That join has become the FROM item's own source. Removing a from "a JOIN b ON a.id =
        // b.id JOIN c ON b.x = c.x" leaves "b JOIN c ON b.x = c.x".
        item.Joins.erase(item.Joins.begin());
    }
    // Joins whose ON named nothing but the removed source are empty now. This must follow the
    // erasing above, as it shifts the join indices.
    DetachEmptyJoins(part);
    KeepSelectList(part);
}

void SetColumnSelected(TUnionPart& part, const QString& reference, const QString& field,
                       bool selected, const TSyntaxProvider& provider, bool quoteAll) {
    const bool single = DiagramSources(part).size() == 1;
    const auto names = [&](const TSelectItem& item) {
        return NamesColumn(item, reference, field, single);
    };
    if (selected) {
        // A column already in the list is not added twice, and its item keeps its place and alias.
        if (std::any_of(part.Items.begin(), part.Items.end(), names))
            return;
        // The first checked column replaces "*". Unchecking the last one brings "*" back through
        // KeepSelectList.
        std::erase_if(part.Items,
                      [](const TSelectItem& i) { return i.Expression == QStringLiteral("*"); });
        part.Items.push_back(TSelectItem{
            NormalisedExpression(ColumnReference(reference, field, provider, quoteAll)), {}});
    } else {
        std::erase_if(part.Items, names);
    }
    KeepSelectList(part);
}

void LinkColumns(TUnionPart& part, const QString& leftReference, const QString& leftField,
                 const QString& rightReference, const QString& rightField,
                 const TSyntaxProvider& provider, bool quoteAll) {
    auto left = FindSource(part, leftReference);
    auto right = FindSource(part, rightReference);
    if (!left || !right || SameReference(left->Reference, right->Reference))
        return;
    const QString criterion = NormalisedExpression(
        ColumnReference(left->Reference, leftField, provider, quoteAll) + QStringLiteral(" = ") +
        ColumnReference(right->Reference, rightField, provider, quoteAll));
    // Sources of two FROM items have to be brought under one item before an ON can name both.
    if (left->FromIndex != right->FromIndex) {
        // The later FROM item joins the earlier one; its first source by CROSS
        // JOIN until a criterion names it.
        const int keep = std::min(left->FromIndex, right->FromIndex);
        const int move = std::max(left->FromIndex, right->FromIndex);
        TFromItem moved = part.From[move];
        // move is the larger index, so erasing it leaves keep valid.
        part.From.erase(part.From.begin() + move);
        TFromItem& into = part.From[keep];
        // The moved source goes in ahead of its own joins, whose conditions may name it and so
        // must come later.
        into.Joins.push_back(TJoin{TJoinType::Cross, moved.Source, {}});
        for (TJoin& j : moved.Joins)
            into.Joins.push_back(std::move(j));
        // The move changed the FROM and join indices of the moved sources, so both are looked up
        // again.
        left = FindSource(part, leftReference);
        right = FindSource(part, rightReference);
    }
    TFromItem& item = part.From[left->FromIndex];
    // An ON can name only sources up to its own join, so the criterion goes to the later of the
    // two: for indices -1 and 1 that is Joins[1]. At least one index is 0 or more, because two
    // different sources cannot both be the first of the item.
    TJoin& join = item.Joins[std::max(left->JoinIndex, right->JoinIndex)];
    // A CROSS join takes no ON, so it becomes INNER; a join of another type keeps it.
    if (join.Type == TJoinType::Cross)
        join.Type = TJoinType::Inner;
    AddCriterion(join.On, criterion);
}

void RemoveLink(TUnionPart& part, const TDiagramLink& link) {
    // The indices must come from DiagramLinks on the part as it stands. Indices past the end are
    // ignored, but the criterion text itself is not compared.
    if (link.FromIndex >= int(part.From.size()))
        return;
    TFromItem& item = part.From[link.FromIndex];
    if (link.JoinIndex >= int(item.Joins.size()))
        return;
    TCondition& on = item.Joins[link.JoinIndex].On;
    // An AND left with one item shrinks to that item, as in Prune. A lone criterion empties the
    // ON, and DetachEmptyJoins then frees the source.
    if (on.Kind == TCondition::TKind::And && link.CriterionIndex < int(on.Items.size())) {
        on.Items.erase(on.Items.begin() + link.CriterionIndex);
        if (on.Items.size() == 1)
            on = TCondition(on.Items.front());
    } else if (on.Kind == TCondition::TKind::Criterion) {
        on = TCondition{};
    }
    DetachEmptyJoins(part);
}

void SetLinkType(TUnionPart& part, const TDiagramLink& link, TJoinType type) {
    // CROSS is refused because a link is a criterion of an ON, which a CROSS join does not have.
    if (type == TJoinType::Cross || link.FromIndex >= int(part.From.size()))
        return;
    TFromItem& item = part.From[link.FromIndex];
    if (link.JoinIndex < int(item.Joins.size()))
        item.Joins[link.JoinIndex].Type = type;
}

}  // namespace kestrava::shell
