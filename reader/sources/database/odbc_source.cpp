/*
 * Runs one table or select statement through a TODBCReader and passes its rows to the data reader.
 * The optional count and the select share that one TODBCReader, so the count is finished before
 * the select is prepared. Fields are described and named before the first fetch, because rows are
 * fetched straight into the reader's own row. A failed count lets the read go on, while a failed
 * prepare of the select aborts it with an exception.
 */
#include "reader/sources/database/odbc_source.h"

#include "dbclients/odbc/odbc_messages.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/database_messages.h"
#include "reader/sources/database/database_source.h"
#include "reader/sources/database/odbc_reader.h"

namespace kestrava {

namespace {

using K = TDataSourceType;

// The record count of the current table into StatusInfo.Max; a count that
// cannot be had only warns.
void CountRecords(TDataReader& reader, TODBCReader& odbc) {
    bool counted = false;
    std::int64_t count = 0;
    if (odbc.Prepare()) {
        // The row gets one value per result column, and the empty check below keeps row[0] from
        // being touched when there are none.
        TTrValues row(odbc.FieldDescs().size());
        try {
            if (!row.empty() && odbc.ReadRecord(row)) {
                // The leading zero makes an empty value parse as 0, and a number is unchanged by
                // it: "42" becomes "042", which is still 42 in base ten.
                count = ("0" + row[0].StrValue).toLongLong();
            }
            counted = true;
        } catch (const ReaderError& e) {
            reader.WriteToLog(QStringLiteral("Error"), e.Message());
        }
    }
    // Reached after success, a failed prepare and a caught ReaderError alike, so the caller can
    // set its next statement on the same object.
    odbc.Finish();
    if (counted) {
        reader.SetRecordCount(count);
        reader.LogRecordCount(count);
    } else {
        reader.ResetArrays();
        reader.WriteToLog(ReaderMessages::kWarning, dbsrcmsg::kNoRecordCount);
        reader.SetProgressMax(0);
    }
}

void NameFields(TDataReader& reader, const TODBCFieldDescs& descs) {
    for (std::size_t i = 0; i < descs.size(); ++i) {
        NameSourceColumn(reader, int(i), descs[i].FieldName);
    }
    reader.BindSourceFields();
}

}  // namespace

void ReadODBCSource(TDataReader& reader) {
    reader.ResetCounters();
    TODBCReader odbc;
    odbc.SetConnection(reader.Connection());
    odbc.SetOnWriteToLog(reader.onWriteToLog());
    const TReaderConnection& c = reader.Connection();
    QString statement;
    if (reader.CountNumberOfRecords) {
        reader.GetCountStatement(statement);
        odbc.SetStatement(statement);
    }
    if (c.ConnectionType == K::dsDbf) {
        reader.WriteToLog(ReaderMessages::kInformation, odbcmsg::kSourceDirectory + c.Directory);
    }
    if (reader.CountNumberOfRecords) {
        CountRecords(reader, odbc);
    } else {
        reader.SetProgressMax(0);
    }

    reader.GetSelectStatement(statement);
    odbc.SetStatement(statement);
    if (!odbc.Prepare()) {
        odbc.Finish();
        reader.ResetArrays();
        reader.AbortExecution = true;
        throw ReaderError(dbsrcmsg::kNotAbleToRead);
    }

    const TODBCFieldDescs& descs = odbc.FieldDescs();
    reader.SetFieldCount(std::int32_t(descs.size()));
    for (std::size_t i = 0; i < descs.size(); ++i) {
        reader.FieldDescs[i] = descs[i];
        reader.FieldDescs[i].ReleaseValue();
    }
    NameFields(reader, descs);

    reader.SetPosition(0);
    reader.SetFirstRecordInFile();
    while (odbc.ReadRecord(reader.Row())) {
        // Checked after the fetch and before the record step, so a row fetched once an abort is
        // requested is dropped.
        if (reader.AbortExecution) {
            break;
        }
        reader.SetPosition(reader.CurRecNo() + 1);
        reader.ProcessRecord();
        // The limit is a table's: the next table starts from its first record.
        const TReaderConnection& now = reader.Connection();
        // Tested after the record step, so a limit of 1 stops after one row, and a limit of 0 also
        // lets one row through.
        if (!now.ReadAllData && reader.CurRecNo() >= std::int64_t(now.NoOfRecordsToRead)) {
            reader.LogRecordLimit(now.NoOfRecordsToRead);
            break;
        }
    }
    odbc.Finish();
    reader.ProgressReport();
}

namespace {

class ODBCRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadODBCSource(reader); }
};

}  // namespace

void RegisterODBCRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::ODBC, [] { return std::make_unique<ODBCRowReader>(); });
}

}  // namespace kestrava
