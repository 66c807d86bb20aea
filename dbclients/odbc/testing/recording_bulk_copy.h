// A bulk-copy client that records its calls as text lines and answers as it
// is told, for tests of the bulk-copy calls and the bulk-copy target.
//
// Lines: "init <table> <error file>", "control keepnulls",
// "control keepidentity", "control hints <text>", "bind <column> <type hex>
// <prefix length> <length>", "sendrow", "batch", "done", "abandon". A bind also keeps
// the bound address per column, so a test can read the value a row sends
// (SentRows holds the values of every sendrow, "<null>" for a null).
#pragma once

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "dbclients/odbc/bulk_copy_client.h"

namespace kestrava::testing {

class RecordingBulkCopy final : public TBulkCopyClient {
  public:
    bool Init(SQLHDBC dbc, const QByteArray& table, const QByteArray& errorFile) override;
    bool Control(SQLHDBC dbc, TBcpOption option, const QByteArray& hints) override;
    bool Bind(SQLHDBC dbc, const void* data, int prefixLength, int length, int type,
              int column) override;
    bool SendRow(SQLHDBC dbc) override;
    int Batch(SQLHDBC dbc) override;
    int Done(SQLHDBC dbc) override;
    void Abandon(SQLHDBC dbc) override;

    // Calls by their first word ("init", "control", "bind", "sendrow",
    // "batch", "done") that fail; SendRow fails only for the row numbers
    // (from 1) in FailRows.
    QSet<QString> Failing;
    QSet<int> FailRows;
    // When not empty, Init throws ODBCLoadError with this text after
    // recording the call, as the library client does when its library cannot
    // be loaded.
    std::string LoadError;

    QStringList Calls;
    // Per sent row, each bound column's value (UTF-8 or Latin-1 as bound).
    std::vector<QStringList> SentRows;

  private:
    struct Binding {
        const unsigned char* data;
        int prefixLength;
        int type;
    };
    std::map<int, Binding> bindings_;
    int sinceBatch_ = 0;
};

}  // namespace kestrava::testing
