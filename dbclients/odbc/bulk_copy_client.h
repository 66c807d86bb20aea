// TBulkCopyClient: the SQL Server bulk-copy calls (bcp_*) that the bulk-copy
// target and the ODBC layer make on a connection opened by ConnectBulkCopy.
// The calls sit behind this interface so the target can run against the
// FreeTDS ODBC driver (FreeTDSBulkCopy), the bcp functions of a client library
// (TLibraryBulkCopy, bulk_copy_library.h) or a test double;
// SqlServerBulkCopy() is the one of the SQL Server client chosen at start.
//
// Results follow the bulk-copy client: Init, Control, Bind and SendRow give
// true on success; Batch and Done give the rows they completed, -1 on
// failure. Diagnostics of a failed call are read from the connection handle.
//
// Threading: one thread per connection at a time; FreeTDSBulkCopy has no
// state of its own.
#pragma once

#include <QByteArray>
#include <QString>

#include "dbclients/odbc/odbc_driver_manager.h"

namespace kestrava {

enum class TBcpOption { KeepNulls, KeepIdentity, Hints };

// The bcp_control option that keeps nulls (client numbering).
inline constexpr int kBcpKeepNulls = 5;

// Bulk-copy column types used by the target (client numbering).
inline constexpr int kBcpSqlImage = 0x22;
inline constexpr int kBcpSqlText = 0x23;
inline constexpr int kBcpSqlCharacter = 0x2F;
inline constexpr int kBcpSqlBinary = 0x2D;
inline constexpr int kBcpSqlNText = 0x63;
inline constexpr int kBcpSqlNVarChar = 0xE7;
inline constexpr int kBcpSqlNChar = 0xEF;
// Length argument of Bind: the length is read from the indicator.
inline constexpr int kBcpVarLenData = -10;

class TBulkCopyClient {
  public:
    virtual ~TBulkCopyClient() = default;

    // Starts a copy into `table` (8-bit text); rows the server refuses are
    // written to `errorFile`.
    virtual bool Init(SQLHDBC dbc, const QByteArray& table, const QByteArray& errorFile) = 0;
    // Sets an option: KeepNulls and KeepIdentity to true, Hints to `hints`.
    virtual bool Control(SQLHDBC dbc, TBcpOption option, const QByteArray& hints = {}) = 0;
    // Binds table column `column` (from 1) to `data`: an indicator of
    // `prefixLength` bytes followed by the value. `data` must stay valid
    // until it is bound again or the copy is done.
    virtual bool Bind(SQLHDBC dbc, const void* data, int prefixLength, int length, int type,
                      int column) = 0;
    virtual bool SendRow(SQLHDBC dbc) = 0;
    virtual int Batch(SQLHDBC dbc) = 0;
    virtual int Done(SQLHDBC dbc) = 0;
    // Ends a copy that sent no row without completing it on the server and
    // gives back what Init took. Precondition: Init succeeded.
    virtual void Abandon(SQLHDBC dbc) = 0;
};

// The bulk-copy calls of the FreeTDS ODBC driver (connection attributes of
// its own). Requires LoadODBC.
TBulkCopyClient& FreeTDSBulkCopy();

}  // namespace kestrava
