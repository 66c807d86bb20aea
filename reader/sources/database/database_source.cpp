/*
 * Builds the count and select statements of a TDataReader from its connection and handles what
 * follows from running them. The count comes before the select, and the two share the
 * CountNumberOfRecords flag to decide which of them logs the source line. A failed count only
 * warns and lets the read go on, while a failed select ends it with a ReaderError. The column
 * naming and the record step work on the reader's current row and source fields.
 */
#include "reader/sources/database/database_source.h"

#include "core/tools/text_tools.h"
#include "dbclients/dbaccess/masked_text.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/database_messages.h"

namespace kestrava {

namespace {

using K = TDataSourceType;

// The server (server kinds), the folder (dBase) or the file (the other kinds).
QString SourceLocation(const TReaderConnection& c) {
    QString location;
    switch (c.ConnectionType) {
        case K::dsODBC:
        case K::dsSqlServer:
        case K::dsOracle:
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsJDBC:
            location = c.Server;
            break;
        case K::dsOleDb:
            // The whole connection string, login included.
            location = dbaccess::MaskPasswords(c.Server);
            break;
        case K::dsDbf:
            location = c.Directory;
            break;
        default:
            location = c.SourceFile;
            break;
    }
    return location;
}

// The progress label: the location, ":" and Table or SelectStatement.
QString SourceLabel(const TReaderConnection& c) {
    return SourceLocation(c) + ":" + (c.IsTable ? c.Table : c.SelectStatement);
}

// A name as listed or as written in a statement, without its quotes.
QString Unquoted(QString name) {
    name.remove(u'"');
    name.remove(u'`');
    name.remove(u'[');
    name.remove(u']');
    return name;
}

// Whether `table` names one of `tables`, with or without its schema.
bool Lists(const QStringList& tables, const QString& table) {
    const QString wanted = Unquoted(table);
    for (const QString& listed : tables) {
        const QString name = Unquoted(listed);
        // A listed [dbo].[Orders] becomes dbo.Orders, and its part after the last dot matches a
        // wanted ORDERS, as case is ignored.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            name.section(u'.', -1).compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Lets the row reader in use for this connection type write the table name its own way. When
// FRowReaders holds none for that type, the name goes into the statement as the connection gives
// it.
QString TDataReader::TableInStatement() const {
    const TRowReaderId id = RowReaderFor(FConnection.ConnectionType);
    for (const auto& [existing, rowReader] : FRowReaders) {
        if (existing == id) {
            return rowReader->TableInStatement(*this);
        }
    }
    return FConnection.Table;
}

void TDataReader::GetCountStatement(QString& Statement) {
    // The Access driver (mdbtools) knows no column alias; the count is read
    // from the first column either way.
    const QString count = FConnection.ConnectionType == TDataSourceType::dsAccess
                              ? QStringLiteral("select count(*) from ")
                              : QStringLiteral("select count(*) as rec_count from ");
    // A select statement is counted as a derived table: "select id from t" becomes "select
    // count(*) as rec_count from  (select id from t) a". The alias a is needed because databases
    // such as MySQL reject a derived table without one.
    Statement = FConnection.IsTable
                    ? count + TableInStatement()
                    : count + " (" + FConnection.SelectStatement + ") a";
    LogSourceStatement();
}

void TDataReader::GetSelectStatement(QString& Statement) {
    Statement =
        FConnection.IsTable ? "select * from " + TableInStatement() : FConnection.SelectStatement;
    FStatusInfo.Source = SourceLabel(FConnection);
    // With a count asked for, GetCountStatement has already logged the source line, and logging
    // here too would give it twice for one table.
    if (!CountNumberOfRecords) {
        LogSourceStatement();
    }
}

void TDataReader::LogSourceStatement() {
    WriteToLog(QStringLiteral("Information"),
               FConnection.IsTable ? dbsrcmsg::kSourceTable + FConnection.Table
                                   : dbsrcmsg::kSourceSelect + FConnection.SelectStatement);
}

void NameSourceColumn(TDataReader& reader, int i, const QString& name) {
    TFieldMaps& fields = reader.SourceFields();
    // With KeepFieldNames, equal column names stay equal. Otherwise "id" becomes "[ID]" and is
    // compared with the names already stored in the source fields, so columns have to be named in
    // ascending order.
    const QString named =
        reader.KeepFieldNames ? name : GetUniqueFieldName(fields, i, AddBrackets(name.toUpper()));
    reader.Row()[i].FieldID = std::int32_t(i);
    reader.Row()[i].FieldName = named;
    fields[i].FieldName = named;
}

void CountSourceRecords(TDataReader& reader, const QString& sql,
                        const std::function<std::unique_ptr<db::Cursor>()>& open) {
    std::int64_t count = 0;
    try {
        std::unique_ptr<db::Cursor> cursor = open();
        // A result with no row, no column or a NULL leaves the count at 0 and is still reported as
        // a count, not as a failure. Text that is not a number also gives 0, as toLongLong does
        // not throw.
        if (cursor->next() && !cursor->columns().empty() && !cursor->isNull(0)) {
            count = cursor->text(0).toLongLong();
        }
    } catch (const db::Error& e) {
        // Only db::Error is turned into a warning; other exceptions pass through to the caller.
        WarnNoRecordCount(reader, sql, e.message());
        return;
    }
    SetSourceRecordCount(reader, count);
}

void SetSourceRecordCount(TDataReader& reader, std::int64_t count) {
    reader.SetRecordCount(count);
    reader.LogRecordCount(count);
}

void WarnNoRecordCount(TDataReader& reader, const QString& sql, const QString& message) {
    reader.WriteToLog(QStringLiteral("Warning"), dbsrcmsg::kNoRecordCount + sql);
    reader.WriteToLog(QStringLiteral("Error"), message);
    reader.SetProgressMax(0);
}

void FailSourceSelect(TDataReader& reader, const QString& select, const QString& message) {
    reader.WriteToLog(QStringLiteral("Warning"), select);
    reader.WriteToLog(QStringLiteral("Error"), message);
    // A table the source does not have: say so, with the tables it has.
    const TReaderConnection& c = reader.Connection();
    if (c.IsTable) {
        const QStringList tables = reader.ListSourceTables();
        // An empty list proves nothing about the table, so the extra line is logged only when
        // there are names to compare with.
        if (!tables.isEmpty() && !Lists(tables, c.Table)) {
            reader.WriteToLog(QStringLiteral("Error"),
                              ReaderMessages::NotInSource(
                                  ReaderMessages::kTable, c.Table,
                                  SourceLocation(c).isEmpty() ? c.DataBase : SourceLocation(c),
                                  tables));
        }
    }
    reader.ResetArrays();
    // Set before the throw, so code that catches the error still finds the read marked as ended.
    reader.AbortExecution = true;
    throw ReaderError(dbsrcmsg::kNotAbleToRead);
}

// The row is handed on before the limit is tested, so with a limit of 100 the result is false for
// rows 1 to 99 and true at row 100, which is itself delivered.
bool ProcessTableRecord(TDataReader& reader) {
    reader.ProcessRecord();
    reader.SetPosition(reader.CurRecNo());
    if (reader.AbortExecution) {
        return true;
    }
    const TReaderConnection& now = reader.Connection();
    if (!now.ReadAllData && reader.CurRecNo() >= std::int64_t(now.NoOfRecordsToRead)) {
        reader.LogRecordLimit(now.NoOfRecordsToRead);
        return true;
    }
    return false;
}

}  // namespace kestrava
