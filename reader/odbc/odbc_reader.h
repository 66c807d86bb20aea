// TODBCReader runs one SQL statement against an ODBC data source and hands the
// result back one row at a time as texts.
//
// Block mode (the default) fetches up to 500 rows per driver call into one
// row-wise buffer; row mode, used when a column is long (read in pieces) or
// bulk fetch is disabled, fetches one row per call. Each column's text form is
// chosen once at Prepare:
//   character, GUID, NUMERIC, DECIMAL, BIGINT  the driver's text (wide), with
//                                              "." of exact numbers replaced
//                                              by the decimal separator
//   SMALLINT, TINYINT, INTEGER, BIT            decimal
//   FLOAT, REAL, DOUBLE                        FloatToStr (15 digits)
//   DATE                                       "YYYY-MM-DD 00:00:00.000"
//   TIME                                       "HH:NN:SS.000"
//   TIMESTAMP                                  "YYYY-MM-DD HH:NN:SS.ZZZ"
//   long character and other types             the driver's text, in pieces
//   long binary                                the bytes as 8-bit text
// A null value, long or not, has ValueIsNull set and an empty text.
//
// Threading: one instance is used by one thread.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "core/events.h"
#include "core/log_message.h"
#include "core/odbc_field_desc.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "reader/odbc/odbc_driver_manager.h"
#include "reader/odbc/odbc_values.h"

namespace kestrava {

class TODBCReader {
  public:
    static constexpr SQLULEN kBlockRows = 500;

    TODBCReader() = default;
    ~TODBCReader();
    TODBCReader(const TODBCReader&) = delete;
    TODBCReader& operator=(const TODBCReader&) = delete;

    // Source settings: the kind chooses the connection (dsODBC: Server as data
    // source name or DRIVER= text with UserName and Password; other kinds: the
    // ODBC connection string of the record), DisableBulkFetch the mode, TimeOut
    // (seconds, 0 = none) the query time-out, Description the log entries'
    // object name.
    void SetConnection(const TReaderConnection& connection) { connection_ = connection; }
    const TReaderConnection& Connection() const { return connection_; }
    void SetStatement(const QString& statement) { statement_ = statement; }
    const QString& Statement() const { return statement_; }
    void SetOnWriteToLog(TWriteToLog log) { onWriteToLog_ = std::move(log); }

    // Connects, runs the statement, describes the columns and chooses the mode.
    // On failure logs one "Error" entry with the call layer's error text and
    // returns false; call Finish then. In block mode logs "Using Bulk Fetch".
    // Precondition: not prepared (a new instance, or after Finish).
    bool Prepare();

    // Delivers the next row: for every column i sets Data[i].ValueIsNull and
    // Data[i].StrValue and nothing else. False at the end of the result (and
    // on every call after it). Throws ReaderError with the statement's
    // diagnostics when a fetch returns anything but success or no data (a
    // warning such as a truncation included). Preconditions: Prepare returned
    // true; Data has at least FieldDescs().size() elements.
    bool ReadRecord(TTrValues& Data);

    // Releases the statement, the buffers, the connection and the environment.
    // Safe after a failed Prepare and when called twice.
    void Finish();

    // One description per result column, in column order; valid after Prepare.
    // Each GetData gives the column's text in the row last delivered by this
    // reader (call it with this reader, after a ReadRecord that returned true,
    // for a column that is not null there); copies of the descriptions keep
    // working. A long column's getter reads the value from the driver, which
    // hands it out once per row.
    const TODBCFieldDescs& FieldDescs() const { return fieldDescs_; }
    // True when rows are fetched in blocks; valid after Prepare.
    bool BlockMode() const { return prepared_ && !hasBlobs_; }
    // The text of a failed, non-fatal statement attribute of the last Prepare.
    const QString& PrepareWarning() const { return prepareWarning_; }

  private:
    struct Column {
        ODBCValueConverter convert = nullptr;  // bound columns
        bool bound = true;                     // row mode: bound, else read with SQLGetData
        std::size_t offset = 0;                // of the data inside a block row
        std::size_t indicator = 0;             // of the SQLLEN indicator inside a block row
    };

    // The getters (TODBCFieldDesc::GetData), chosen once per column.
    static void GetBound(TODBCReader& reader, std::int32_t id, QString& value);
    static void GetExactNumber(TODBCReader& reader, std::int32_t id, QString& value);
    static void GetLongText(TODBCReader& reader, std::int32_t id, QString& value);
    static void GetLongBinary(TODBCReader& reader, std::int32_t id, QString& value);
    void ChooseGetter(std::size_t i, SQLSMALLINT sqlType);
    bool OpenQuery(QString& error);
    bool BindRowMode(QString& error);
    bool BindBlockMode(QString& error);
    void Log(const QString& status, const QString& text);
    bool Fetch();
    bool FetchRow(TTrValues& Data);
    bool FetchBlock();
    void DeliverBlockRow(TTrValues& Data);
    // The text of column i of the current row; sets ValueIsNull.
    void Deliver(std::size_t i, TTrValue& value);
    // Reads long column i in pieces; a null sets its BufferLength to
    // SQL_NULL_DATA.
    void ReadLong(std::size_t i, bool binary, QString& value);

    TReaderConnection connection_;
    QString statement_;
    TWriteToLog onWriteToLog_;
    TLogMessage logMessage_;
    TODBCFieldDescs fieldDescs_;
    std::vector<Column> columns_;
    QString prepareWarning_;

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool prepared_ = false;
    bool hasBlobs_ = false;
    bool atEnd_ = false;

    std::vector<std::byte> fetchBuffer_;
    const std::byte* currentRow_ = nullptr;  // block mode: the row delivered
    std::size_t recordSize_ = 0;
    SQLULEN blockRows_ = 0;
    SQLULEN numRowsFetched_ = 0;
    SQLULEN currentRecord_ = 0;  // next row of the block to deliver
};

}  // namespace kestrava
