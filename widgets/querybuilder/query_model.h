// The query the builder edits: union parts, each with its select list, data
// sources (tables or derived tables, with aliases), joins, criteria,
// grouping and having; the ordering and row limit of the whole query.
// Expressions are kept as normalised text; a subquery inside one stays in
// its text and is laid out by the generator.
//
// Plain values; not shared between threads while being changed.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace kestrava::shell {

struct TQuery;

// A WHERE or HAVING condition: a leaf criterion (Text) or an AND / OR group.
struct TCondition {
    enum class TKind { Criterion, And, Or } Kind = TKind::Criterion;
    QString Text;
    std::vector<TCondition> Items;

    bool IsEmpty() const { return Kind == TKind::Criterion && Text.isEmpty(); }
    bool operator==(const TCondition&) const = default;
};

struct TSelectItem {
    QString Expression;
    QString Alias;
    bool operator==(const TSelectItem&) const = default;
};

// A table or view by its (possibly qualified, as written) name, or a derived
// table when Derived is set.
struct TDataSource {
    QString Name;
    std::shared_ptr<TQuery> Derived;
    QString Alias;
    bool operator==(const TDataSource& other) const;
};

enum class TJoinType { Inner, Left, Right, Full, Cross };

struct TJoin {
    TJoinType Type = TJoinType::Inner;
    TDataSource Source;
    TCondition On;
    bool operator==(const TJoin&) const = default;
};

// One FROM item with the joins chained onto it.
struct TFromItem {
    TDataSource Source;
    std::vector<TJoin> Joins;
    bool operator==(const TFromItem&) const = default;
};

struct TUnionPart {
    // How this part joins the one before ("UNION", "UNION ALL", ...); empty
    // for the first part.
    QString UnionOperator;
    bool Distinct = false;
    std::vector<TSelectItem> Items;
    std::vector<TFromItem> From;
    TCondition Where;
    QStringList GroupBy;
    TCondition Having;
    bool operator==(const TUnionPart&) const = default;
};

struct TOrderItem {
    QString Expression;
    bool Descending = false;
    bool operator==(const TOrderItem&) const = default;
};

struct TQuery {
    std::vector<TUnionPart> Parts;
    std::vector<TOrderItem> OrderBy;
    // -1 when the query has no row limit.
    long long RowLimit = -1;
    bool operator==(const TQuery&) const = default;
};

inline bool TDataSource::operator==(const TDataSource& other) const {
    if (Name != other.Name || Alias != other.Alias || bool(Derived) != bool(other.Derived)) {
        return false;
    }
    return !Derived || *Derived == *other.Derived;
}

}  // namespace kestrava::shell
