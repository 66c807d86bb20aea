#include "reader/sources/database/unidac_source.h"

#include <QStringList>

#include "core/tools/field_types.h"
#include "core/tools/sql_names.h"
#include "core/uni_connection.h"
#include "platform/db/session.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/database_messages.h"
#include "reader/sources/database/database_source.h"

namespace kestrava {

namespace {

using K = TDataSourceType;

// A catalogue name is "schema.table" or "table", each part as stored or
// quoted whole by the lister; every part is quoted again, so a stored name
// that merely starts with a quote stays one name.
QString QuoteCatalogueName(const db::Session& session, const QString& name) {
    QStringList parts;
    for (const SqlNamePart& part : SplitSqlName(name)) {
        parts << session.quoteIdentifier(part.text);
    }
    return parts.join(u'.');
}

class UniDACRowReader : public TRowReader {
  public:
    void Connect(TDataReader& reader) override {
        const TReaderConnection& c = reader.Connection();
        if (c.ConnectionType == K::dsSqlServerCE) {
            throw ReaderError(dbsrcmsg::kSqlServerCompactUnavailable);
        }
        PrepareUniConnection(c, connection_);
        connection_.connect();
        if (const QString unchecked = UncheckedCertificateWarning(c); !unchecked.isEmpty()) {
            reader.WriteToLog(ReaderMessages::kWarning, unchecked);
        }
    }

    void Read(TDataReader& reader) override { ReadUniDACSource(reader); }

    // A name from the table list is quoted for the session's dialect.
    QString TableInStatement(const TDataReader& reader) override {
        const TReaderConnection& c = reader.Connection();
        return c.UseTablesMask ? QuoteCatalogueName(connection_.session(), c.Table) : c.Table;
    }

    // One table or select statement of the read, on the connected session.
    void ReadUniDACSource(TDataReader& reader) {
        reader.ResetCounters();
        const TReaderConnection& c = reader.Connection();
        if (c.ConnectionType == K::dsInterbase || c.ConnectionType == K::dsSqLite) {
            reader.WriteToLog(ReaderMessages::kInformation, dbsrcmsg::kDatabase + c.DataBase);
        }
        db::Session& session = connection_.session();
        // The file databases get no command time-out.
        const bool server = c.ConnectionType == K::dsMySql || c.ConnectionType == K::dsPostgreSQL;
        const int timeOut = server ? int(c.TimeOut) : 0;
        if (reader.CountNumberOfRecords) {
            QString count;
            reader.GetCountStatement(count);
            Count(reader, session, count, timeOut);
        } else {
            reader.SetProgressMax(0);
        }

        QString select;
        reader.GetSelectStatement(select);
        std::unique_ptr<db::Statement> statement;
        std::unique_ptr<db::Cursor> cursor;
        try {
            statement = session.prepare(select, db::Markers::None);
            statement->setCommandTimeout(timeOut);
            cursor = statement->open();
        } catch (const db::Error& e) {
            FailSourceSelect(reader, select, e.message());
        }

        SetUpColumns(reader, cursor->columns());
        const int n = int(cursor->columns().size());
        // Each table starts with its first record: the flags of the table
        // before do not carry over.
        reader.SetFirstRecordInFile();
        while (cursor->next()) {
            TTrValues& row = reader.Row();
            for (int i = 0; i < n; ++i) {
                row[i].ValueIsNull = cursor->isNull(i);
                row[i].StrValue = row[i].ValueIsNull ? QString() : cursor->text(i);
            }
            if (ProcessTableRecord(reader)) {
                break;
            }
        }
        cursor.reset();
        statement.reset();
        connection_.disconnect();
    }

    void Disconnect(TDataReader&) override { connection_.disconnect(); }

  private:
    // The record count into StatusInfo.Max; a count that fails only warns.
    static void Count(TDataReader& reader, db::Session& session, const QString& sql, int timeOut) {
        std::unique_ptr<db::Statement> statement;
        CountSourceRecords(reader, sql, [&] {
            statement = session.prepare(sql, db::Markers::None);
            statement->setCommandTimeout(timeOut);
            return statement->open();
        });
    }

    static void SetUpColumns(TDataReader& reader, const std::vector<db::Column>& columns) {
        reader.SetFieldCount(std::int32_t(columns.size()));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const db::Column& column = columns[i];
            NameSourceColumn(reader, int(i), column.name);
            TODBCFieldDesc& desc = reader.FieldDescs[i];
            desc.FieldNo = std::int32_t(i + 1);
            desc.FieldName = reader.Row()[i].FieldName;
            desc.DataType = FieldTypeToStr(FieldTypeOfClass(column.fieldClass));
            desc.Length = column.size;
            desc.Precision = column.precision;
            desc.Scale = column.scale;
        }
        reader.BindSourceFields();
    }

    db::Connection connection_;
};

}  // namespace

void RegisterUniDACRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::UniDAC, [] { return std::make_unique<UniDACRowReader>(); });
}

}  // namespace kestrava
