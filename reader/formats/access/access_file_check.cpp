/*
 * Reads an Access file ahead of the ODBC driver, through libmdb, and turns the first thing the
 * driver would get wrong into a message for the user. AccessDriverRefusal opens the file, gives
 * libmdb a wider text decoder and picks the tables to check, either the one named or those found
 * in the statement. CheckTable then looks at the columns first, and scans the rows only when no
 * column is refused and there is text to scan. An empty string means no objection, also where the
 * file, catalog or table cannot be read.
 */
#include "reader/formats/access/access_file_check.h"

#include <iconv.h>
#include <mdbtools.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace kestrava {
namespace {

// The types the driver has no text for, or reads as something else: what it
// gives for them is not the value.
QString UnreadableType(int type) {
    switch (type) {
        case MDB_BOOL:
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_DATETIME:
        case MDB_BINARY:
        case MDB_TEXT:
        case MDB_MEMO:
        case MDB_REPID:
        case MDB_NUMERIC:
            return {};
        case MDB_OLE:
            return QStringLiteral("OLE Object");
        case MDB_COMPLEX:
            return QStringLiteral("Attachment or multi-valued");
        case 0x13:
            return QStringLiteral("Large Number");
        case 0x14:
            return QStringLiteral("Date/Time Extended");
        default:
            return QStringLiteral("number %1").arg(type);
    }
}

// The text and memo buffers share this much memory, each between the two
// bounds; a longer memo is checked in its first bytes only.
constexpr std::size_t kTextBudget = 32u << 20;
constexpr std::size_t kMinTextBytes = 64u << 10;
constexpr std::size_t kMaxTextBytes = 4u << 20;

struct CloseMdb {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// A character beyond U+FFFF takes four bytes in UTF-8, and only such one does.
bool HasFourByteCharacter(const char* text, int length) {
    // The mask keeps the top five bits, so the lead bytes 0xF0 to 0xF7 match. U+1F600 is F0 9F 98
    // 80 and matches at its first byte, while U+6F22 is E6 BC A2 and does not.
    for (int i = 0; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0) {
            return true;
        }
    }
    return false;
}

QString CheckTable(MdbHandle* mdb, const QByteArray& name) {
    const std::unique_ptr<MdbTableDef, FreeTable> table(
        mdb_read_table_by_name(mdb, const_cast<gchar*>(name.constData()), MDB_TABLE));
    if (!table || !mdb_read_columns(table.get())) {
        return {};
    }
    const QString tableName = QString::fromUtf8(name);
    struct Text {
        unsigned number;
        QString name;
        std::vector<char> value;
        int length = 0;
    };
    std::vector<Text> texts;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        const QString field = QString::fromUtf8(column->name);
        // Tested before the type, because a calculated field carries the ordinary type of its
        // result and could pass the check below.
        if (mdb_col_get_prop(column, "Expression")) {
            return QStringLiteral(
                       "The Access driver cannot read the calculated field %1 of table %2")
                .arg(field, tableName);
        }
        if (const QString type = UnreadableType(column->col_type); !type.isEmpty()) {
            return QStringLiteral(
                       "The Access driver cannot read the field %1 of table %2: it "
                       "has no values for its type (%3)")
                .arg(field, tableName, type);
        }
        if (column->col_type == MDB_TEXT || column->col_type == MDB_MEMO) {
            // Columns are bound by a number counted from 1, hence i + 1.
            texts.push_back({i + 1, field, {}, 0});
        }
    }
    if (texts.empty()) {
        return {};
    }
    // With 3 text fields a share would be over 10 MiB and is cut to 4 MiB; with 20, each gets
    // about 1.6 MiB.
    const std::size_t bytes = std::clamp(kTextBudget / texts.size(), kMinTextBytes, kMaxTextBytes);
    mdb_set_bind_size(mdb, bytes);
    // Binding waits until the vector is complete: libmdb keeps the addresses of value and length,
    // and a later push_back could move them. The buffers are one byte longer than the bind size
    // set above.
    for (Text& t : texts) {
        t.value.assign(bytes + 1, 0);
        mdb_bind_column(table.get(), int(t.number), t.value.data(), &t.length);
    }
    mdb_rewind_table(table.get());
    for (qint64 record = 1; mdb_fetch_row(table.get()); ++record) {
        for (const Text& t : texts) {
            if (HasFourByteCharacter(t.value.data(), t.length)) {
                return QStringLiteral(
                           "The Access driver cannot read characters outside the "
                           "Basic Multilingual Plane (such as emoji): field %1 of "
                           "table %2, record %3")
                    .arg(t.name, tableName)
                    .arg(record);
            }
        }
    }
    return {};
}

}  // namespace

QString AccessDriverRefusal(const QString& file, const QString& table, const QString& statement) {
    if (table.isEmpty() && statement.isEmpty()) {
        return {};
    }
    const std::unique_ptr<MdbHandle, CloseMdb> mdb(
        mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS));
    if (!mdb) {
        return {};
    }
    // libmdb decodes Access text as UCS-2, which has no surrogate pairs.
    if (!IS_JET3(mdb.get())) {
        // The new decoder is opened before the old one is closed, so the handle keeps a working
        // one if iconv has no such conversion.
        const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
        if (utf16 != iconv_t(-1)) {
            iconv_close(mdb->iconv_in);
            mdb->iconv_in = utf16;
        }
    }
    GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
    if (!catalog) {
        return {};
    }
    QStringList names;
    if (!table.isEmpty()) {
        names << table;
    } else {
        for (guint i = 0; i < catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
            const QString name = QString::fromUtf8(entry->object_name);
            // The name must stand between non-word characters or the ends of the statement: data
            // matches in "from [data]" but not in "metadata". The groups are used instead of \b
            // because a name may itself begin or end with a non-word character.
            if (mdb_is_user_table(entry) &&
                statement.contains(QRegularExpression(QStringLiteral("(^|[^\\w])") +
                                                          QRegularExpression::escape(name) +
                                                          QStringLiteral("($|[^\\w])"),
                                                      QRegularExpression::CaseInsensitiveOption))) {
                names << name;
            }
        }
    }
    for (const QString& name : names) {
        QString name8 = name;
        // A connection may give the table as [Table]; the lookup by name needs it without the
        // brackets.
        if (name8.startsWith(u'[') && name8.endsWith(u']')) {
            name8 = name8.mid(1, name8.size() - 2);
        }
        const QString refusal = CheckTable(mdb.get(), name8.toUtf8());
        if (!refusal.isEmpty()) {
            return refusal;
        }
    }
    return {};
}

}  // namespace kestrava
