// TODBCReader runs one SQL statement against an ODBC data source and hands the
// result back one row at a time as texts.
//
// A driver's column size is no limit the database keeps (SQLite stores longer
// texts, PostgreSQL reports a default for text without a length), so a text
// may not fit the buffer bound for it. Such a value is read again whole with
// SQLGetData, in pieces as long as the driver has more; long values (no size)
// are always read so. Block mode (the default) fetches up to 500 rows per
// driver call into one row-wise buffer. It serves results whose columns all
// have a fixed width, and results with texts where the driver reads a value
// again from any row of a block (SQL_GD_BLOCK: a cut text is read again
// after SQLSetPos positions that row); row mode, used for every other
// result, for long values and when bulk fetch is disabled, fetches one row
// per call. Where the driver lets a bound column be read again, numbers,
// times and GUIDs are bound as 8-bit text (a value that is not ASCII is read
// again in UTF-16), and so are all texts from MariaDB's driver, which is
// asked for UTF-8. Each column's text
// form is chosen
// once at Prepare:
//   character, GUID                         the driver's text (wide)
//   NUMERIC, DECIMAL, BIGINT                the driver's text, "." replaced
//                                           by the decimal separator
//   SMALLINT, TINYINT, INTEGER, BIT         decimal
//   FLOAT, REAL, DOUBLE                     FloatToStr (15 digits)
//   DATE                                    "YYYY-MM-DD 00:00:00.000"
//   TIME                                    "HH:NN:SS.ZZZ", or the driver's
//                                           text when that form cannot hold
//                                           it (ODBCTimeText)
//   TIMESTAMP                               "YYYY-MM-DD HH:NN:SS.ZZZ"
//   binary                                  one character per byte
//   other types                             the driver's text
// A null value has ValueIsNull set and an empty text.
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
#include "dbclients/odbc/odbc_driver_manager.h"
#include "dbclients/odbc/odbc_values.h"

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
    // warning included), and with the diagnostics and the column's name when
    // a text that is not long cannot be read. Preconditions: Prepare returned
    // true; Data has at least FieldDescs().size() elements.
    bool ReadRecord(TTrValues& Data);

    // Releases the statement, the buffers, the connection and the environment.
    // Safe after a failed Prepare and when called twice.
    void Finish();

    // One description per result column, in column order; valid after Prepare.
    // Each GetData gives the column's text in the row last delivered by this
    // reader (call it with this reader, after a ReadRecord that returned true,
    // for a column that is not null there); copies of the descriptions keep
    // working.
    const TODBCFieldDescs& FieldDescs() const { return fieldDescs_; }
    // True when rows are fetched in blocks; valid after Prepare.
    bool BlockMode() const { return prepared_ && !hasBlobs_; }
    // The text of a failed, non-fatal statement attribute of the last Prepare.
    const QString& PrepareWarning() const { return prepareWarning_; }

  private:
    struct Column {
        ODBCValueConverter convert = nullptr;  // bound columns
        bool bound = true;                     // row mode: bound, else read with SQLGetData
        bool variable = false;                 // a text or binary value: any length
        bool whole = false;                    // always read whole in pieces (long or unbound)
        bool cut = false;                      // bound, but the current value did not fit
        bool binary = false;                   // bytes rather than text
        bool exactNumber = false;              // "." becomes the decimal separator
        bool time = false;                     // a TIME value (ODBCTimeText)
        bool asciiText = false;                // a number, time or GUID: ASCII as text
        bool narrow = false;                   // a text bound in 8 bits
        bool accessDate = false;               // a date the Access driver may have lost
        QString text;                          // whole or cut: the value of the row last delivered
        std::size_t offset = 0;                // of the data inside a block row
        std::size_t indicator = 0;             // of the SQLLEN indicator inside a block row
    };

    // The getters (TODBCFieldDesc::GetData), chosen once per column.
    static void GetBound(TODBCReader& reader, std::int32_t id, QString& value);
    static void GetWhole(TODBCReader& reader, std::int32_t id, QString& value);
    void ChooseGetter(std::size_t i, SQLSMALLINT sqlType);
    // The text form of a bound variable column's value: the decimal
    // separator, the time form.
    static void ShapeText(const Column& column, QString& value);
    // True when the bound value of column i did not fit its buffer.
    bool IsCut(std::size_t i) const;
    // True when the 8-bit text bound for column i is all ASCII.
    bool IsAscii(std::size_t i) const;
    // The bound value of column i in the current row.
    const std::byte* BoundData(std::size_t i) const;
    // True when the bound value of column i in the current row must be read
    // again whole: cut, or an 8-bit text that is not what its form promises.
    bool NeedsReading(std::size_t i) const;
    // The driver's SQL_GETDATA_EXTENSIONS; none when it cannot tell.
    SQLUINTEGER GetDataExtensions() const;
    // Block mode: column i's indicator in the current row into BufferLength.
    void LoadIndicator(std::size_t i);
    bool OpenQuery(QString& error);
    // What an Access source's driver would misread in the tables read
    // (AccessDriverRefusal), found once for each file and table or statement.
    QString AccessRefusal();
    bool BindRowMode(QString& error);
    // `unsupported`: the driver has no block fetch (its SQLSTATE IM001).
    bool BindBlockMode(QString& error, bool& unsupported);
    void Log(const QString& status, const QString& text);
    // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA; throws on errors.
    SQLRETURN Fetch();
    bool FetchRow(TTrValues& Data);
    bool FetchBlock();
    void DeliverBlockRow(TTrValues& Data);
    // The text of column i of the current row; sets ValueIsNull.
    void Deliver(std::size_t i, TTrValue& value);
    // Reads column i of the current row whole into its text; a null sets its
    // BufferLength to SQL_NULL_DATA.
    void ReadWhole(std::size_t i);

    TReaderConnection connection_;
    QString statement_;
    TWriteToLog onWriteToLog_;
    TLogMessage logMessage_;
    TODBCFieldDescs fieldDescs_;
    std::vector<Column> columns_;
    QString prepareWarning_;
    QString accessChecked_;
    QString accessRefusal_;

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    bool prepared_ = false;
    bool hasBlobs_ = false;
    bool atEnd_ = false;
    bool narrowIsUtf8_ = false;  // the driver's 8-bit texts are UTF-8
    bool mariaDbDriver_ = false;

    std::vector<std::byte> fetchBuffer_;
    const std::byte* currentRow_ = nullptr;  // block mode: the row delivered
    std::size_t recordSize_ = 0;
    SQLULEN blockRows_ = 0;
    SQLULEN numRowsFetched_ = 0;
    SQLULEN currentRecord_ = 0;  // next row of the block to deliver
};

}  // namespace kestrava
