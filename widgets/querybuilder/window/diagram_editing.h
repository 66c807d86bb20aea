// The diagram's edits of one union part: objects added and removed, column
// check boxes, joins made by linking two columns, their type and removal.
// The diagram is always drawn from the part, so text and diagram never
// disagree.
//
// A box is known by its reference: the source's alias, else its name as
// written. Column references are written "reference.column".
//
// Pure functions over plain values; safe from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "widgets/querybuilder/query_model.h"
#include "widgets/querybuilder/syntax_providers.h"

namespace kestrava::shell {

// One box of the diagram: a table, view or derived table of the part.
struct TDiagramSource {
    QString Reference;
    const TDataSource* Source = nullptr;
    int FromIndex = 0;
    // -1 for the first source of the FROM item, else its join.
    int JoinIndex = -1;
};

// One link: a criterion "left.field = right.field" of a join's ON.
struct TDiagramLink {
    QString LeftReference, LeftField, RightReference, RightField;
    TJoinType Type = TJoinType::Inner;
    // The reference of the join's own source (the other one comes before it).
    QString JoinedReference;
    int FromIndex = 0;
    int JoinIndex = 0;
    // Which criterion of the ON (0 when the ON is that one criterion).
    int CriterionIndex = 0;
    bool operator==(const TDiagramLink&) const = default;
};

// The reference of a source: its alias, else its name.
QString SourceReference(const TDataSource& source);
std::vector<TDiagramSource> DiagramSources(const TUnionPart& part);
std::vector<TDiagramLink> DiagramLinks(const TUnionPart& part);

// True when two references (or names) mean the same, quotes and letter
// case aside.
bool SameReference(const QString& a, const QString& b);

// The expression text as the parser keeps it.
QString NormalisedExpression(const QString& expression);

// "reference.field" with the field quoted by the provider's rules.
QString ColumnReference(const QString& reference, const QString& field,
                        const TSyntaxProvider& provider, bool quoteAll);
// Whether the select list holds the column (also unqualified when the part
// has only one source).
bool IsColumnSelected(const TUnionPart& part, const QString& reference, const QString& field);
// The fields of `reference` that the part's expressions name.
QStringList ReferencedFields(const TUnionPart& part, const QString& reference);

// Adds the object `name` (written as it goes into the text) as a FROM item;
// gives it an alias when the part already has a source of that reference.
// Returns the new source's reference.
QString AddDiagramObject(TUnionPart& part, const QString& name, const TSyntaxProvider& provider,
                         bool quoteAll);
// Adds a derived table "(select *) as SubQuery" (numbered when taken).
QString AddDerivedTable(TUnionPart& part);
// Removes the source and every select item, grouping and join criterion
// that names it; its joins move to the FROM list on their own.
void RemoveDiagramObject(TUnionPart& part, const QString& reference);
// Checks or unchecks a column; the select list falls back to "*" when its
// last column goes.
void SetColumnSelected(TUnionPart& part, const QString& reference, const QString& field,
                       bool selected, const TSyntaxProvider& provider, bool quoteAll);
// Links two columns: joins the second source to the first one's FROM item
// with "first = second", or adds the criterion to the ON of the join that
// already connects them. Nothing happens for two columns of one source.
void LinkColumns(TUnionPart& part, const QString& leftReference, const QString& leftField,
                 const QString& rightReference, const QString& rightField,
                 const TSyntaxProvider& provider, bool quoteAll);
// Removes a link's criterion; a join left without criteria becomes a FROM
// item of its own.
void RemoveLink(TUnionPart& part, const TDiagramLink& link);
void SetLinkType(TUnionPart& part, const TDiagramLink& link, TJoinType type);

}  // namespace kestrava::shell
