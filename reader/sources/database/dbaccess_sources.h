// The OLE DB source (dsOleDb: the connection's Server is the whole OLE DB
// connection string) and the BDE source (dsBDE: BDEDriver and
// BDEParameters), read through the data-access stand-ins of
// dbclients/dbaccess. ReadData connects them before the first table (a
// failure is logged as "Could not connect: " + the message); both stay
// connected between the tables of a read and keep their connection
// components for later reads of the same data reader.
//
// OLE DB: the data set starts with the connection's default command
// time-out; a count sets it to TimeOut, and the select statement runs with
// what it then holds. StatusInfo.Position counts one ahead of the records
// read. BDE: each reader's database gets a process-unique name, "Reader" +
// GetNewBDEDatabaseName() (ReaderBDE1, ReaderBDE2, ...).
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <memory>

#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/dbaccess/bde_database.h"
#include "platform/db/session.h"
#include "reader/sources/database/data_set_source.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class TOleDbRowReader : public TRowReader {
  public:
    TOleDbRowReader();
    // Closes the connection, takes Server as its connection string and
    // opens it. Throws db::Error.
    void Connect(TDataReader& reader) override;
    void Read(TDataReader& reader) override { ReadOleDbSource(reader); }
    void Disconnect(TDataReader& reader) override;
    // The current table or select statement; requires Connect.
    void ReadOleDbSource(TDataReader& reader);
    // The data set's command time-out in seconds, as the last count left
    // it (the connection's default before any).
    int CommandTimeout() const { return read_.commandTimeout; }

  private:
    dbaccess::AdoConnection connection_;
    TDataSetRead read_;
    std::unique_ptr<db::Cursor> dataSet_;
};

class TBDERowReader : public TRowReader {
  public:
    TBDERowReader();
    // Closes the database, gives it BDEDriver and the entries of
    // BDEParameters and opens it. Throws db::Error.
    void Connect(TDataReader& reader) override;
    void Read(TDataReader& reader) override { ReadBDESource(reader); }
    void Disconnect(TDataReader& reader) override;
    // The current table or select statement; requires Connect.
    void ReadBDESource(TDataReader& reader);
    // The query's current row into the reader's row, then the record step.
    // Requires a current row of ReadBDESource's query.
    void ReadBDERecord(TDataReader& reader);

    const QString& DatabaseName() const { return database_.databaseName(); }

  private:
    dbaccess::BdeDatabase database_;
    std::unique_ptr<db::Cursor> query_;
};

// Registers the two sources under TRowReaderId::OleDb and TRowReaderId::BDE.
void RegisterDataAccessRowReaders(TRowReaderRegistry& registry);

}  // namespace kestrava
