// The texts of the query builder and its parser.
#pragma once

#include <QString>

namespace kestrava::shell::querybuilder_messages {

// An empty `found` selects the end-of-statement wording. Both texts go in through one arg call, so
// a "%2" inside the quoted SQL is not taken for a placeholder.
inline QString ExpectedAt(const QString& what, const QString& found) {
    return found.isEmpty() ? QStringLiteral("%1 expected at the end of the statement").arg(what)
                           : QStringLiteral("%1 expected but \"%2\" found").arg(what, found);
}
inline QString UnterminatedText() {
    return QStringLiteral("Unterminated quoted text");
}
inline QString DerivedTableNeedsAlias() {
    return QStringLiteral("A derived table needs an alias");
}

}  // namespace kestrava::shell::querybuilder_messages
