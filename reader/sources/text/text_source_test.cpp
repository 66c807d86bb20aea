/*
 * Drives a TDataReader over small text files written to a temporary directory, or over stored
 * fixture files, and compares what comes out with expected values. The fixture class hooks the
 * reader's callbacks once, so a read fills three lists: the rows, the last-record mark of each
 * row, and the log. A test builds a connection with Csv(), changes the settings it is about, and
 * calls Read(), which empties the lists first so that they describe one read. Tests that need
 * another row handler replace onSetData, and then the row list is not filled unless the new
 * handler calls the old one.
 */
#include "reader/sources/text/text_source.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <memory>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/format_settings.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/testing/as_other_user.h"
#include "reader/textio/utf8_text.h"
#include "reader/textio/zub_file_reader.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using K = TDataSourceType;

// Stands for a null in the expected and collected rows, so that a QString comparison can tell a
// null from text. No test file may hold this text as a value, or the two would look alike.
const QString kNullText = QStringLiteral("<null>");

QString TestData(const QString& name) {
    return QStringLiteral(KESTRAVA_TESTDATA_DIR "/reader/text/") + name;
}

// The rows Python's csv module was given for the fixtures; empty values are
// the nulls of a text source.
QList<QStringList> FixtureRows() {
    // The JSON is an object whose "rows" member is an array of arrays of strings. If the file does
    // not open, the expectation fails and the function still goes on and returns no rows, so the
    // comparison with the rows read fails too.
    QFile f(TestData(QStringLiteral("python_rows.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(f.readAll()).object()["rows"].toArray()) {
        QStringList values;
        for (const QJsonValue& v : row.toArray()) {
            values << (v.toString().isEmpty() ? kNullText : v.toString());
        }
        rows << values;
    }
    return rows;
}

// The fixture owns the reader, the directory of its files and the collected results. rows_ and
// last_ grow together in the row callback, so entry i of one belongs to entry i of the other.
class TextSourceTest : public ::testing::Test {
  protected:
    TextSourceTest() : settings_(ThousandsDot()) {
        // Keeps each message as "Status|Text", for example "Information|Read 2 Line(s)". Lines()
        // and the expected strings rely on that form.
        reader_.SetonWriteToLog([this](const TLogMessage& m) {
            log_ << m.Status + QStringLiteral("|") + m.MessageText;
        });
        // Runs once for each row handed over, while the read is still going on. LastRecordFile
        // therefore has to be picked up here, since it describes the current row.
        reader_.onSetData = [this](const TTrValues& row) {
            QStringList values;
            for (const TTrValue& v : row) {
                // For a text source a value is null exactly when its text is empty; checking it
                // here covers the rows of all tests that keep this handler.
                EXPECT_EQ(v.ValueIsNull, v.StrValue.isEmpty());
                values << (v.ValueIsNull ? kNullText : v.StrValue);
            }
            rows_ << values;
            last_ << reader_.Connection().LastRecordFile;
        };
    }

    // Starts from the invariant settings and changes the thousands separator alone, so the tests
    // do not depend on the locale of the machine.
    static rtl::FormatSettings ThousandsDot() {
        rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
        fs.thousandSeparator = u'.';
        return fs;
    }

    // The common starting point: comma, double quote, CR LF, no record limit. It leaves
    // FileEncoding, HeaderLines and FooterLines at the connection's defaults, so a test that cares
    // about them sets them itself.
    static TReaderConnection Csv(const QString& file) {
        TReaderConnection c;
        c.ConnectionType = K::dsText;
        c.Description = QStringLiteral("Csv");
        c.SourceFile = file;
        c.Delimited = true;
        c.Delimiter = QStringLiteral(",");
        c.Quote = QStringLiteral("\"");
        c.LineTerminator = QStringLiteral("{CR}+{LF}");
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }

    // Makes n source fields named F1 to Fn without positions, which is enough for a delimited
    // file. The names matter where a header is compared with them, as in the test whose header
    // reads F2, F1.
    void Fields(int n) {
        auto fields = std::make_shared<TFieldMaps>(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            (*fields)[static_cast<size_t>(i)].FieldName = QStringLiteral("F%1").arg(i + 1);
        }
        reader_.SetSourceFields(fields);
    }

    // Replaces a file of the same name. The QFile closes when the function returns, so the bytes
    // are written out before a reader opens the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Sets the connection and the fields, then empties the lists just before the read, so messages
    // logged by earlier reads or by the setters do not count. ReadData() is expected to return
    // true even where a file could not be opened; such a failure shows in the log and in
    // ErrorSeen(). An exception passes through to the caller.
    void Read(const TReaderConnection& c, int fields) {
        reader_.SetConnection(c);
        Fields(fields);
        rows_.clear();
        last_.clear();
        log_.clear();
        EXPECT_TRUE(reader_.ReadData());
    }

    QStringList Lines(const QString& status) const { return log_.filter(status + "|"); }

    // Declared before reader_, so the settings are in force before the reader is built and until
    // after it is destroyed, as members are destroyed in reverse order.
    rtl::ScopedDefaultFormatSettings settings_;
    TDataReader reader_;
    QTemporaryDir dir_;
    QList<QStringList> rows_;
    QList<int> last_;
    QStringList log_;
};

TEST_F(TextSourceTest, FilesWrittenByPythonAndPsqlComeBackValueForValue) {
    // The same rows are stored in five forms that differ in delimiter and terminator. TAB is given
    // as a word, in the way the terminators are given as tokens, and not as the character itself.
    const struct {
        const char* file;
        const char* delimiter;
        const char* terminator;
    } cases[] = {
        {"python_comma.csv", ",", "{CR}+{LF}"}, {"python_tab.tsv", "TAB", "{LF}"},
        {"python_all.csv", ",", "{LF}"},        {"psql_comma.csv", ",", "{LF}"},
        {"psql_tab.csv", "TAB", "{LF}"},
    };
    const QList<QStringList> want = FixtureRows();
    for (const auto& c : cases) {
        TReaderConnection conn = Csv(TestData(QString::fromLatin1(c.file)));
        conn.Delimiter = QString::fromLatin1(c.delimiter);
        conn.LineTerminator = QString::fromLatin1(c.terminator);
        conn.HeaderLines = 1;
        conn.FileEncoding = TZubFileEncoding::ftUTF8;
        Read(conn, 5);
        EXPECT_EQ(rows_, want) << c.file;
        // Together these two checks say that the mark is on the final row and on no other one.
        EXPECT_EQ(last_.last(), 1) << c.file;
        EXPECT_EQ(last_.count(1), 1) << c.file;
        EXPECT_THAT(log_, Contains("Information|Read 9 Line(s)")) << c.file;
        EXPECT_TRUE(Lines("Warning").isEmpty()) << c.file;
        // The progress ends at its full scale of 10000 after a file read to its end, whatever the
        // file's size; an empty file leaves the position at 0, as a later test shows. The line
        // reader is gone from ImportFile() once the read is over.
        EXPECT_EQ(reader_.StatusInfo().Max, 10000);
        EXPECT_EQ(reader_.StatusInfo().Position, 10000);
        EXPECT_FALSE(reader_.ImportFile());
    }
}

TEST_F(TextSourceTest, EveryEncodingAndTerminator) {
    // The text has a line break inside a quoted value, letters of two and three bytes in UTF-8,
    // and an emoji that takes four bytes in UTF-8 and a surrogate pair in UTF-16.
    const QString text = QString::fromUtf8("id,name\n1,\"Zoë\nÅngström\"\n2,日本😀\n");
    const struct {
        TZubFileEncoding encoding;
        QStringConverter::Encoding writer;
        bool bom;
    } encodings[] = {
        {TZubFileEncoding::ftUTF8, QStringConverter::Utf8, false},
        {TZubFileEncoding::ftAuto, QStringConverter::Utf8, true},
        {TZubFileEncoding::ftUTF16LSB, QStringConverter::Utf16LE, false},
        {TZubFileEncoding::ftAuto, QStringConverter::Utf16LE, true},
        {TZubFileEncoding::ftUTF16MSB, QStringConverter::Utf16BE, false},
        {TZubFileEncoding::ftAuto, QStringConverter::Utf16BE, true},
    };
    const struct {
        const char* token;
        const char* bytes;
    } terminators[] = {
        {"{CR}+{LF}", "\r\n"}, {"{LF}", "\n"}, {"{CR}", "\r"}, {"{LF}+{CR}", "\n\r"}};
    int k = 0;
    for (const auto& e : encodings) {
        for (const auto& t : terminators) {
            QString body = text;
            // Replaces the break inside the quotes as well as the line ends. The expected value
            // therefore holds the terminator's own characters, for example "Zoë", CR, LF,
            // "Ångström" for {CR}+{LF}: a terminator inside quotes is kept as data.
            body.replace(u'\n', QString::fromLatin1(t.bytes));
            // The ftAuto cases write a byte-order mark, which is what tells the reader the
            // encoding; the cases that name their encoding go without one.
            QStringEncoder encoder(e.writer, e.bom ? QStringConverter::Flag::WriteBom
                                                   : QStringConverter::Flag::Default);
            TReaderConnection c = Csv(Write(QStringLiteral("e%1.csv").arg(k++), encoder(body)));
            c.FileEncoding = e.encoding;
            c.LineTerminator = QString::fromLatin1(t.token);
            c.HeaderLines = 1;
            Read(c, 2);
            const QString where =
                QStringLiteral("%1 %2 bom %3").arg(int(e.encoding)).arg(t.token).arg(e.bom);
            EXPECT_EQ(rows_, (QList<QStringList>{{"1", QString::fromUtf8("Zoë") + t.bytes +
                                                           QString::fromUtf8("Ångström")},
                                                 {"2", QString::fromUtf8("日本😀")}}))
                << where.toStdString();
        }
    }
    // 8-bit text in the process code page.
    const QByteArray ansi = rtl::StringToAnsi(QString::fromUtf8("1,Zoë\r\n"));
    TReaderConnection c = Csv(Write(QStringLiteral("ansi.csv"), ansi));
    // One byte per character here: the ë must come back through the same code page that
    // StringToAnsi used to write it.
    c.FileEncoding = TZubFileEncoding::ftAsci;
    Read(c, 2);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", QString::fromUtf8("Zoë")}}));
}

// The first line end outside quotes, however far into the file, decides
// whether a lone LF or a lone CR ends the lines too.
TEST_F(TextSourceTest, LinesEndingInLFOrCRAloneAreReadUnderTheCRLFTerminator) {
    const QString lf = QStringLiteral(
        "Warning|The file's lines end with LF alone, not with the line terminator {CR}+{LF}: "
        "each LF is read as a line end");
    const QString cr = QStringLiteral(
        "Warning|The file's lines end with CR alone, not with the line terminator {CR}+{LF}: "
        "each CR is read as a line end");
    // Each file with its own byte-order mark.
    const auto utf16 = [](const QString& text) -> QByteArray {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return encoder(text);
    };
    // Puts the first line end 70002 bytes into the file, behind 70000 letters and ",x", so the
    // choice of line end cannot rest on the first few bytes.
    const QByteArray wide(70000, 'h');
    const struct {
        const char* name;
        QByteArray bytes;
        QList<QStringList> rows;
        QString warning;
    } cases[] = {
        {"lf", "1,a\n2,\"b\nc\"\n3,d\n", {{"1", "a"}, {"2", "b\nc"}, {"3", "d"}}, lf},
        {"utf16", utf16(QStringLiteral("1,a\n2,b")), {{"1", "a"}, {"2", "b"}}, lf},
        {"long", wide + ",x\n1,a\n", {{QString::fromLatin1(wide), "x"}, {"1", "a"}}, lf},
        // A CR LF inside quotes is no line end of the file's.
        {"quotedcrlf", "1,\"y\r\n2\"\n3,z\n", {{"1", "y\r\n2"}, {"3", "z"}}, lf},
        {"cr", "1,a\r2,\"b\rc\"\r3,d", {{"1", "a"}, {"2", "b\rc"}, {"3", "d"}}, cr},
        {"utf16cr", utf16(QStringLiteral("1,a\r2,b\r")), {{"1", "a"}, {"2", "b"}}, cr},
        // A file whose first line ends in CR LF keeps its lone LF and CR
        // inside the line.
        {"crlf", "1,a\r\n2,b\nc\r\n", {{"1", "a"}, {"2", "b\nc"}}, {}},
        {"quotedlf", "1,\"a\nb\"\r\n2,c\rd\r\n", {{"1", "a\nb"}, {"2", "c\rd"}}, {}},
        {"none", "1,a", {{"1", "a"}}, {}},
    };
    for (const auto& k : cases) {
        Read(Csv(Write(QString::fromLatin1(k.name), k.bytes)), 2);
        EXPECT_EQ(rows_, k.rows) << k.name;
        // Both warnings are checked for each file. Where the expected warning is empty, neither
        // may be in the log; where one is expected, the other must be missing.
        EXPECT_EQ(log_.contains(lf), k.warning == lf) << k.name;
        EXPECT_EQ(log_.contains(cr), k.warning == cr) << k.name;
        EXPECT_EQ(last_.last(), 1) << k.name;
    }
    // Only the CR LF terminator alone gives way.
    TReaderConnection c = Csv(dir_.filePath(QStringLiteral("lf")));
    // With {CR} chosen, the LF file holds no line end at all, so the whole file becomes one
    // record. The reader neither switches to LF nor warns, unlike under {CR}+{LF}.
    c.LineTerminator = QStringLiteral("{CR}");
    Read(c, 2);
    EXPECT_EQ(rows_.size(), 1);
    EXPECT_FALSE(log_.contains(lf));
}

TEST_F(TextSourceTest, FixedPositionsCountUtf16Units) {
    const QString text = QString::fromUtf8("Zoë  日本😀x|\nab\n");
    auto fields = std::make_shared<TFieldMaps>(3);
    // Positions start at 1 and include both ends. In the first line "Zoë" and two blanks fill 1 to
    // 5, the two Japanese letters take 6 and 7, the emoji takes 8 and 9 as a surrogate pair, and
    // "x|" takes 10 and 11. The third field reaches to 12, past the end of the line, and gets what
    // is there.
    const int pos[][2] = {{1, 5}, {6, 9}, {10, 12}};
    for (int i = 0; i < 3; ++i) {
        (*fields)[i].FieldName = QStringLiteral("F%1").arg(i);
        (*fields)[i].StartPos = pos[i][0];
        (*fields)[i].EndPos = pos[i][1];
    }
    // The same positions must fit both encodings, although "Zoë" is four bytes in UTF-8 and six in
    // UTF-16: positions count units of the decoded text, not bytes of the file.
    for (QStringConverter::Encoding enc : {QStringConverter::Utf8, QStringConverter::Utf16LE}) {
        QStringEncoder encoder(enc, QStringConverter::Flag::WriteBom);
        TReaderConnection c = Csv(Write(QStringLiteral("fixed.txt"), encoder(text)));
        c.Delimited = false;
        c.LineTerminator = QStringLiteral("{LF}");
        // Read() is not used here because it would replace these fields by ones without positions.
        // For that reason rows_ has to be emptied by hand on each round.
        reader_.SetConnection(c);
        reader_.SetSourceFields(fields);
        rows_.clear();
        ASSERT_TRUE(reader_.ReadData());
        // Blanks at the end of a fixed field are kept, and the "|" is plain data. The line "ab"
        // ends before the second field starts, so the second and third fields are null instead of
        // failing the line.
        EXPECT_EQ(rows_, (QList<QStringList>{{QString::fromUtf8("Zoë  "),
                                              QString::fromUtf8("日本😀"), QStringLiteral("x|")},
                                             {QStringLiteral("ab"), kNullText, kNullText}}));
        ASSERT_EQ(reader_.FieldDescs.size(), 3u);
        // The length follows from the positions: 9 - 6 + 1 = 4. FieldNo counts from 1, so the
        // description at index 2 has number 3.
        EXPECT_EQ(reader_.FieldDescs[1].Length, 4);
        EXPECT_EQ(reader_.FieldDescs[1].DataType, QStringLiteral("WIDESTRING"));
        EXPECT_EQ(reader_.FieldDescs[2].FieldNo, 3);
    }
}

TEST_F(TextSourceTest, HeaderFooterAndLimits) {
    // Seven lines, the fourth of them empty. With two header lines and one footer line, four rows
    // are left: a, the empty line as a null, b and c.
    const QString file = Write(QStringLiteral("hf.csv"), "h1\r\nh2\r\na\r\n\r\nb\r\nc\r\nf1\r\n");
    struct Case {
        int header, footer;
        bool all;
        // Used as the record limit when all is false; the rows with all set to true carry 0 there,
        // and it does not hold back any line.
        int limit;
        QList<QStringList> rows;
        QStringList info;  // the lines after "Source File: "
    };
    const Case cases[] = {
        {2, 1, true, 0, {{"a"}, {kNullText}, {"b"}, {"c"}}, {"Read 4 Line(s)"}},
        {2, 0, true, 0, {{"a"}, {kNullText}, {"b"}, {"c"}, {"f1"}}, {"Read 5 Line(s)"}},
        {0, 1, true, 0, {{"h1"}, {"h2"}, {"a"}, {kNullText}, {"b"}, {"c"}}, {"Read 6 Line(s)"}},
        {2, 1, false, 2, {{"a"}, {kNullText}}, {"Read first 2 lines", "Read 2 Line(s)"}},
        // A limit of 0 still hands over a first data line; a header line
        // first hands over nothing.
        {0, 0, false, 0, {{"h1"}}, {"Read first 0 lines", "Read 1 Line(s)"}},
        {1, 0, false, 0, {}, {"Read first 0 lines", "Read 0 Line(s)"}},
        {7, 0, true, 0, {}, {"Read 0 Line(s)"}},
        // A header count beyond 2^31 holds every line.
        {-1, 0, true, 0, {}, {"Read 0 Line(s)"}},
    };
    for (const Case& k : cases) {
        TReaderConnection c = Csv(file);
        // The table's int column cannot hold the large count, so -1 stands for it. 3000000000 fits
        // an unsigned 32-bit number but would turn negative in a signed one, and a negative count
        // would skip no lines.
        c.HeaderLines = k.header < 0 ? 3000000000u : std::uint32_t(k.header);
        c.FooterLines = k.footer;
        c.ReadAllData = k.all;
        c.NoOfRecordsToRead = k.limit;
        Read(c, 1);
        EXPECT_EQ(rows_, k.rows) << k.header << k.footer << k.all;
        QStringList info;
        for (const QString& l : Lines("Information")) {
            // Keeps just the messages about the limit and the count, since the log has other
            // Information lines too. mid(12) then cuts off "Information|", which is twelve
            // characters long.
            if (l.contains("Read first ") || l.contains(" Line(s)")) {
                info << l.mid(12);
            }
        }
        EXPECT_EQ(info, k.info) << k.header << k.footer << k.all;
        // A file read to its end that gives no row says why.
        EXPECT_EQ(log_.filter("Warning|No row was read: the file's ").size(),
                  k.rows.isEmpty() && k.all ? 1 : 0)
            << k.header << k.footer << k.all;
        // The check for rows comes first because last() may not be called on an empty list.
        if (!k.rows.isEmpty() && k.all) {
            EXPECT_EQ(last_.last(), 1);
        }
    }
}

TEST_F(TextSourceTest, FlagsOfTheSecondRecordAndNoDataPerFile) {
    QStringList flags;
    // Takes the place of the fixture's handler and notes both marks as two digits: "10" is a first
    // record, "01" a last one.
    reader_.onSetData = [&](const TTrValues&) {
        const TReaderConnection& c = reader_.Connection();
        flags << QStringLiteral("%1%2").arg(c.FirstRecordFile).arg(c.LastRecordFile);
    };
    const QString two = Write(QStringLiteral("n1.csv"), "1\r\n2\r\n");
    Write(QStringLiteral("n2.csv"), "");
    Write(QStringLiteral("n3.csv"), "1\r\n2\r\n3\r\n");
    // The last record of a file, by its last line or by the record limit,
    // is not also its first.
    TReaderConnection c = Csv(two);
    Read(c, 1);
    EXPECT_EQ(flags, (QStringList{"10", "01"}));
    flags.clear();
    c = Csv(dir_.filePath(QStringLiteral("n3.csv")));
    // The file has three records and the limit is two, so the second one must carry the last mark
    // although another line follows it in the file.
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c, 1);
    EXPECT_EQ(flags, (QStringList{"10", "01"}));

    QStringList noData;
    // While files are read by mask, the connection's SourceFile names the current one. That tells
    // which file had no data: of the three files the mask finds, just the empty n2.csv is
    // reported.
    reader_.onNoData = [&](const TTrValues&) { noData << reader_.Connection().SourceFile; };
    c = Csv(two);
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("n*.csv");
    Read(c, 1);
    EXPECT_EQ(noData, QStringList{dir_.filePath(QStringLiteral("n2.csv"))});
}

TEST_F(TextSourceTest, QuotedValueOverLinesAndTheFooter) {
    // The record spanning the last lines is still marked last.
    TReaderConnection c =
        Csv(Write(QStringLiteral("ml.csv"), "a,\"x\r\n\r\ny\"\r\nb,\"open\r\nend\r\n"));
    // By lines the file is: 1 to 3 the record of a, whose quoted value spans an empty line, 4 the
    // start of the open value, 5 the footer. The count in the log is of records, so five lines
    // give "Read 2 Line(s)".
    c.FooterLines = 1;
    Read(c, 2);
    // The footer test looks only behind the current line: the open value of
    // the last data line pulls in the footer line.
    EXPECT_EQ(rows_, (QList<QStringList>{{"a", "x\r\n\r\ny"}, {"b", "open\r\nend"}}));
    EXPECT_EQ(last_, (QList<int>{0, 1}));
    EXPECT_THAT(Lines("Warning"),
                ElementsAre("Warning|The quoted value opened on line 4 is not closed before the "
                            "end of the data; it holds the rest of the data"));
    EXPECT_THAT(log_, Contains("Information|Read 2 Line(s)"));

    // Without a footer the last line belongs to the open value anyway, so the row is the same. The
    // CR LF at the very end of the file does not become part of the value.
    c.FooterLines = 0;
    Read(c, 2);
    EXPECT_EQ(rows_.last(), (QStringList{"b", "open\r\nend"}));
    EXPECT_EQ(last_.last(), 1);
}

// The header line is compared with the source fields as it was split, an
// open quote there taking in no data line and earning no Warning of its own.
TEST_F(TextSourceTest, TheHeaderLineIsComparedWithTheSourceFields) {
    TReaderConnection c = Csv(Write(QStringLiteral("h.csv"), "F2,\"F1\r\n1,2\r\n3,4\r\n"));
    c.HeaderLines = 1;
    // Values go to fields by position, not by header name: F1 gets column 1 even though the header
    // calls that column F2. If the open quote in the header took in more lines, both data rows
    // would be lost to it.
    Read(c, 2);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", "2"}, {"3", "4"}}));
    EXPECT_EQ(Lines("Warning"),
              (QStringList{"Warning|The job script's SourceFields list F1 as field 1, but the "
                           "header has it as column 2; the field reads column 1",
                           "Warning|The job script's SourceFields list F2 as field 2, but the "
                           "header has it as column 1; the field reads column 2"}));
}

TEST_F(TextSourceTest, BadInputIsReadAndReported) {
    // More and fewer values than fields, and bytes that are not UTF-8.
    TReaderConnection c =
        Csv(Write(QStringLiteral("bad.csv"),
                  "a,b,c\r\na,b,c,d,e\r\na\r\n\r\nx\xff\xfey,\xef\xbf\xbd\r\nq,r,s,t\r\n"));
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    Read(c, 3);
    const QString bad = QString(QChar::ReplacementCharacter);
    // The bytes FF and FE each become one U+FFFD, giving two in a row, while the warning counts
    // the line once. The second value of that line is a correctly encoded U+FFFD and reads as
    // itself.
    EXPECT_EQ(rows_, (QList<QStringList>{{"a", "b", "c"},
                                         {"a", "b", "c"},
                                         {"a", kNullText, kNullText},
                                         {kNullText, kNullText, kNullText},
                                         {"x" + bad + bad + "y", bad, kNullText},
                                         {"q", "r", "s"}}));
    EXPECT_THAT(
        Lines("Warning"),
        ElementsAre("Warning|2 line(s) held more values than the 3 source field(s); the values "
                    "beyond were not read (first: line 2)",
                    "Warning|2 line(s) held fewer values than the 3 source field(s); the missing "
                    "fields are null (first: line 3)",
                    "Warning|1 line(s) held bytes that are not valid UTF-8 text; each was read as "
                    "the replacement character U+FFFD (first: line 5)"));
    // Malformed data leads to warnings; the error mark stays unset and the read completes.
    EXPECT_FALSE(reader_.ErrorSeen());
}

// Lines of every length fall across the ends of the read buffer, CR LF
// pairs among them; a value longer than the buffer, quoted values over lines
// and a file that ends inside quotes come back as written, with each
// terminator the file allows.
TEST_F(TextSourceTest, LinesAcrossTheReadBuffersEnds) {
    for (const char* const eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol);
        QByteArray bytes;
        QList<QStringList> want;
        // Adds a line to the file and its row to the expected rows in one step, so the two cannot
        // drift apart. One call is one record, even if the line holds a break inside quotes.
        const auto add = [&](const QByteArray& line, const QStringList& values) {
            bytes += line + eol;
            want << values;
        };
        const QString e = QString::fromUtf8("\xc3\xa9");
        const qsizetype buffer = TzubFileReader::kDefaultBufferSize;
        bool cut = false;
        for (int i = 0; bytes.size() < 2 * buffer + 5000; ++i) {
            // The buffer's first end between the CR and the LF of a line.
            if (!cut && bytes.size() + 300 > buffer) {
                // "fill," and the closing comma make six bytes, so with this filler the line's
                // text ends at size buffer - 1. Under CR LF the CR is then the last byte of the
                // first buffer and the LF the first byte of the next. An ordinary line is shorter
                // than 300 bytes, so the test above catches the spot early enough for the filler's
                // length to stay positive.
                const QByteArray filler(buffer - 1 - bytes.size() - 6, 'f');
                // The comma at the end opens a third, empty value. The row is null there but not
                // short of values, so it does not add to the count of lines with fewer values.
                add("fill," + filler + ",", {"fill", QString::fromLatin1(filler), kNullText});
                cut = true;
            }
            // The length runs from 0 to 96 and starts over, which shifts the line ends against the
            // buffer's end. For i = 2 the line is 2,"pp""qé",pp and gives 2, pp"qé and pp. Where i
            // is a multiple of 97 the third value is empty and so null.
            const QByteArray pad(i % 97, 'p');
            add(QByteArray::number(i) + ",\"" + pad + "\"\"q\xc3\xa9\"," + pad,
                {QString::number(i), QString::fromLatin1(pad) + "\"q" + e,
                 pad.isEmpty() ? kNullText : QString::fromLatin1(pad)});
            // One value longer than the whole buffer, with a delimiter and a line break inside its
            // quotes. The loop must get as far as i = 15000, because the line number expected at
            // the end counts the extra line this value makes.
            if (i == 15000) {
                const QByteArray huge(TzubFileReader::kDefaultBufferSize + 300, 'h');
                add("huge,\"" + huge + "," + eol + "x\",end",
                    {"huge", QString::fromLatin1(huge + "," + eol + "x"), "end"});
            }
        }
        // Ends the file inside quotes, without a terminator. The value keeps what was read, and
        // the row has two values for three fields, so this line earns both expected warnings.
        bytes += "last,\"open";
        want << QStringList{"last", "open", kNullText};
        TReaderConnection c = Csv(Write(QStringLiteral("across.csv"), bytes));
        c.FileEncoding = TZubFileEncoding::ftUTF8;
        // The second character is LF for "\r\n" and the closing zero for "\n", so it tells the two
        // apart.
        c.LineTerminator = QString::fromLatin1(eol[1] ? "{CR}+{LF}" : "{LF}");
        Read(c, 3);
        ASSERT_EQ(rows_.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            ASSERT_EQ(rows_[i], want[i]) << i;
        }
        EXPECT_EQ(last_.last(), 1);
        // The huge value's line break makes the lines one more than the rows.
        const QString lastLine = QString::number(want.size() + 1);
        EXPECT_THAT(Lines("Warning"),
                    ElementsAre("Warning|The quoted value opened on line " + lastLine +
                                    " is not closed before the end of the data; it holds the "
                                    "rest of the data",
                                "Warning|1 line(s) held fewer values than the 3 source field(s); "
                                "the missing fields are null (first: line " +
                                    lastLine + ")"));
    }
}

