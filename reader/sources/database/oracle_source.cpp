/*
 * Reads a table or select statement from Oracle through a session kept by the row reader between
 * Connect and Disconnect. A read optionally counts the records, describes the select to set up the
 * columns, then opens it and copies each fetched row into the data reader's row for the record
 * step. The count and the select use the same cursor member one after the other. Only a failing
 * count is caught here; errors from the select or a fetch go on to the caller.
 */
#include "reader/sources/database/oracle_source.h"

#include "dbclients/oracle/oracle_session.h"
#include "reader/data_reader.h"
#include "reader/sources/database/database_source.h"

namespace kestrava {

namespace {

class OracleRowReader : public TRowReader {
  public:
    void Connect(TDataReader& reader) override {
        const TReaderConnection& c = reader.Connection();
        TOracleSession& s = Session();
        // A session left open by an earlier Connect is logged off first, so the object can be
        // connected again with other credentials.
        if (s.Connected()) {
            s.LogOff();
        }
        s.LogOn(c.OraConnectAs, c.UserName, c.Password, c.Server);
    }

    void Read(TDataReader& reader) override { ReadOracleSource(reader); }

    void Disconnect(TDataReader&) override {
        // Looks at the member directly instead of calling Session(), which would create a session
        // just to close it. Calling this before any Connect, or twice, does nothing.
        if (FSession && FSession->Connected()) {
            FSession->LogOff();
        }
    }

  private:
    // Creates the session on first use and returns the same one afterwards.
    TOracleSession& Session() {
        if (!FSession) {
            FSession = NewOracleSession();
        }
        return *FSession;
    }

    void ReadOracleSource(TDataReader& reader) {
        TOracleSession& s = Session();
        reader.ResetCounters();
        if (reader.CountNumberOfRecords) {
            QString count;
            reader.GetCountStatement(count);
            Count(reader, s, count);
        } else {
            reader.SetProgressMax(0);
        }

        QString select;
        reader.GetSelectStatement(select);
        // A failing select or fetch reaches the caller of ReadData as it is.
        const std::vector<TOracleColumn> columns = s.Describe(select);
        // Runs before the first fetch, because the loop below writes into row[i] for every
        // described column.
        SetUpColumns(reader, columns);
        FQuery = s.Open(select);
        const int n = int(columns.size());
        reader.SetFirstRecordInFile();
        while (FQuery->Next()) {
            TTrValues& row = reader.Row();
            for (int i = 0; i < n; ++i) {
                row[i].ValueIsNull = FQuery->IsNull(i);
                // Text is asked for only when the value is not null, and a null leaves an empty
                // string, so text from the previous row can't linger in the reused row.
                row[i].StrValue = row[i].ValueIsNull ? QString() : FQuery->Text(i);
            }
            reader.ProcessRecord();
            reader.SetPosition(reader.CurRecNo());
            // Tested after the record step, so the row during which an abort is requested is still
            // processed and counted.
            if (reader.AbortExecution) {
                break;
            }
            const TReaderConnection& now = reader.Connection();
            // The limit too is compared after the record step: a limit of 2 ends after the second
            // row, and a limit of 0 still passes one.
            if (!now.ReadAllData && reader.CurRecNo() >= std::int64_t(now.NoOfRecordsToRead)) {
                reader.LogRecordLimit(now.NoOfRecordsToRead);
                break;
            }
        }
    }

    // The record count into StatusInfo.Max; a count that fails only warns.
    void Count(TDataReader& reader, TOracleSession& s, const QString& sql) {
        std::int64_t count = 0;
        try {
            FQuery = s.Open(sql);
            if (FQuery->Next() && !FQuery->Columns().empty() && !FQuery->IsNull(0)) {
                count = FQuery->Text(0).toLongLong();
            }
        } catch (const TOracleError& e) {
            WarnNoRecordCount(reader, sql, e.Message());
            return;
        }
        SetSourceRecordCount(reader, count);
    }

    static void SetUpColumns(TDataReader& reader, const std::vector<TOracleColumn>& columns) {
        reader.SetFieldCount(std::int32_t(columns.size()));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const TOracleColumn& column = columns[i];
            NameSourceColumn(reader, int(i), column.Name);
            TODBCFieldDesc& desc = reader.FieldDescs[i];
            desc.FieldNo = std::int32_t(i + 1);
            // Taken from the row and not from column.Name, so the description carries the name
            // that NameSourceColumn assigned. That call must therefore come first.
            desc.FieldName = reader.Row()[i].FieldName;
            desc.DataType = OracleTypeName(column.TypeCode, column.National);
            desc.Length = column.Size;
            desc.Precision = column.Precision;
            // Zero and negative scales are both stored as 0, so a scale of -2 becomes 0 while 2
            // stays 2.
            desc.Scale = column.Scale >= 1 ? column.Scale : 0;
            desc.Mandatory = !column.Nullable;
        }
        reader.BindSourceFields();
    }

    // Declared before the cursor so that it is destroyed after it, as members are destroyed in
    // reverse order.
    std::unique_ptr<TOracleSession> FSession;
    // Keeps its last result until the next statement.
    std::unique_ptr<TOracleCursor> FQuery;
};

}  // namespace

// Maps a column's type code to the name shown in its field description. National matters only for
// code 112, which gives NCLOB or CLOB. Codes 5, 96 and 97 share the name CHAR, and an unlisted
// code gives an empty string, not an error.
QString OracleTypeName(int Code, bool National) {
    switch (Code) {
        case 1:
            return QStringLiteral("VARCHAR2");
        case 2:
            return QStringLiteral("NUMBER");
        case 3:
            return QStringLiteral("INTEGER");
        case 4:
            return QStringLiteral("FLOAT");
        case 5:
            return QStringLiteral("CHAR");
        case 8:
            return QStringLiteral("LONG");
        case 9:
            return QStringLiteral("VARCHAR");
        case 11:
            return QStringLiteral("ROWID");
        case 12:
            return QStringLiteral("DATE");
        case 23:
            return QStringLiteral("RAW");
        case 24:
            return QStringLiteral("LONGRAW");
        case 96:
            return QStringLiteral("CHAR");
        case 97:
            return QStringLiteral("CHAR");
        case 100:
            return QStringLiteral("BINARY FLOAT");
        case 101:
            return QStringLiteral("BINARY DOUBLE");
        case 104:
            return QStringLiteral("ROWIDDESC");
        case 106:
            return QStringLiteral("MLSLABEL");
        case 108:
            return QStringLiteral("OBJECT");
        case 110:
            return QStringLiteral("REFERENCE");
        case 112:
            return National ? QStringLiteral("NCLOB") : QStringLiteral("CLOB");
        case 113:
            return QStringLiteral("BLOB");
        case 114:
            return QStringLiteral("BFILE");
        case 116:
            return QStringLiteral("CURSOR");
        case 187:
            return QStringLiteral("TIMESTAMP");
        case 188:
            return QStringLiteral("TIMESTAMP TZ");
        case 189:
            return QStringLiteral("INTERVAL YM");
        case 190:
            return QStringLiteral("INTERVAL DS");
        case 232:
            return QStringLiteral("TIMESTAMP LTZ");
        case 252:
            return QStringLiteral("BOOLEAN");
        default:
            return {};
    }
}

void RegisterOracleRowReader(TRowReaderRegistry& registry) {
    // The factory builds a new object on each call, so every row reader has its own session and
    // cursor.
    registry.Register(TRowReaderId::Oracle, [] { return std::make_unique<OracleRowReader>(); });
}

}  // namespace kestrava
