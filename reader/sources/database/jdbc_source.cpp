/*
 * Reads one table or select statement through a JDBC bridge and passes its rows to the data
 * reader. Read makes a fresh bridge, runs the count statement on it when asked, prepares the
 * select, sizes the reader's arrays from the column metadata and then fills the reader's single
 * row buffer again and again, handing it on through ProcessTableRecord. The count has to come
 * before the select, because both share the one bridge and the metadata and rows must be the
 * select's.
 */
#include "reader/sources/database/jdbc_source.h"

#include <memory>

#include "core/tools/text_tools.h"
#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/database_messages.h"
#include "reader/sources/database/database_source.h"
#include "services/jdbc/jdbc_api.h"

namespace kestrava {

namespace {

using jdbc::TJDBCApi;

// Entries per column in the bridge's metadata.
constexpr int kMetaEntries = 8;

class JDBCRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadJDBCSource(reader); }

  private:
    // The bridge of the previous table goes; each table gets its own.
    void ResetJDBC() {
        FJDBC.reset();
        FJDBC = std::make_unique<TJDBCApi>();
    }

    void ReadJDBCSource(TDataReader& reader) {
        ResetJDBC();
        reader.ResetCounters();
        const TReaderConnection& c = reader.Connection();
        FJDBC->Url = c.Server;
        FJDBC->userName = c.UserName;
        FJDBC->Password = c.Password;

        if (reader.CountNumberOfRecords) {
            Count(reader);
        } else {
            reader.SetProgressMax(0);
        }

        QString select;
        reader.GetSelectStatement(select);
        // The bridge is a member and would outlive the throw, so it is freed first.
        if (!FJDBC->prepareSql(select)) {
            FJDBC.reset();
            throw ReaderError(dbsrcmsg::kNotAbleToRead);
        }
        const int n = SetUpColumns(reader);

        reader.SetFirstRecordInFile();
        while (FJDBC->fetchData()) {
            const StringArray values = FJDBC->getData();
            TTrValues& row = reader.Row();
            for (int i = 0; i < n; ++i) {
                // isNull rather than isEmpty decides, which keeps an empty text apart from SQL
                // NULL.
                const QString value = i < values.size() ? values[i] : QString();
                row[i].ValueIsNull = value.isNull();
                row[i].StrValue = value;
            }
            // A true result ends the read before the rows run out; finishFetch then closes a
            // result that was only partly read.
            if (ProcessTableRecord(reader)) {
                break;
            }
        }
        FJDBC->finishFetch();
        FJDBC.reset();
    }

    // The record count into StatusInfo.Max; a count that fails or gives no
    // row only warns. GetCountStatement has written the source line.
    void Count(TDataReader& reader) {
        QString count;
        reader.GetCountStatement(count);
        bool counted = false;
        std::int64_t records = 0;
        if (FJDBC->prepareSql(count)) {
            if (FJDBC->fetchData()) {
                const StringArray values = FJDBC->getData();
                // Counts may pass 2^31.
                records = rtl::StrToInt64(values.value(0));
                counted = true;
            }
            // Ends the count's result before the caller prepares the select on the same bridge.
            FJDBC->finishFetch();
        }
        if (counted) {
            reader.SetRecordCount(records);
            reader.LogRecordCount(records);
        } else {
            reader.WriteToLog(ReaderMessages::kWarning, dbsrcmsg::kNoRecordCount + count);
            // Clears the maximum that an earlier table's count may have left.
            reader.SetProgressMax(0);
        }
    }

    // Sizes the reader's arrays to the query's columns and describes them;
    // returns the column count.
    int SetUpColumns(TDataReader& reader) {
        const StringArray meta = FJDBC->getFieldMetaData();
        const int n = FJDBC->getFieldCount();
        // Must come before the loop, which indexes Row(), SourceFields() and FieldDescs by column.
        reader.SetFieldCount(std::int32_t(n));
        TFieldMaps& fields = reader.SourceFields();
        for (int i = 0; i < n; ++i) {
            // The metadata is one flat list: for the second column (i = 1) entry(1), the type, is
            // element 8 * 1 + 1 = 9.
            const auto entry = [&](int k) { return meta.value(kMetaEntries * i + k); };
            const QString name = AddBrackets(entry(0)).toUpper();
            TTrValue& value = reader.Row()[i];
            value.FieldID = std::int32_t(i + 1);
            value.FieldName = name;
            value.ValueIsNull = false;
            fields[i].FieldName = name;
            TODBCFieldDesc& desc = reader.FieldDescs[i];
            desc.FieldName = name;
            desc.FieldNo = std::int32_t(i + 1);
            desc.DataType = entry(1);
            desc.Length = rtl::StrToInt(entry(2));
            desc.Precision = rtl::StrToInt(entry(3));
            desc.Scale = rtl::StrToInt(entry(4));
            // Just the text "0" makes a column mandatory; any other entry leaves it optional.
            desc.Mandatory = entry(6) == u"0";
        }
        reader.BindSourceFields();
        return n;
    }

    // Made by ResetJDBC; freed after the last row or when the select cannot be prepared.
    std::unique_ptr<TJDBCApi> FJDBC;
};

}  // namespace

void RegisterJDBCRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::JDBC, [] { return std::make_unique<JDBCRowReader>(); });
}

}  // namespace kestrava