// A UTF-8 file, whose data lines are split on their bytes, gives the rows,
// last-row marks and warnings of its UTF-16 twin, whose lines are decoded
// first: malformed bytes, characters of several bytes at the edges of values
// and across the read buffer's end, quotes at the ends of values, empty
// values, quoted line breaks and a last line without its terminator.
TEST_F(TextSourceTest, Utf8LinesSplitOnTheirBytesAsTheirUtf16Twin) {
    for (const char* const eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol);
        // The @ in a line is replaced by a run of 0 to 36 letters p. Nine kinds and 37 lengths
        // share no factor, so the same pair of kind and length comes back only after 333 lines.
        const QByteArray kinds[] = {
            "\"S\xc3\xa3o @\",\xe2\x82\xac@,\xf0\x9f\x9a\x9a",
            "\"a \"\"q\"\" \xf0\x9f\x98\x80\",,@\xc3\xa9",
            ",,",
            "\"open" + QByteArray(eol) + "@ line\",x,\"\"",
            "bad \x80 byte,\"cut \xe2\x82\",x",
            "\"x\"\xc3\xa9,\"y\"z",
            "\"@\"\xc3\xa9",
            "\xef\xbb\xbf,bom\xef\xbf\xbe,\xed\xa0\x80",
            "\"\xce\xb1\xce\xb2\",@\xe6\x97\xa5\xe6\x9c\xac,\"@\"",
        };
        const qsizetype buffer = TzubFileReader::kDefaultBufferSize;
        QByteArray bytes = "id,text,more,last" + QByteArray(eol);
        bool cut = false;
        for (int i = 0; bytes.size() < buffer + 20000; ++i) {
            // "cut," is four bytes, so the filler ends at size buffer - 1 and the two-byte letter
            // after it has its first byte as the last one of the buffer and its second byte in the
            // next.
            if (!cut && bytes.size() + 300 > buffer) {
                // A character of two bytes across the buffer's end, and one
                // of four bytes cut by it on the next line.
                bytes += "cut," + QByteArray(buffer - 1 - bytes.size() - 4, 'f') + "\xc3\xa9,x" +
                         eol + "\"\xf0\x9f\x98\x80\"," + QByteArray(3, '\xe2') + eol;
                cut = true;
            }
            QByteArray line = kinds[i % std::size(kinds)];
            line.replace('@', QByteArray(i % 37, 'p'));
            bytes += QByteArray::number(i) + "," + line + eol;
        }
        bytes += "end,\"q\"";

        // The twin: each line of the file decoded as the reader decodes it.
        QStringDecoder decoder(
            QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text;
        // Splitting at LF cannot cut a character, since that byte does not occur inside a longer
        // UTF-8 sequence. Decoding piece by piece keeps a broken sequence at the end of a line
        // from touching the next line. Under CR LF the CR stays at the end of its piece and so
        // reaches the twin.
        for (const QByteArray& line : bytes.split('\n')) {
            // Puts the LF back between pieces and none after the last one. It works for empty
            // pieces too, because the header line makes the text non-empty from the start.
            if (!text.isEmpty()) {
                text += u'\n';
            }
            QString decoded;
            DecodeUtf8Line(decoded, line, decoder);
            text += decoded;
        }
        // Written without a byte-order mark, so the second read has to name the encoding.
        QStringEncoder utf16(QStringConverter::Utf16LE);
        const QByteArray twin = utf16.encode(text);

        TReaderConnection c = Csv(Write(QStringLiteral("bytes.csv"), bytes));
        c.HeaderLines = 1;
        c.FileEncoding = TZubFileEncoding::ftUTF8;
        c.LineTerminator = QString::fromLatin1(eol[1] ? "{CR}+{LF}" : "{LF}");
        Read(c, 4);
        // Copies, because the second Read() empties the members before it fills them with the
        // twin's results.
        const QList<QStringList> rows = rows_;
        const QList<int> last = last_;
        const QStringList warnings = Lines("Warning");
        c.SourceFile = Write(QStringLiteral("twin.csv"), twin);
        c.FileEncoding = TZubFileEncoding::ftUTF16LSB;
        Read(c, 4);
        ASSERT_EQ(rows.size(), rows_.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i], rows_[i]) << i;
        }
        EXPECT_EQ(last, last_);
        QStringList twinWarnings = Lines("Warning");
        // Only UTF-8 has bytes that are not valid in it.
        const QStringList invalid = warnings.filter(QStringLiteral("UTF-8"));
        // All invalid lines together give one warning. It is taken out before the comparison; what
        // is left must match the twin's warnings word for word, including counts and first line
        // numbers.
        EXPECT_EQ(invalid.size(), 1);
        QStringList others = warnings;
        others.removeAll(invalid.value(0));
        EXPECT_EQ(others, twinWarnings);
    }
}

