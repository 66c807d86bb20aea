/*
 * Reads a DBF table into the reader's row, named either directly or by a plain "select * from"
 * statement. ReadDbfTable resolves the name to a path, opens the table, counts the live records in
 * a first pass, lays out the fields and then delivers the live records in a second pass. The field
 * layout has to come before the second pass, since the values are stored by field index. The row
 * reader owns the table object and lends it to each read.
 */
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/tools/text_tools.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/formats/dbf/dbf_table.h"
#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/formats/format_sources.h"

namespace kestrava {

namespace {

// Type N depends on its decimals: 2 decimals give NUMERIC, 0 gives INTEGER. A type letter not
// listed falls to BLOB.
QString DataTypeOf(const TDbfField& f) {
    switch (f.Type) {
        case 'C':
        case 'V':
            return QStringLiteral("STRING");
        case 'N':
            return f.Decimals > 0 ? QStringLiteral("NUMERIC") : QStringLiteral("INTEGER");
        case 'F':
        case 'B':
        case 'O':
            return QStringLiteral("FLOAT");
        case 'D':
            return QStringLiteral("DATE");
        case 'T':
            return QStringLiteral("DATETIME");
        case 'L':
            return QStringLiteral("BOOLEAN");
        case 'M':
            return QStringLiteral("MEMO");
        case 'I':
            return QStringLiteral("INTEGER");
        case 'Y':
            return QStringLiteral("CURRENCY");
        default:
            return QStringLiteral("BLOB");
    }
}

// The table a statement reads: only "select * from TABLE" is run.
QString TableOfStatement(const QString& statement) {
    // Anchored at both ends, so a column list or a where clause does not match and raises
    // ReaderError. The three quoted forms allow spaces in the name; the bare form ends at the
    // first space.
    static const QRegularExpression kSelectAll(
        QStringLiteral(R"re(^\s*select\s+\*\s+from\s+(?:"([^"]+)"|\[([^\]]+)\]|`([^`]+)`|(\S+))\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kSelectAll.match(statement);
    if (!m.hasMatch()) {
        throw ReaderError(FormatMessages::DbfOnlySelectAll(statement.simplified()));
    }
    // Each way of quoting has its own group and the groups not used are empty: "select * from [My
    // Table]" gives "My Table" from group 2.
    for (int i = 1; i <= 4; ++i) {
        if (!m.captured(i).isEmpty()) {
            return m.captured(i);
        }
    }
    return QString();
}

// Folder + table, with ".dbf" (in any case) added when the name has no
// extension of its own.
QString TablePath(const QString& folder, const QString& table) {
    const QDir dir(folder);
    const QString path = dir.filePath(table);
    // Any extension counts as the name's own, so "sales.old" is taken as it stands, and so is a
    // file that exists without an extension.
    if (!QFileInfo(table).suffix().isEmpty() || QFileInfo(path).isFile()) {
        return path;
    }
    // File names may be case-sensitive, so the folder is searched: "orders" finds "orders.DBF".
    // The pattern also lets through files such as "orders.txt", which the comparison drops.
    for (const QString& name : dir.entryList({table + QStringLiteral(".*")}, QDir::Files)) {
        if (name.compare(table + QStringLiteral(".dbf"), Qt::CaseInsensitive) == 0) {
            return dir.filePath(name);
        }
    }
    // With no match the usual name is still returned, and opening it then reports the failure.
    return path + QStringLiteral(".dbf");
}

void SetUpDbfFields(TDataReader& reader, const TDbfTable& table) {
    const std::vector<TDbfField>& defs = table.Fields();
    const int n = int(defs.size());
    reader.SetFieldCount(n);
    TFieldMaps& fields = reader.SourceFields();
    for (int i = 0; i < n; ++i) {
        const TDbfField& def = defs[std::size_t(i)];
        const QString named = reader.KeepFieldNames
                                  ? def.Name
                                  : GetUniqueFieldName(fields, i, AddBrackets(def.Name.toUpper()));
        reader.Row()[std::size_t(i)].FieldID = i;
        reader.Row()[std::size_t(i)].FieldName = named;
        fields[std::size_t(i)].FieldName = named;
        TODBCFieldDesc& d = reader.FieldDescs[std::size_t(i)];
        d.FieldNo = i + 1;
        d.FieldName = named;
        d.DataType = DataTypeOf(def);
        d.Length = def.Length;
        d.Size = def.Length;
        // Only N and F carry a precision, equal to the field's length: an N field of length 8 with
        // 2 decimals gets Precision 8 and Scale 2.
        d.Precision = def.Type == 'N' || def.Type == 'F' ? def.Length : 0;
        d.Scale = def.Decimals;
    }
    // Binding goes by name, so it has to wait until the loop has named the fields.
    reader.BindSourceFields();
}

class TDbfRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadDbfTable(reader, table_); }
    void Disconnect(TDataReader&) override { table_.Close(); }

  private:
    TDbfTable table_;
};

}  // namespace

void ReadDbfTable(TDataReader& reader, TDbfTable& table) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    const QString name = c.IsTable ? c.Table : TableOfStatement(c.SelectStatement);
    try {
        table.Open(TablePath(c.Directory, name));
    } catch (const rtl::Exception& e) {
        // The error is logged and the abort flag set before the exception goes on to the caller.
        reader.ResetArrays();
        reader.WriteToLog(ReaderMessages::kError, e.message());
        reader.AbortExecution = true;
        throw;
    }
    // Closes the table however the function is left, also when a record step throws.
    struct TClose {
        TDbfTable& table;
        ~TClose() { table.Close(); }
    } close{table};
    // A table with fewer records than its header states is still read, as far as RecordCount
    // reaches.
    if (table.RecordCount() < table.HeaderRecordCount()) {
        reader.WriteToLog(ReaderMessages::kWarning,
                          FormatMessages::DbfShorterThanItsHeader(name, table.RecordCount(),
                                                                  table.HeaderRecordCount()));
    }
    // RecordCount takes in deleted records, and the total is needed before the first row is
    // delivered, hence a pass of its own. Of 5 records with 2 deleted, live ends at 3.
    std::int64_t live = 0;
    for (std::int64_t n = 0; n < table.RecordCount(); ++n) {
        table.Seek(n);
        live += table.IsDeleted() ? 0 : 1;
    }
    reader.SetProgressMax(live);
    reader.LogRecordCount(live);
    SetUpDbfFields(reader, table);
    reader.SetFirstRecordInFile();
    TTrValues& row = reader.Row();
    const int fields = int(table.Fields().size());
    for (std::int64_t n = 0; n < table.RecordCount(); ++n) {
        table.Seek(n);
        if (table.IsDeleted()) {
            continue;
        }
        for (int i = 0; i < fields; ++i) {
            // The table decides what is null through this flag; the text is not examined here.
            bool null = false;
            TTrValue& v = row[std::size_t(i)];
            v.StrValue = table.FieldText(i, null);
            v.ValueIsNull = null;
        }
        reader.ProcessRecord();
        reader.SetPosition(reader.CurRecNo() + 1);
        // Comes after ProcessRecord, so the record that ends the read is itself delivered.
        if (formats_source::EndsAfterRecord(reader)) {
            break;
        }
    }
}

void RegisterDbfRowReader(TRowReaderRegistry& registry) {
    // The factory builds a new row reader at each call, so each has its own table object.
    registry.Register(TRowReaderId::Dbf, [] { return std::make_unique<TDbfRowReader>(); });
}

}  // namespace kestrava
