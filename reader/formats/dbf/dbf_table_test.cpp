/*
 * Checks the table reader against stored sample tables and against copies damaged on purpose. Rows
 * and Names turn a table into plain string lists, so that whole tables can be compared with
 * literal expectations. The tests that alter bytes work in a temporary folder and patch the header
 * or a record at fixed offsets before opening the copy. Refusals are compared by their full
 * message, so a change of wording in the reader's errors shows up here.
 */
#include "reader/formats/dbf/dbf_table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "reader/reader_error.h"

namespace kestrava {
namespace {

QString Fixture(const QString& name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/dbf/") + name;
}

// Every record that is not deleted, each value as text or "<null>".
QList<QStringList> Rows(TDbfTable& table) {
    QList<QStringList> rows;
    for (std::int64_t n = 0; n < table.RecordCount(); ++n) {
        // Seek has to come first, since the deletion flag and the values are read from the record
        // it loads.
        table.Seek(n);
        if (table.IsDeleted()) {
            continue;
        }
        QStringList row;
        for (int i = 0; i < int(table.Fields().size()); ++i) {
            bool null = false;
            const QString text = table.FieldText(i, null);
            // The marker keeps a null apart from a value whose text would be empty.
            row << (null ? QStringLiteral("<null>") : text);
        }
        rows << row;
    }
    return rows;
}

QStringList Names(const TDbfTable& table) {
    QStringList names;
    for (const TDbfField& f : table.Fields()) {
        names << f.Name + u':' + QChar::fromLatin1(f.Type);
    }
    return names;
}

TEST(DbfTableTest, TablesOfEveryVersionReadAsTheirWriterStoredThem) {
    // Longer than one 512-byte memo block, so reading it from the .dbt file has to carry on into a
    // second block.
    const QString x700(700, u'x');
    struct Case {
        const char* file;
        int codePage;
        QStringList fields;
        QList<QStringList> rows;
    };
    const QStringList kPeople{"NAME:C", "AMOUNT:N", "BORN:D", "OK:L", "NOTES:M"};
    const Case cases[] = {
        {"people3.dbf",  // dBase III with a .dbt memo, the second record deleted
         1252,
         kPeople,
         {{"Müller", "12.50", "1899-12-31", "True", "Grüße\r\naus Köln"},
          {"Ærø Ø", "1234567.89", "2026-02-28", "<null>", x700}}},
        {"peoplefp.dbf",  // FoxPro 2 with a .fpt memo, code page 850
         850,
         kPeople,
         {{"Müller", "12.50", "1899-12-31", "True", "Grüße\r\naus Köln"},
          {"<null>", "-0.25", "<null>", "False", "<null>"},
          {"Ærø Ø", "1234567.89", "2026-02-28", "<null>", x700}}},
        {"peoplevfp.dbf",  // Visual FoxPro: binary numbers, datetime, null flags
         1252,
         {"NAME:C", "AMOUNT:N", "BORN:D", "OK:L", "NOTES:M", "COUNT:I", "PRICE:Y", "SEEN:T",
          "RATIO:B", "MAYBE:C"},
         // Its writer stored the currency 12.3456 cut to 123455 ten-thousandths.
         {{"Müller", "12.50", "1899-12-31", "True", "Grüße", "42", "12.3455",
           "2026-12-17 13:45:30", "3.141592653589793", "set"},
          {"Zoë", "-7.00", "2000-01-01", "False", "<null>", "-2147483647", "-1.5",
           "1900-01-01 00:00:00", "-0.1", "<null>"}}},
        {"dbfread-people.dbf",  // dBase III without memo, a deleted record
         0,
         {"NAME:C", "BIRTHDATE:D"},
         {{"Alice", "1987-03-01"}, {"Bob", "1980-11-12"}}},
        {"memotest.dbf",  // Visual FoxPro, its memo file named in capitals
         0,
         {"NAME:C", "BIRTHDATE:D", "MEMO:M"},
         {{"Alice", "1987-03-01", "Alice memo"}, {"Bob", "1980-11-12", "Bob memo"}}},
        {"invalid_value.dbf",  // a date the row's own check must refuse
         0,
         {"NAME:C", "BIRTHDATE:D"},
         {{"Alice", "NotAYear"}, {"Bob", "1980-11-12"}}},
    };
    for (const Case& c : cases) {
        // The loop shares its expectations among the files, so the trace is what names the failing
        // one.
        SCOPED_TRACE(c.file);
        TDbfTable table;
        table.Open(Fixture(QString::fromLatin1(c.file)));
        EXPECT_EQ(table.CodePage(), c.codePage);
        EXPECT_EQ(Names(table), c.fields);
        EXPECT_EQ(Rows(table), c.rows);
        table.Close();
        EXPECT_FALSE(table.IsOpen());
    }
}

TEST(DbfTableTest, AVisualFoxProNullFlagMakesItsFieldNull) {
    QFile original(Fixture("peoplevfp.dbf"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    QTemporaryDir dir;
    // The table has a memo field, and Open refuses such a table without a memo file of the same
    // base name beside it.
    ASSERT_TRUE(QFile::copy(Fixture("peoplevfp.fpt"), dir.filePath("t.fpt")));
    // The first record's null flags: its only nullable field, MAYBE, is null.
    const int header = std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8;
    const int length = std::uint8_t(bytes[10]) | std::uint8_t(bytes[11]) << 8;
    // The first record covers the bytes from header to header + length - 1, so this is its
    // next-to-last byte. The value 0x01 sets bit 0, the first one Open hands out.
    bytes[header + length - 2] = 0x01;
    QFile t(dir.filePath("t.dbf"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(bytes);
    t.close();
    TDbfTable table;
    table.Open(t.fileName());
    EXPECT_EQ(Rows(table)[0].last(), QStringLiteral("<null>"));
    // A neighbour that keeps its value shows that the flag affects its own field and not the whole
    // record.
    EXPECT_EQ(Rows(table)[0].first(), QStringLiteral("Müller"));
}

TEST(DbfTableTest, DamagedTablesAreRefusedWithTheirReasonAndAShortOneIsCut) {
    QFile original(Fixture("people3.dbf"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray good = original.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dbf");
    // Also used directly below for the shortened table. ASSERT_TRUE leaves the enclosing function
    // with a plain return, which works here because the lambda returns nothing.
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto refusal = [&](const QByteArray& bytes) {
        write(bytes);
        TDbfTable table;
        try {
            table.Open(path);
            // Opening alone is not enough: a bad memo block is noticed when the field's text is
            // asked for, not in Open.
            Rows(table);
        } catch (const ReaderError& e) {
            return e.message();
        }
        // Returned when nothing was thrown, so a damaged table that gets accepted fails the
        // comparison instead of passing silently.
        return QStringLiteral("read");
    };
    QByteArray unknown = good;
    unknown[0] = 0x7F;
    QByteArray longHeader = good;
    // The two bytes make 0x7FFF, or 32767: a length the reader's buffer could hold, but far more
    // than this file has.
    longHeader[8] = char(0xFF);
    longHeader[9] = char(0x7F);
    QByteArray wideField = good;
    wideField[32 + 16] = char(0xFF);  // NAME's length
    // Keeps the fixed header and two whole descriptors, 96 bytes, and declares exactly that
    // length. The length check passes, and the loop runs out of descriptors without meeting the
    // end mark.
    QByteArray noEnd = good.left(32 + 32 * 2);
    noEnd[8] = char(32 + 32 * 2);
    noEnd[9] = 0;
    struct Case {
        QByteArray bytes;
        QString why;
    };
    const Case cases[] = {
        {good.left(20), path + " is not a dBase table: its header is shorter than 32 bytes"},
        {unknown, path + " is not a dBase table of a known version (version byte 0x7f)"},
        {longHeader, "The dBase table " + path + " is damaged: its header length 32767 does not "
                                                 "fit the file"},
        {wideField, "The dBase table " + path + " is damaged: its field NAME ends after the "
                                                "record"},
        {noEnd, "The dBase table " + path + " is damaged: its field list has no end"},
        {good, "The memo file of the dBase table " + path + " is missing"},
    };
    for (const Case& c : cases) {
        // Compared as std::string so that a failure prints the messages as readable text.
        EXPECT_EQ(refusal(c.bytes).toStdString(), c.why.toStdString());
    }

    // A memo block beyond the memo file.
    ASSERT_TRUE(QFile::copy(Fixture("people3.dbt"), dir.filePath("t.dbt")));
    QFile memo(dir.filePath("t.dbt"));
    // Leaves 612 bytes, while block 3 starts at 3 * 512 = 1536.
    ASSERT_TRUE(memo.resize(512 + 100));
    EXPECT_EQ(refusal(good).toStdString(),
              ("The memo of field NOTES in the dBase table " + path +
               " is damaged: block 3 is outside its memo file")
                  .toStdString());

    // A table cut after its first record: the records there, and the header's word.
    ASSERT_TRUE(QFile::remove(dir.filePath("t.dbt")));
    ASSERT_TRUE(QFile::copy(Fixture("people3.dbt"), dir.filePath("t.dbt")));
    const int header = std::uint8_t(good[8]) | std::uint8_t(good[9]) << 8;
    const int length = std::uint8_t(good[10]) | std::uint8_t(good[11]) << 8;
    // Keeps the header, one whole record and 5 bytes of the next, which the division in Open
    // drops.
    write(good.left(header + length + 5));
    TDbfTable table;
    table.Open(path);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.HeaderRecordCount(), 3);
    EXPECT_EQ(Rows(table).size(), 1);
}

}  // namespace
}  // namespace kestrava
