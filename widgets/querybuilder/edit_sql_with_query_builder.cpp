/*
 * Chooses a dialect and a metadata source from the connection, runs the builder window on them and
 * the given text, and returns the text the user settled on.
 */
#include "widgets/querybuilder/edit_sql_with_query_builder.h"

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"
#include "widgets/querybuilder/syntax_providers.h"
#include "widgets/querybuilder/window/aq_builder.h"
#include "widgets/querybuilder/window/query_metadata.h"
#include "widgets/sqlaccess/sql_access.h"

namespace kestrava::shell {

QString EditSqlWithQueryBuilder(const TReaderConnection& Connection, const QString& SQL) {
    const QString oleDb = GetADOConnectionStringR(Connection, SQLServerDriver(),
                                                  QString::fromLatin1(kSQLServerOleDbProvider));
    const TQueryBuilderProviderChoice choice =
        QueryBuilderProviderFor(Connection.ConnectionType, oleDb);
    std::unique_ptr<TQueryMetadataProvider> provider =
        CreateQueryMetadataProvider(Connection, choice.Metadata);
    // The provider may be null, and the window is then built without one. Connecting has to come
    // before the window takes the provider over, because the move leaves this pointer empty.
    if (provider)
        provider->Connect();

    TfmAQBuilder window(nullptr, choice.Dialect, std::move(provider));
    window.SetQuoteAllIdentifiers(choice.QuoteAllIdentifiers);
    window.SetDataAccess(TSqlAccess::Create(Connection));
    window.SetEditorText(SQL);
    // The builder gets the text read back from the editor, not SQL itself, so both start from the
    // same text.
    window.SetSQL(window.EditorText());
    if (window.exec() != QDialog::Accepted)
        return SQL;
    return window.EditorText();
}

}  // namespace kestrava::shell
