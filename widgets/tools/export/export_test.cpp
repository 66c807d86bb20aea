/*
 * Exports a small table in each format and reads the files back with independent programs:
 * Python's csv, openpyxl and xlrd, then unrtf and xmllint. The fixture loads three SQLite records
 * into a table behind a grid, and a recording prompter answers the dialogs and logs what was
 * asked. Python scripts print JSON, which the helpers turn into lists of kinds and texts to
 * compare. The last test skips the grid and calls DataSetToXLS directly on a table built by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/session.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_text.h"
#include "uitesting/recording_prompter.h"
#include "widgets/grid/cursor_load.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/export/grid_text_export.h"
#include "widgets/tools/export/workbook.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// Runs a reader of exported files; fails the test when it does not end well.
QByteArray RunToolBytes(const QString& program, const QStringList& args) {
    // The failure recorded here does not stop the calling test. It goes on with empty bytes, so
    // callers check sizes before they index into the result.
    QProcess p;
    p.start(program, args);
    // Three separate failures are caught: the program did not start or took over a minute, it
    // crashed, or it ended with a nonzero code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

// For tools that print UTF-8; unrtf does not, so its test takes the raw bytes.
QString RunTool(const QString& program, const QStringList& args) {
    return QString::fromUtf8(RunToolBytes(program, args));
}

// Debian's interpreter, which the python3-openpyxl and python3-xlrd
// packages serve (a python3 earlier in PATH may lack them).
QJsonArray Python(const char* script, const QString& file) {
    // The file name arrives in the script as sys.argv[1]. Output that is not JSON gives an empty
    // array, which the size assertions catch.
    return QJsonDocument::fromJson(RunTool(QStringLiteral("/usr/bin/python3"),
                                           {QStringLiteral("-c"), QLatin1String(script), file})
                                       .toUtf8())
        .array();
}

// Every cell as [kind, text] in row order.
constexpr char kReadXlsx[] = R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
def cell(v):
    if v is None: return ['null', '']
    if isinstance(v, bool): return ['bool', str(v)]
    if isinstance(v, int): return ['int', str(v)]
    if isinstance(v, float): return ['float', repr(v)]
    if isinstance(v, datetime.datetime): return ['date', v.strftime('%Y-%m-%d')]
    return ['text', v]
ws = wb.active
print(json.dumps([[cell(c.value) for c in row] for row in ws.iter_rows()]))
)";
// Gives the same pairs as the xlsx reader, from the first sheet. This format has one number type,
// so a number without a fraction counts as int: 1.0 becomes '1', and 2.5 stays a float.
constexpr char kReadXls[] = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=False)
sh = book.sheet_by_index(0)
def cell(c):
    if c.ctype == xlrd.XL_CELL_EMPTY: return ['null', '']
    if c.ctype == xlrd.XL_CELL_TEXT: return ['text', c.value]
    if c.ctype == xlrd.XL_CELL_DATE:
        t = xlrd.xldate_as_tuple(c.value, book.datemode)
        return ['date', '%04d-%02d-%02d' % t[:3]]
    if c.ctype == xlrd.XL_CELL_NUMBER:
        return ['int', str(int(c.value))] if c.value == int(c.value) else ['float', repr(c.value)]
    return ['other', str(c.value)]
print(json.dumps([[cell(sh.cell(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]))
)";
// Yields plain strings, not pairs, since delimited text has no types. The separator follows from
// the file extension. An empty newline argument and splitlines(True) keep the line ends, so a line
// break inside quotes reaches the csv reader intact.
constexpr char kReadCsv[] = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    text = f.read()
sep = '\t' if sys.argv[1].endswith('.tab') else ','
print(json.dumps(list(csv.reader(text.splitlines(True), delimiter=sep))))
)";

// Works only on rows of pairs, thus on workbook rows.
QStringList Kinds(const QJsonArray& row) {
    QStringList out;
    for (const QJsonValue& c : row)
        out << c.toArray().at(0).toString();
    return out;
}
// Takes both row shapes: the second item of a pair from a workbook, or the bare string from
// delimited text.
QStringList Texts(const QJsonArray& row) {
    QStringList out;
    for (const QJsonValue& c : row)
        out << (c.isArray() ? c.toArray().at(1).toString() : c.toString());
    return out;
}

// Members are destroyed in reverse order, so the grid goes before the table it points to, and the
// temporary folder goes last.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db::ConnectionSettings s;
        s.providerName = QStringLiteral("SQLite");
        s.database = dir.filePath(QStringLiteral("orders.db"));
        s.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"), QStringLiteral("True"));
        s.specificOptions.set(QStringLiteral("SQLite.UseUnicode"), QStringLiteral("True"));
        auto session = db::Session::open(s);
        session->execute(QStringLiteral(
            "create table orders (id integer, price float, customer varchar(40), day date, "
            "paid boolean, amount numeric(10,2))"));
        // The customer holds a comma and quotes, which forces CSV quoting, and the day exists only
        // in a leap year.
        session->execute(QStringLiteral(
            "insert into orders values (1, 2.5, 'Smith, \"Jr\"', '2024-02-29', 1, 12.50)"));
        // Here the text has a letter outside ASCII and a line break, which each format has to
        // encode in its own way.
        session->execute(QStringLiteral(
            "insert into orders values (2, 0.125, 'Müller\nline two', '1999-12-31', 0, 3)"));
        // All fields but the id are null, to show that nulls stay empty.
        session->execute(
            QStringLiteral("insert into orders values (3, null, null, null, null, null)"));
        auto stmt = session->prepare(QStringLiteral("select * from orders order by id"));
        auto cursor = stmt->open();
        // The session, statement and cursor end with this function, so from here on the tests
        // depend only on the rows held in the table.
        LoadCursor(table, *cursor);
        grid.SetDataSet(&table);
        // A position other than the first, so that an export which moved the current record would
        // show.
        table.SetRecNo(2);
    }

    // Queues the answer for the save dialog before starting the export that asks for it. The
    // filter index is the 1-based one of the dialog, and the path is returned even if the export
    // failed.
    QString Export(const QString& name, int filterIndex) {
        const QString path = dir.filePath(name);
        prompter.fileAnswers.push_back(FileChoice{path, filterIndex});
        tools.ExportGrid(grid);
        return path;
    }

    QTemporaryDir dir;
    RecordingPrompter prompter;
    TdmTools tools;
    TMemTable table;
    TDataGrid grid;
};

// The field names in the order of the create table statement, expected as the title row.
const QStringList kTitles{QStringLiteral("id"),       QStringLiteral("price"),
                          QStringLiteral("customer"), QStringLiteral("day"),
                          QStringLiteral("paid"),     QStringLiteral("amount")};

TEST_F(ExportTest, EveryFormatReadsBack) {
    // Delimited text: quoted where needed, tab once, then commas again.
    for (const QString& name :
         {QStringLiteral("a.csv"), QStringLiteral("a.tab"), QStringLiteral("b.csv")}) {
        SCOPED_TRACE(name.toStdString());
        // The tab file sits between two comma files to prove that its separator does not leak into
        // the next export.
        const QString path = Export(name, name.endsWith(QLatin1String(".tab")) ? 2 : 1);
        const QJsonArray rows = Python(kReadCsv, path);
        // One title row and three records. The assertion also guards the indexing below.
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(Texts(rows[0].toArray()), kTitles);
        EXPECT_EQ(Texts(rows[1].toArray()).mid(0, 3),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2.5"),
                               QStringLiteral("Smith, \"Jr\"")}));
        // The line break came back inside one field, so it did not split the record in two.
        EXPECT_EQ(Texts(rows[2].toArray()).at(2), QStringLiteral("Müller\nline two"));
        EXPECT_EQ(Texts(rows[3].toArray()), (QStringList{QStringLiteral("3"), {}, {}, {}, {}, {}}));
        // The csv reader accepts several line endings, so the raw first line is compared as well:
        // it must end in CR LF and use the right separator.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readLine(), name.endsWith(QLatin1String(".tab"))
                                    ? QByteArray("id\tprice\tcustomer\tday\tpaid\tamount\r\n")
                                    : QByteArray("id,price,customer,day,paid,amount\r\n"));
    }
    EXPECT_EQ(CsvSeparator(), QLatin1Char(','));

    // Workbooks: typed cells, dates with their format, nulls empty.
    for (int format : {3, 4}) {
        SCOPED_TRACE(format);
        const QString path =
            Export(format == 3 ? QStringLiteral("a.xls") : QStringLiteral("a.xlsx"), format);
        const QJsonArray rows = Python(format == 3 ? kReadXls : kReadXlsx, path);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(Texts(rows[0].toArray()), kTitles);
        // Booleans and the numeric(10,2) amount are neither whole-number, float nor date fields
        // for DataSetToXLS, so they arrive as text.
        EXPECT_EQ(
            Kinds(rows[1].toArray()),
            (QStringList{QStringLiteral("int"), QStringLiteral("float"), QStringLiteral("text"),
                         QStringLiteral("date"), QStringLiteral("text"), QStringLiteral("text")}));
        // The amount was inserted as 12.50 and is written as its display text, 12.5.
        EXPECT_EQ(Texts(rows[1].toArray()),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2.5"),
                               QStringLiteral("Smith, \"Jr\""), QStringLiteral("2024-02-29"),
                               QStringLiteral("True"), QStringLiteral("12.5")}));
        EXPECT_EQ(Texts(rows[2].toArray()).mid(1, 4),
                  (QStringList{QStringLiteral("0.125"), QStringLiteral("Müller\nline two"),
                               QStringLiteral("1999-12-31"), QStringLiteral("False")}));
        // Leaving out the id leaves five cells, each of them empty.
        EXPECT_EQ(Kinds(rows[3].toArray()).mid(1), QStringList(5, QStringLiteral("null")));
    }

    const QString rtf = Export(QStringLiteral("a.rtf"), 5);
    // unrtf passes the document's code-page bytes (Windows-1252) through.
    const QString text =
        QString::fromLatin1(RunToolBytes(QStringLiteral("unrtf"), {QStringLiteral("--text"), rtf}));
    // Only the presence of the values is checked, as the layout of the text is up to unrtf.
    for (const char* v : {"customer", "Smith, \"Jr\"", "2.5", "0.125", "12.5"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(v))) << v << "\n" << text.toStdString();
    // The byte 0xFC stands for ü in both Windows-1252 and Latin-1, which is why decoding as
    // Latin-1 works above.
    EXPECT_TRUE(text.contains(QStringLiteral("Müller"))) << text.toStdString();

    const QString html = Export(QStringLiteral("a.html"), 6);
    // With --noout the tool prints no document, so a good run returns an empty string; a nonzero
    // exit code already fails inside RunTool.
    EXPECT_EQ(RunTool(QStringLiteral("xmllint"),
                      {QStringLiteral("--html"), QStringLiteral("--noout"), html}),
              QString());
    // The first body row is record 1 and its third cell the customer. XPath's string() resolves
    // entities, so the escaped quotes come back as plain ones.
    const QString cells =
        RunTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--xpath"),
                                            QStringLiteral("string(//tbody/tr[1]/td[3])"), html});
    EXPECT_EQ(cells.trimmed(), QStringLiteral("Smith, \"Jr\""));
    // One heading cell for each of the six visible columns, and none in the body rows.
    EXPECT_EQ(
        RunTool(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--xpath"),
                                            QStringLiteral("count(//th)"), html})
            .trimmed(),
        QStringLiteral("6"));

    // Each export asked once whether to open the file, and nothing failed.
    const QStringList asked = prompter.Texts(PromptKind::Confirm);
    // Three text files, two workbooks, one RTF and one HTML file make seven questions.
    ASSERT_EQ(asked.size(), 7);
    EXPECT_EQ(asked.last(), QStringLiteral("File is saved.\rWould you like to open file \"") +
                                html + QStringLiteral("\" ?"));
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
    // Still the record chosen in SetUp: the exports read by index.
    EXPECT_EQ(table.RecNo(), 2);
    // The order of the entries is what gives the filter indexes 1 to 6 their meaning.
    EXPECT_EQ(prompter.prompts.front().request.filter,
              QStringLiteral("Comma delimited (*.csv)|*.csv|Tab delimited (*.tab)|*.tab|Microsoft "
                             "Excel (*.xls)|*.xls|Microsoft Excel (*.xlsx)|*.xlsx|Rich Text "
                             "Format|*.rtf|Html (*.html)|*.html"));
}

TEST_F(ExportTest, ReplacesOpensCancelsAndReportsFailures) {
    QList<QUrl> opened;
    // While this object lives, the URL to open is recorded here and no program is started.
    // Returning true reports success.
    const kestrava::testing::ScopedShellOpener shellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString path = dir.filePath(QStringLiteral("old.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The target already exists with content no reader would accept, so a readable workbook
        // afterwards proves that it was replaced whole.
        old.write("not a workbook");
    }
    prompter.confirmAnswers = {ConfirmAnswer::Yes};
    Export(QStringLiteral("old.xlsx"), 4);
    EXPECT_EQ(Python(kReadXlsx, path).size(), 4) << "the old file was replaced";
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // No temporary file may stay next to the result. Such names can begin with a dot, so hidden
    // files are listed too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".~")),
              QStringList());

    // Cancel in the file dialog does nothing.
    prompter.prompts.clear();
    // No file answer is queued, which the prompter treats as a cancel. The single prompt is the
    // file dialog itself, so neither a question nor an error followed.
    tools.ExportGrid(grid);
    ASSERT_EQ(prompter.prompts.size(), 1u);

    // A folder that does not exist: one error box, no question.
    prompter.prompts.clear();
    // These cover the shared text writer, through CSV and HTML, and both workbook formats.
    for (int format : {1, 3, 4, 6}) {
        prompter.fileAnswers.push_back(
            FileChoice{dir.filePath(QStringLiteral("missing/out.file")), format});
        tools.ExportGrid(grid);
    }
    const QStringList errors = prompter.Texts(PromptKind::Error);
    ASSERT_EQ(errors.size(), 4);
    // The message has to name the file that could not be written.
    for (const QString& e : errors)
        EXPECT_TRUE(e.contains(QStringLiteral("missing/out.file"))) << e.toStdString();
    EXPECT_TRUE(prompter.Texts(PromptKind::Confirm).isEmpty());
}

// Covers what the orders table lacks: no records, a single-precision field, a display label, a
// hidden field, a very long text and dates at the edge of what a workbook holds.
TEST(DataSetToXLSTest, EmptyTablesSinglesBooleansLongTextsAndOldDates) {
    QTemporaryDir dir;
    TdmTools tools;
    TMemTable t;
    t.AddField({QStringLiteral("ratio"), TFieldType::ftSingle});
    TFieldDef flag{QStringLiteral("flag"), TFieldType::ftBoolean};
    // The label, not the field name, is expected as the column title.
    flag.DisplayLabel = QStringLiteral("Is Set");
    t.AddField(flag);
    TFieldDef hidden{QStringLiteral("note"), TFieldType::ftWideMemo};
    // DataSetToXLS goes through the table's fields and ignores visibility, whereas the text
    // exports take only visible columns.
    hidden.Visible = false;
    t.AddField(hidden);
    t.AddField({QStringLiteral("since"), TFieldType::ftDate});
    t.Open();

    // Empty: the title row only (hidden fields too).
    for (bool xlsx : {true, false}) {
        TWorkbook wb;
        tools.DataSetToXLS(wb, xlsx, t, 1, 1);
        const QString path =
            dir.filePath(xlsx ? QStringLiteral("e.xlsx") : QStringLiteral("e.xls"));
        wb.SaveToFile(path);
        const QJsonArray rows = Python(xlsx ? kReadXlsx : kReadXls, path);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(Texts(rows[0].toArray()),
                  (QStringList{QStringLiteral("ratio"), QStringLiteral("Is Set"),
                               QStringLiteral("note"), QStringLiteral("since")}));
    }

    // A text longer than one record of shared strings, mixed with others.
    const QString longText = QString(6000, QChar(0x00e9)) + QStringLiteral("end");
    // The first date lies before the earliest one a workbook can store, and the next record holds
    // that earliest date, 1 January 1900.
    t.AppendRecord({0.75f, true, longText, rtl::EncodeDate(1899, 6, 1)});
    t.AppendRecord({1.5f, false, QStringLiteral("short"), rtl::EncodeDate(1900, 1, 1)});
    // Makes record 1 current, which the last check expects to find unchanged.
    t.First();
    for (bool xlsx : {true, false}) {
        SCOPED_TRACE(xlsx);
        TWorkbook wb;
        // Two sheets with the second active, to show that the data goes to the chosen sheet and
        // not simply to the first.
        tools.DataSetToXLS(wb, xlsx, t, 2, 2);
        EXPECT_EQ(wb.SheetCount(), 2);
        const QString path =
            dir.filePath(xlsx ? QStringLiteral("s.xlsx") : QStringLiteral("s.xls"));
        wb.SaveToFile(path);
        // The written sheet is the active one, which both readers open.
        const char* activeXls = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(1)
print(json.dumps([book.nsheets, sh.nrows, sh.cell(1, 0).value, sh.cell(1, 1).value,
                  sh.cell(1, 2).value, sh.cell(1, 3).value, sh.cell(2, 2).value,
                  sh.cell(2, 3).value]))
)";
        // openpyxl counts cells from 1 and xlrd from 0, so cell(2, 1) here is cell(1, 0) there.
        // The date is formatted because JSON cannot hold a datetime.
        const char* activeXlsx = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
sh = wb.active
print(json.dumps([len(wb.sheetnames), sh.max_row, sh.cell(2, 1).value, sh.cell(2, 2).value,
                  sh.cell(2, 3).value, sh.cell(2, 4).value, sh.cell(3, 3).value,
                  sh.cell(3, 4).value.strftime('%Y-%m-%d')]))
)";
        const QJsonArray v = Python(xlsx ? activeXlsx : activeXls, path);
        // Both scripts return the same order: sheet count, row count, the four cells of the first
        // record, then the note and date of the second.
        ASSERT_EQ(v.size(), 8);
        EXPECT_EQ(v[0].toInt(), 2);
        EXPECT_EQ(v[1].toInt(), 3);
        // 0.75 is exact in binary, so widening it from single to double changes nothing.
        EXPECT_DOUBLE_EQ(v[2].toDouble(), 0.75) << "a single keeps its fraction";
        EXPECT_EQ(v[3].toString(), QStringLiteral("True"));
        EXPECT_EQ(v[4].toString(), longText);
        EXPECT_EQ(v[5].toString(), rtl::DateToStr(rtl::EncodeDate(1899, 6, 1)))
            << "a date no workbook holds stays text";
        EXPECT_EQ(v[6].toString(), QStringLiteral("short"));
        if (xlsx)
            EXPECT_EQ(v[7].toString(), QStringLiteral("1900-01-01"));
        else  // serial 1 is 1900-01-01 (xlrd calls serials below 61 ambiguous)
            EXPECT_EQ(v[7].toDouble(), 1.0);
    }
    EXPECT_EQ(t.RecNo(), 1);
}

}  // namespace
}  // namespace kestrava::shell
