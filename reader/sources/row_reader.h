// How a source kind plugs into the data reader.
//
// ReadData (reader/data_reader.h) walks a source's files, tables or messages
// and asks the kind's row reader to read each of them. Every source kind maps
// to one row reader (TRowReaderId, fixed by RowReaderFor); several kinds may
// share one (the five UniDAC kinds, POP3 and IMAP). A TDataReader creates the
// row reader of a kind the first time it reads that kind and keeps it until it
// is switched off or the data reader is destroyed, so the objects and
// connections a row reader holds are reused by later reads.
//
// Row readers are registered by id in a TRowReaderRegistry. The row readers
// of this module are registered in builtin_row_readers.cpp; modules above the
// reader register theirs at start-up. A kind whose row reader is not
// registered fails its read with an error that names the kind.
//
// Threading: a row reader is used by the thread of its data reader's read.
// The registry is safe from any thread.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/kinds.h"

namespace kestrava {

class TDataReader;

enum class TRowReaderId : std::uint8_t {
    ODBC,  // ODBC and every kind not listed below
    Text,
    Excel,
    Oracle,
    UniDAC,  // MySql, PostgreSQL, Interbase, SqLite, SqlServerCE
    OleDb,
    BDE,
    Mail,  // Email (POP3) and Imap
    HL7,
    HTTP,
    GoogleSpreadsheet,
    SalesForce,
    OData,
    Slemma,
    JDBC,
    Clarion,
    MQ,
    ActiveDirectory,
    XML,
    QVX,
    QVD,
    FileSystem,
    RSS,
    EventLog,
    BrightPearl,
    Dbf,
    Application,
};
inline constexpr int kRowReaderCount = static_cast<int>(TRowReaderId::Application) + 1;

// The row reader that reads `kind`.
TRowReaderId RowReaderFor(TDataSourceType kind);

class TRowReader {
  public:
    virtual ~TRowReader() = default;

    // Runs once per read, before the first file or table: logs on, or lays
    // out a fixed row. For the database kinds that ReadData connects (Oracle,
    // UniDAC, OLE DB, BDE) an exception here is logged as "Could not connect: "
    // + its message and ends the read; for the other kinds it reaches the
    // caller of ReadData.
    virtual void Connect(TDataReader& reader);
    // Reads one unit and hands each record to reader.ProcessRecord(): the file
    // named by reader.Connection().SourceFile for the file kinds, the table
    // named by Connection().Table (or the query when IsTable is false) for
    // the table kinds, the whole source for the others. Tests
    // reader.AbortExecution between records. Exceptions reach the caller of
    // ReadData.
    virtual void Read(TDataReader& reader) = 0;
    // Closes the connections this row reader holds; its objects stay. Runs at
    // the end of a read unless KeepConnectionOpen is set, and before the row
    // reader is destroyed.
    virtual void Disconnect(TDataReader& reader);
    // The proposed number of source fields for the current connection. Asked
    // only for the kinds whose count comes from their row reader (delimited
    // text, Excel, XML, Google spreadsheet, QVX, QVD, Slemma).
    virtual int EstimateFields(TDataReader& reader);
    // The current table (reader.Connection().Table) as the count and select
    // statements of the database sources name it: the text as stored, unless
    // the kind quotes the names its table list gave.
    virtual QString TableInStatement(const TDataReader& reader);
};

using TRowReaderFactory = std::function<std::unique_ptr<TRowReader>()>;

class TRowReaderRegistry {
  public:
    // The process's registry, holding this module's row readers.
    static TRowReaderRegistry& Global();

    // Registers or replaces the factory of `id`.
    void Register(TRowReaderId id, TRowReaderFactory factory);
    bool IsRegistered(TRowReaderId id) const;
    // A new row reader, or nullptr when `id` has none registered. A throwing
    // factory passes its exception on.
    std::unique_ptr<TRowReader> Create(TRowReaderId id) const;

  private:
    mutable std::mutex mutex_;
    std::array<TRowReaderFactory, kRowReaderCount> factories_;
};

// Registers the row readers built into this module.
void RegisterBuiltInRowReaders(TRowReaderRegistry& registry);

}  // namespace kestrava
