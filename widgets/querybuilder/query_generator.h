// Writes a TQuery as SQL text in a dialect, laid out by three statement
// layouts (the main query, subqueries inside expressions, derived tables),
// with word wrap at a right margin.
//
// Plain values and pure functions; safe from any thread.
#pragma once

#include <QString>

#include "widgets/querybuilder/query_model.h"
#include "widgets/querybuilder/syntax_providers.h"

namespace kestrava::shell {

// Where one statement breaks its lines. The WHERE and HAVING new-line
// values: 0 none, 1 or 2 after the top-most logical operators, 3 after
// every logical operator (nested ones indented by the matching indent).
struct TStatementLayout {
    bool MainPartNewLine = true;
    bool KeywordsNewLine = true;
    int PartIndent = 2;
    int GlobalIndent = 0;
    bool SelectItemNewLine = true;
    bool FromObjectNewLine = false;
    bool FromJoinNewLine = true;
    int WhereNewLine = 3;
    int WhereIndent = 2;
    bool GroupItemNewLine = false;
    int HavingNewLine = 3;
    int HavingIndent = 2;
    bool OrderItemNewLine = false;
    bool operator==(const TStatementLayout&) const = default;
};

struct TSQLGeneratorOptions {
    TStatementLayout MainQuery;
    TStatementLayout Subqueries;
    TStatementLayout DerivedQueries;
    // 0 switches word wrap off.
    int RightMargin = 80;
    bool ParenthesizeANDGroups = true;
    bool ParenthesizeSingleCriterion = false;
    bool QuoteAllIdentifiers = false;
    bool operator==(const TSQLGeneratorOptions&) const = default;
};

QString GenerateSql(const TQuery& query, const TSyntaxProvider& provider,
                    const TSQLGeneratorOptions& options);

// The one-line form the parser keeps for a subquery inside an expression.
QString CanonicalSql(const TQuery& query);

}  // namespace kestrava::shell
