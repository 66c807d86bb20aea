// TSqlHistories: the statements the SQL workbench ran, one history per
// connection, for as long as the tools module lives (not stored). A host
// binds the history of its connection to its frame, so a workbench opened
// again on the same connection finds its statements and one on another
// connection does not.
//
// Two connection records share a history when they reach the same place as
// the same user: the same kind, server, port, database, file, data source
// name, BDE driver and parameters, and user name. Passwords play no part.
//
// Threading: main thread only.
#pragma once

#include <QStringList>
#include <map>
#include <memory>

#include "core/reader_connection.h"

namespace kestrava::shell {

class TMemTable;

// The field of a history table that holds the statements.
inline constexpr char kExecutedSqlField[] = "EXECUTED_SQL";

class TSqlHistories {
  public:
    TSqlHistories();
    ~TSqlHistories();

    // The open history of `connection` (one text field EXECUTED_SQL), empty
    // when first asked for. It lives as long as this object.
    TMemTable* HistoryOf(const TReaderConnection& connection);

  private:
    std::map<QStringList, std::unique_ptr<TMemTable>> histories_;
};

}  // namespace kestrava::shell
