/*
 * Carries one table or select statement from a data-set session to the reader, in a fixed order:
 * counters, optional count, select, columns, rows. The time-out in TDataSetRead links the count to
 * the select, since the count may change it first. The caller owns the cursor, so its record step
 * can read the current row while the loop here moves it.
 */
#include "reader/sources/database/data_set_source.h"

#include "core/tools/field_types.h"
#include "reader/data_reader.h"
#include "reader/sources/database/database_source.h"

namespace kestrava {

namespace {

void Count(TDataReader& reader, dbaccess::Session& session, TDataSetRead& read) {
    QString sql;
    reader.GetCountStatement(sql);
    // Set before the count runs, so the new time-out stays in force even when the count fails and
    // only warns.
    if (read.countSetsTimeOut) {
        read.commandTimeout = int(reader.Connection().TimeOut);
    }
    // Declared outside the lambda so that the statement outlives the cursor, which
    // CountSourceRecords reads after the lambda has returned.
    std::unique_ptr<dbaccess::Statement> statement;
    CountSourceRecords(reader, sql, [&] {
        statement = session.prepare(sql);
        statement->setCommandTimeout(read.commandTimeout);
        return statement->open();
    });
}

void SetUpColumns(TDataReader& reader, const std::vector<db::Column>& columns) {
    reader.SetFieldCount(std::int32_t(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const dbaccess::FieldDef def = dbaccess::FieldDefOf(columns[i]);
        NameSourceColumn(reader, int(i), def.name);
        TODBCFieldDesc& desc = reader.FieldDescs[i];
        desc.FieldNo = std::int32_t(i + 1);
        desc.FieldName = reader.Row()[i].FieldName;
        desc.DataType = FieldTypeToStr(FieldTypeOfClass(def.fieldClass));
        desc.Length = def.size;
        desc.Size = def.size;
        desc.Precision = def.precision;
        desc.Scale = 0;
        // A DECIMAL(10,2) arrives with precision 10 and size 2, giving Scale 2 and Size and Length
        // 10. A VARCHAR(40) has precision 0 and keeps Size and Length 40 with Scale 0.
        if (def.precision != 0) {
            // The size of an exact number is its number of decimal places.
            desc.Scale = def.size;
            desc.Size = desc.Length = def.precision;
        }
        desc.Mandatory = def.required;
    }
    reader.BindSourceFields();
}

}  // namespace

void ReadDataSetRecord(TDataReader& reader, const db::Cursor& cursor) {
    TTrValues& row = reader.Row();
    const int n = int(cursor.columns().size());
    for (int i = 0; i < n; ++i) {
        // NULL and an empty string both give an empty StrValue; only ValueIsNull tells them apart.
        row[i].ValueIsNull = cursor.isNull(i);
        row[i].StrValue = row[i].ValueIsNull ? QString() : cursor.text(i);
    }
    reader.ProcessRecord();
}

void ReadDataSetSource(TDataReader& reader, dbaccess::Session& session, TDataSetRead& read,
                       std::unique_ptr<db::Cursor>& cursor,
                       const std::function<void()>& recordStep) {
    reader.ResetCounters();
    if (reader.CountNumberOfRecords) {
        Count(reader, session, read);
    } else {
        reader.SetProgressMax(0);
    }

    QString select;
    reader.GetSelectStatement(select);
    std::unique_ptr<dbaccess::Statement> statement;
    try {
        statement = session.prepare(select);
        statement->setCommandTimeout(read.commandTimeout);
        cursor = statement->open();
    } catch (const db::Error& e) {
        // Does not return, so the cursor is set from here on.
        FailSourceSelect(reader, select, e.message());
    }

    SetUpColumns(reader, cursor->columns());
    reader.SetFirstRecordInFile();
    while (cursor->next()) {
        recordStep();
        reader.SetPosition(reader.CurRecNo() + read.positionOffset);
        // The abort flag is tested first, so a read stopped by the user's callback logs no "Read
        // first" line, even on the row that reaches the limit.
        if (reader.AbortExecution) {
            break;
        }
        const TReaderConnection& now = reader.Connection();
        if (!now.ReadAllData && reader.CurRecNo() >= std::int64_t(now.NoOfRecordsToRead)) {
            reader.LogRecordLimit(now.NoOfRecordsToRead);
            break;
        }
    }
    // The cursor is the caller's variable and the statement a local one, so the cursor is closed
    // before its statement goes.
    cursor.reset();
}

}  // namespace kestrava