// A file cut while it is read ends early, in the middle of a value: the
// read says that it got shorter.
TEST_F(TextSourceTest, AFileCutWhileReadIsAWarning) {
    // 2 + 98 + 2 = 102 bytes a line. The file is about four buffers long and is later cut shortly
    // after two, so the cut lies well beyond the data needed for the first row.
    const QByteArray line = "1," + QByteArray(98, 'v') + "\r\n";
    const int lines = 4 * TzubFileReader::kDefaultBufferSize / line.size();
    const QString path = Write(QStringLiteral("cut.csv"), line.repeated(lines));
    const qint64 cutAt = 2 * TzubFileReader::kDefaultBufferSize + 10;
    bool cut = false;
    const auto keep = reader_.onSetData;
    // Shortens the file from inside the callback, when the reader has it open and has already
    // noted its size. The old handler is called first so that rows_ is still filled. After a
    // successful cut the file is left alone.
    reader_.onSetData = [&](const TTrValues& row) {
        keep(row);
        if (!cut) {
            cut = QFile::resize(path, cutAt);
        }
    };
    Read(Csv(path), 2);
    ASSERT_TRUE(cut);
    EXPECT_LT(rows_.size(), lines);
    // The first number is the size at opening, 102 times the line count; the second is the size
    // after the cut.
    EXPECT_EQ(Lines("Warning"),
              QStringList{QStringLiteral("Warning|The file got shorter while it was read (%1 "
                                         "bytes when opened, %2 at the end): it was cut, and its "
                                         "last row may be cut short")
                              .arg(line.size() * lines)
                              .arg(cutAt)});
    // Read whole, the same file says nothing.
    reader_.onSetData = keep;
    // The file is still the shortened one, yet there is no warning: what counts is a change of
    // size during the read, not how the last line ends.
    Read(Csv(path), 2);
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

// A line or quoted value beyond the reader's MaxValueSize fails the read,
// naming its line, before it is gathered whole; one up to it reads.
TEST_F(TextSourceTest, AValueBeyondTheValueSizeFailsTheRead) {
    reader_.MaxValueSize = 1000;
    const QByteArray big(1001, 'v');
    // Widens each byte to a little-endian UTF-16 unit behind a byte-order mark, which the ftAuto
    // setting below uses to find the encoding.
    const auto utf16 = [](const QByteArray& latin1) {
        QByteArray out("\xff\xfe");
        for (const char c : latin1) {
            out += c;
            out += '\0';
        }
        return out;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        QString error;  // empty: the file reads
        int rows;       // handed on before the error
    } cases[] = {
        {"a long line", "1,a\r\n2," + big + "\r\n",
         "Line 2 holds a line or value of more than 1000 bytes, the most a read takes "
         "(raise it with the job script's MaxValueSize=MiB or run_job --max-value-size MiB)",
         1},
        {"a long quoted value over lines",
         "1,\"" + QByteArray(600, 'v') + "\r\n" + QByteArray(600, 'v') + "\"\r\n",
         "Line 2 holds a line or value of more than 1000 bytes, the most a read takes "
         "(raise it with the job script's MaxValueSize=MiB or run_job --max-value-size MiB)",
         0},
        {"a long UTF-16 line", utf16("1," + QByteArray(600, 'v') + "\r\n"),
         "Line 1 holds a line or value of more than 1000 bytes, the most a read takes "
         "(raise it with the job script's MaxValueSize=MiB or run_job --max-value-size MiB)",
         0},
        {"a line at the size", "1," + QByteArray(998, 'v') + "\r\n", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TReaderConnection csv = Csv(Write(QStringLiteral("long.csv"), c.bytes));
        csv.FileEncoding = TZubFileEncoding::ftAuto;
        reader_.SetConnection(csv);
        Fields(2);
        rows_.clear();
        QString error;
        // The failure leaves ReadData() as a ReaderError. If nothing is thrown, error stays empty,
        // which is what the case that reads expects.
        try {
            reader_.ReadData();
        } catch (const ReaderError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rows_.size(), c.rows);
    }
}

// The connection's MaxValueSize (MiB, as a job script or run_job sets it)
// takes the place of the reader's own bound, above it or below it.
TEST_F(TextSourceTest, TheConnectionsValueSizeTakesThePlaceOfTheReaders) {
    reader_.MaxValueSize = 1000;
    TReaderConnection raised =
        Csv(Write(QStringLiteral("raised.csv"), "1," + QByteArray(2000, 'v') + "\r\n"));
    // The connection counts in MiB, the reader in bytes. The line of 2002 bytes is above the
    // reader's 1000 and below 1 MiB, so it reads only if the connection's value wins.
    raised.MaxValueSize = 1;
    Read(raised, 2);
    ASSERT_EQ(rows_.size(), 1);

    // Now the other way round: the reader would allow 64 MiB, and the line of 1048578 bytes must
    // fail at the connection's 1 MiB. A bound of whole MiB is also named in MiB in the message,
    // where the 1000 above is given in bytes.
    reader_.MaxValueSize = std::int64_t(64) << 20;
    const QByteArray over(1 << 20, 'v');  // with "1," one MiB and two bytes
    TReaderConnection lowered = Csv(Write(QStringLiteral("lowered.csv"), "1," + over + "\r\n"));
    lowered.MaxValueSize = 1;
    QString error;
    try {
        Read(lowered, 2);
    } catch (const ReaderError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error,
              "Line 1 holds a line or value of more than 1 MiB, the most a read takes (raise it "
              "with the job script's MaxValueSize=MiB or run_job --max-value-size MiB)");
    EXPECT_TRUE(rows_.isEmpty());
}

TEST_F(TextSourceTest, EmptyFileAndFileThatVanishes) {
    TReaderConnection c = Csv(Write(QStringLiteral("empty.csv"), ""));
    int noData = 0;
    reader_.onNoData = [&](const TTrValues&) { ++noData; };
    // An empty file is not an error. It calls onNoData once, logs a count of 0 and leaves the
    // progress at its start.
    Read(c, 2);
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData, 1);
    EXPECT_THAT(log_, Contains("Information|Read 0 Line(s)"));
    EXPECT_EQ(reader_.StatusInfo().Position, 0);
    EXPECT_FALSE(reader_.ErrorSeen());

    // Listed, then gone before it is read: logged, seen, and the next file is
    // still read.
    const QString gone = Write(QStringLiteral("m1.csv"), "1\r\n");
    Write(QStringLiteral("m2.csv"), "2\r\n");
    c = Csv(gone);
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("m*.csv");
    // This callback runs after the files were listed and before the current one is opened, so
    // removing the file here makes the open fail for a file that was found.
    reader_.onSourceChanged = [&] {
        if (reader_.Connection().SourceFile == gone) {
            QFile::remove(gone);
        }
    };
    Read(c, 1);
    EXPECT_EQ(rows_, (QList<QStringList>{{"2"}}));
    EXPECT_THAT(log_, Contains("Error|Cannot open source file " + gone +
                               " Or file name is empty  File open error"));
    EXPECT_TRUE(reader_.ErrorSeen());
}

// A file the user may not read is logged and the next file is read; a pipe
// that matches the mask is left out instead of waiting for a writer, and a
// name that is not UTF-8 is left out with a Warning, not silently.
TEST_F(TextSourceTest, UnreadableFilesAndPipesDoNotStopTheRead) {
    // A temporary directory is open to its owner alone. The other user needs read permission to
    // list it and execute permission to reach the files inside; without these the test would fail
    // for the directory and not for the one locked file.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    const QString first = Write(QStringLiteral("u1.csv"), "1\r\n");
    const QString locked = Write(QStringLiteral("u2.csv"), "2\r\n");
    Write(QStringLiteral("u3.csv"), "3\r\n");
    // Takes all permissions away. The file is still listed, since listing needs rights on the
    // directory and not on the file.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const QString pipe = dir_.filePath(QStringLiteral("u4.csv"));
    // Opening a pipe for reading waits until some process opens it for writing, and here none
    // does. If the reader tried it, the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // The name is put together as bytes because a QString cannot carry the lone FF byte through to
    // the file system.
    const QByteArray notUtf8 = QFile::encodeName(dir_.path()) + "/u5\xff.csv";
    ASSERT_EQ(::close(::creat(notUtf8.constData(), 0644)), 0);
    TReaderConnection c = Csv(first);
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("u*.csv");
    {
        // The change of user lasts for this block, so it covers the read and ends before the
        // checks. It is needed because a superuser may read a file whatever its permissions are.
        testing::TAsOtherUser other;
        Read(c, 1);
    }
    EXPECT_EQ(rows_, (QList<QStringList>{{"1"}, {"3"}}));
    // The count takes in u1, u2 and u3: the locked file is found and fails later, while the pipe
    // and the badly named file are left out before anything is opened.
    EXPECT_THAT(log_, Contains("Information|Found: 3 files to read"));
    EXPECT_THAT(log_, Contains("Error|Cannot open source file " + locked +
                               " Or file name is empty  File open error"));
    EXPECT_THAT(log_, Contains("Warning|" + pipe +
                               " is left out: it is not a regular file (a named pipe, socket, "
                               "device or broken link)"));
    EXPECT_THAT(log_, Contains("Warning|" + dir_.filePath(QString::fromUtf8("u5\uFFFD.csv")) +
                               " is left out: its name is not valid UTF-8 text (shown with "
                               "U+FFFD)"));
    EXPECT_TRUE(reader_.ErrorSeen());
}

// A named file is read alone and by its exact name; a mask has letter case.
TEST_F(TextSourceTest, NamedFileAndMaskMatchWithLetterCase) {
    // This name and the next differ in their first letter's case alone, so the test needs a file
    // system that keeps the two apart.
    const QString named = Write(QStringLiteral("Orders.csv"), "upper\r\n");
    Write(QStringLiteral("orders.csv"), "lower\r\n");
    const QString star = Write(QStringLiteral("o*.csv"), "star\r\n");
    Read(Csv(named), 1);
    EXPECT_EQ(rows_, (QList<QStringList>{{"upper"}}));
    EXPECT_THAT(log_, Contains("Information|Found: 1 files to read"));
    // Without UseFilesMask the star is an ordinary character of the name. Taken as a pattern, the
    // name would match orders.csv as well and give a second row.
    Read(Csv(star), 1);
    EXPECT_EQ(rows_, (QList<QStringList>{{"star"}}));

    TReaderConnection c = Csv(named);
    c.UseFilesMask = true;
    // The question mark stands for one character. The mask fits orders.csv but not Orders.csv,
    // whose capital O differs, nor the file named with a star.
    c.FilesMask = QStringLiteral("o?ders.csv");
    Read(c, 1);
    EXPECT_EQ(rows_, (QList<QStringList>{{"lower"}}));
}

TEST_F(TextSourceTest, OtherSplittersThroughTheFile) {
    const QString file = Write(QStringLiteral("s.txt"), "''a||b''||c||||d\r\n");
    // One line read with four settings. A blank quote counts as no quote at all. With the quote ''
    // the fourth value is the last one, so the fifth field is null. With the quote ' the two
    // leading quotes are an empty value, and the a right behind them starts the next one; the
    // quotes after b stay as text, since that value did not begin with one.
    const struct {
        const char* delimiter;
        const char* quote;
        QStringList row;
    } cases[] = {
        {"||", "", {"''a", "b''", "c", kNullText, "d"}},
        {"||", "''", {"a||b", "c", kNullText, "d", kNullText}},
        {"|", " ", {"''a", kNullText, "b''", kNullText, "c"}},
        {"|", "'", {kNullText, "a", kNullText, "b''", kNullText}},
    };
    for (const auto& k : cases) {
        TReaderConnection c = Csv(file);
        c.Delimiter = QString::fromLatin1(k.delimiter);
        c.Quote = QString::fromLatin1(k.quote);
        Read(c, 5);
        EXPECT_EQ(rows_, (QList<QStringList>{k.row})) << k.delimiter << k.quote;
    }
    // Delimiters and quotes that no 8-bit code page holds.
    TReaderConnection c = Csv(Write(QStringLiteral("box.txt"), "a│‖b│c‖│d\r\n"));
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    // Both characters take three bytes in UTF-8, so a split that works on bytes has to compare the
    // whole sequence. The delimiter between the two quotes stays in the value.
    c.Delimiter = QString::fromUtf8("│");
    c.Quote = QString::fromUtf8("‖");
    Read(c, 3);
    EXPECT_EQ(rows_, (QList<QStringList>{{"a", QString::fromUtf8("b│c"), "d"}}));
}

TEST_F(TextSourceTest, AbortStopsBeforeTheNextLine) {
    TReaderConnection c = Csv(Write(QStringLiteral("ab.csv"), "1\r\n2\r\n3\r\n"));
    reader_.SetConnection(c);
    Fields(1);
    int seen = 0;
    reader_.onSetData = [&](const TTrValues&) {
        // The mark is set while the second row is being handled. That row still counts, and the
        // third line is not handed over, so the log says two lines.
        if (++seen == 2) {
            reader_.AbortExecution = true;
        }
    };
    reader_.ReadData();
    EXPECT_EQ(seen, 2);
    EXPECT_THAT(log_, Contains("Information|Read 2 Line(s)"));
}

TEST_F(TextSourceTest, FieldEstimate) {
    // The estimate is the largest position of a last non-empty value: "a,b,c," gives 3, because
    // the empty value at the end does not count, and in the fourth case the quoted "x,y" stands at
    // position 4. The first case has just two values, but its empty line raises the result to 4;
    // "a,b," has no such line and stays at 2.
    const struct {
        const char* bytes;
        int want;
    } cases[] = {
        {"\r\na,b\r\n", 4},
        {"a,b,c,\r\n", 3},
        {"a,b,\r\n", 2},
        {"a,,,\"x,y\",,\r\nb\r\n", 4},
        {"", 0},
        // As the rows are read: a doubled quote stands for one, and a quoted
        // value may run over a line end.
        {"19,\"\"\"Romashka\"\", OOO\",Moscow\r\n", 3},
        {"1,\"two\r\nlines, one value\",3\r\n4,5\r\n", 3},
    };
    int k = 0;
    for (const auto& e : cases) {
        reader_.SetConnection(Csv(Write(QStringLiteral("est%1.csv").arg(k++), e.bytes)));
        EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), e.want) << e.bytes;
    }
    TReaderConnection c = Csv(QString());
    // An empty file name gives the default of 4, while a named file that does not exist gives 0
    // and one logged error.
    reader_.SetConnection(c);
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 4);
    log_.clear();
    reader_.SetConnection(Csv(dir_.filePath(QStringLiteral("none.csv"))));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 0);
    // An assertion, because the next line reads the first entry, which must exist.
    ASSERT_EQ(log_.size(), 1);
    EXPECT_TRUE(log_[0].startsWith("Error|Cannot open source file")) << log_[0].toStdString();
    // A failed open leaves no line reader behind in the reader.
    EXPECT_FALSE(reader_.ImportFile());
}

}  // namespace
}  // namespace kestrava
