/*
 * Keeps one in-memory table per connection in a map whose key is the list of texts from PlaceOf.
 * HistoryOf builds and opens a table on the first request for a key and returns that same table
 * afterwards.
 */
#include "widgets/tools/sql_history.h"

#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

namespace {

QStringList PlaceOf(const TReaderConnection& c) {
    return {QString::number(int(c.ConnectionType)),
            c.Server,
            QString::number(c.Port),
            c.DataBase,
            c.SourceFile,
            c.OdbcDsnName,
            c.BDEDriver,
            c.BDEParameters,
            c.UserName};
}

}  // namespace

TSqlHistories::TSqlHistories() = default;
// Defined here, where TMemTable is complete, since unique_ptr must be able to delete it.
TSqlHistories::~TSqlHistories() = default;

TMemTable* TSqlHistories::HistoryOf(const TReaderConnection& connection) {
    // operator[] inserts a null pointer for a new key, which the test below then fills.
    std::unique_ptr<TMemTable>& history = histories_[PlaceOf(connection)];
    if (!history) {
        history = std::make_unique<TMemTable>();
        history->AddField(TFieldDef(QString::fromLatin1(kExecutedSqlField), TFieldType::ftMemo));
        history->Open();
    }
    return history.get();
}

}  // namespace kestrava::shell
