// TSQLImporterDM: the target module of SQL Server. Plain inserts into a table
// (ttADD, no user-defined SQL, no directly mapped blob, no SQL-function
// field) go through the bulk-copy client: every column is bound once to a
// block of the module (an 8-byte length indicator, then the value as text)
// and each row only rewrites the blocks. Every other job runs the prepared
// statements of TODBCImporterDM on the same connection.
//
// In bulk-copy mode there is no transaction: the rows of completed batches
// stay in the table, and at the finish every row sent, also when the job was
// stopped. Rows the server refuses are written by the client into ErrorLog,
// which the driver merges into the log (ErrorLogInUse).
//
// Threading: as TImporterDM.
#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

#include "dbclients/odbc/bulk_copy_client.h"
#include "engine/targets/odbc/odbc_importer_dm.h"

namespace kestrava {

class TSQLImporterDM : public TODBCImporterDM {
  public:
    // Opens the load's connection; ConnectBulkCopy in production.
    using TConnector = std::function<bool(const TWriterConnection&, SQLHENV&, SQLHDBC&, QString&)>;

    TSQLImporterDM();
    // For tests: `client` and `connector` replace the client of the SQL Server
    // client chosen at start and the SQL Server connection. `client` must
    // outlive the module.
    TSQLImporterDM(TBulkCopyClient& client, TConnector connector);
    ~TSQLImporterDM() override;

    // In bulk-copy mode the descriptions read again are not needed: the start
    // does not fail when they cannot be read.
    void SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) override;
    // Validates `F` and, in bulk-copy mode, writes its value into its block:
    // null for a null value, an empty text or an all-zero date.
    bool AssignFieldValue(TZUBFieldDef& F) override;
    bool StartLoad(const TLoadOptions& Options, QString& Error) override;
    // Bulk-copy mode: sends the row, and completes a batch every BatchSize
    // rows when BatchSize is above 0.
    bool LoadData() override;
    // Never in bulk-copy mode, which has no transaction.
    bool KeepsJobInTransaction() const override;
    bool FinishLoad(QString& Error) override;

    // True when the current connection and field list allow bulk copy.
    // Requires SetFieldsList.
    bool BulkCopyMode() const;
    // Rows handed to the bulk copy in this load.
    std::int64_t LoadedRecords() const { return FLoadedRecords; }

  protected:
    bool Connect(SQLHENV& Env, SQLHDBC& Dbc, QString& Error) override;
    // What the type names tell: SQL Server counts lengths in UTF-16 units.
    TColumnCapacity CapacityOf(const TZUBFieldDef& F) const override {
        return DescribedCapacity(F);
    }
    // The connection's Database, the schema and the name of `Name`, each in
    // double quotes; a procedure number (";2") stays after the closing quote.
    QString ProcedureCallName(const QString& Name) const override;

  private:
    bool StartBulkCopy(const TLoadOptions& Options, QString& Error);
    bool FinishBulkCopy(QString& Error);
    // Ends the copy the start began, if any: done when a row was sent,
    // abandoned otherwise, so the client's library use is given back.
    bool EndCopy(QString& Error);
    // Binds `F`'s block with the client; logs a failure (`Value` names the
    // row's value, empty at the start).
    bool BindBlock(const TZUBFieldDef& F, const QString& Value);
    // Writes `Bytes` (null when `Null`) into `F`'s block, growing and
    // re-binding it when the value does not fit.
    bool WriteBlock(const TZUBFieldDef& F, const QByteArray& Bytes, bool Null);
    QString Diagnostics() const;

    TBulkCopyClient& FClient;
    TConnector FConnector;
    bool FBulk = false;
    bool FStarted = false;
    // Init succeeded and the copy is not ended yet.
    bool FCopying = false;
    std::int64_t FLoadedRecords = 0;
    // One block per field of the list, by ArrayID.
    std::vector<std::vector<unsigned char>> FBindBuffer;
};

}  // namespace kestrava
