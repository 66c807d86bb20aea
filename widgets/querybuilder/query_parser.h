// Reads SELECT statements into a TQuery: unions, joins, aliases, quoted
// identifiers, derived tables, WHERE, GROUP BY, HAVING, ORDER BY and the row
// limits TOP, FIRST, LIMIT and FETCH FIRST. Text that is not a SELECT is
// reported as such, so the window can keep it as plain text.
//
// Stateless; safe from any thread.
#pragma once

#include <QString>

#include "widgets/querybuilder/query_model.h"

namespace kestrava::shell {

struct TQueryParseResult {
    enum class TStatus { Parsed, Empty, NotSelect, Error } Status = TStatus::Empty;
    TQuery Query;
    // With Error: the parser's text and the offset of the fault in the input.
    QString ErrorText;
    int ErrorPosition = 0;
};

TQueryParseResult ParseSelectQuery(const QString& sql);

}  // namespace kestrava::shell
