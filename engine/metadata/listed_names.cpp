#include "engine/metadata/listed_names.h"

#include "core/tools/reserved_words.h"
#include "core/tools/sql_names.h"
#include "core/tools/text_tools.h"

namespace kestrava {

namespace {

const QString kDoubleQuote = QStringLiteral("\"");

// A blank, a quote or a dot would split or end the name in a statement.
bool BreaksName(const QString& name) {
    return name.contains(u' ') || name.contains(u'"') || name.contains(u'.');
}

}  // namespace

QString ListedName(const QString& name, TListedDialect dialect) {
    // MySQL reads double quotes as a string, so its names keep back-quotes.
    if (dialect != TListedDialect::MySql && (BreaksName(name) || IsReservedWord(name))) {
        return QuoteSqlIdentifier(
            name, dialect == TListedDialect::Access ? QStringLiteral("[") : kDoubleQuote);
    }
    switch (dialect) {
        case TListedDialect::MySql:
            return QuoteSqlIdentifier(name, QStringLiteral("`"));
        case TListedDialect::SQLite:
            return QuoteSqlIdentifier(name, kDoubleQuote);
        default:
            return name;
    }
}

QString ListedPostgresName(const QString& name) {
    if (QuoteNameIfNeeded(name) != name || name.contains(u'"') || name.contains(u'.')) {
        return QuoteSqlIdentifier(name, kDoubleQuote);
    }
    return name;
}

}  // namespace kestrava
