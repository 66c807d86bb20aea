// The source preview over real files: a delimited and a fixed-width text
// source read through the editor's reader, the header bands and the ruler,
// the record limit, column resizing, drops on the first band and the naming
// commands; the pure band and width rules as tables.
#include "editor/mapping/source_preview/source_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/mapping/imp_ed_script.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/source_preview/fixed_columns.h"
#include "editor/mapping/source_preview/header_bands.h"
#include "platform/rtl/exception.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using testing::PromptRecord;
using testing::RecordingPrompter;

// Drives the preview from the model inwards: a test fills the connection, field names and column
// widths in model_, builds a TSourcePreview on it, loads, and then checks the grid cells, the
// buffer, the signals and what was written back to the model. Answers for dialogs are queued in
// prompter_ before the command that asks for them, and the errors shown are read from it
// afterwards. The first test needs no widget and checks the naming, mapping and width functions
// directly. Many later steps build on the state an earlier step left, so their order matters.
const QString kOrdersCsvFile = QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/Orders.csv");

// Sets the names only. Start and end positions stay at their defaults, which lets the fixed-width
// test show that the preview derives them from the column widths.
TFieldMaps Fields(const QStringList& names) {
    TFieldMaps fields;
    for (const QString& n : names) {
        TFieldMap f;
        f.FieldName = n;
        fields.push_back(f);
    }
    return fields;
}

TTrValues Record(const QStringList& values) {
    TTrValues record;
    for (const QString& v : values) {
        TTrValue value;
        value.StrValue = v;
        record.push_back(value);
    }
    return record;
}

// mappedTo is the source field's name with its brackets, the form in which it is compared with the
// source field list.
TZUBFieldDef Def(const QString& name, TFieldMapingType type, const QString& mappedTo) {
    TZUBFieldDef d;
    d.FieldName = name;
    d.MappingType = type;
    d.MappedTo = mappedTo;
    return d;
}

TEST(SourcePreviewBands, MappedTargetsNamesAndWidths) {
    using enum TFieldMapingType;
    // CustId and Who both point at [CUSTOMERID] in different letter case, so field 0 must list
    // both, in definition order. Calc and None name existing source fields too, but their mapping
    // types must keep them out.
    const TZUBFieldDefs defs = {Def("CustId", fmtMappedTo, "[customerid]"),
                                Def("Total", fmtMappedTo, "[AMOUNT]"),
                                Def("Who", fmtMappedTo, "[CUSTOMERID]"),
                                Def("Calc", fmtCalculation, "[AMOUNT]"),
                                Def("None", fmtNotMapped, "[CUSTOMERID]")};
    const TFieldMaps source = Fields({"[CUSTOMERID]", "[AMOUNT]", "[DATE]"});
    EXPECT_EQ(GetMappedTargets(defs, source, 0), "CUSTID WHO ");
    EXPECT_EQ(GetMappedTargets(defs, source, 1), "TOTAL ");
    // Field 2 exists but has no target; 3 and -1 lie just outside the list. All three give an
    // empty text rather than a failure.
    EXPECT_EQ(GetMappedTargets(defs, source, 2), "");
    EXPECT_EQ(GetMappedTargets(defs, source, 3), "");
    EXPECT_EQ(GetMappedTargets(defs, source, -1), "");

    // The four cases are no brackets, both brackets, an empty name and a missing closing bracket.
    // Only what is missing is added, and the empty name takes its position counted from 1, hence
    // [F3].
    TFieldMaps names = Fields({"ID", "[NAME]", "", "[X"});
    BracketFieldNames(names);
    EXPECT_EQ(names[0].FieldName, "[ID]");
    EXPECT_EQ(names[1].FieldName, "[NAME]");
    EXPECT_EQ(names[2].FieldName, "[F3]");
    EXPECT_EQ(names[3].FieldName, "[X]");
    // A text source's names stay as given; only the empty one is numbered.
    TFieldMaps given = Fields({"CUSTID", "[NAME]", ""});
    NameUnnamedFields(given);
    EXPECT_EQ(given[0].FieldName, "CUSTID");
    EXPECT_EQ(given[1].FieldName, "[NAME]");
    EXPECT_EQ(given[2].FieldName, "[F3]");

    // A line whose second value is empty names that column [F2]; a record
    // shorter than the fields leaves the rest alone; lines outside the
    // buffer change nothing.
    const TTrValuesA buffer = {Record({"a", "", "c"}), Record({"id", "name"})};
    TFieldMaps named = Fields({"[A]", "[B]", "[C]"});
    ASSERT_TRUE(NameFieldsFromRecord(named, buffer, 0));
    EXPECT_EQ(named[0].FieldName, "[A]");
    EXPECT_EQ(named[1].FieldName, "[F2]");
    EXPECT_EQ(named[2].FieldName, "[C]");
    ASSERT_TRUE(NameFieldsFromRecord(named, buffer, 1));
    EXPECT_EQ(named[0].FieldName, "[ID]");
    EXPECT_EQ(named[1].FieldName, "[NAME]");
    EXPECT_EQ(named[2].FieldName, "[C]");
    EXPECT_FALSE(NameFieldsFromRecord(named, buffer, 2));
    EXPECT_FALSE(NameFieldsFromRecord(named, buffer, -1));
    NumberFieldNames(named);
    EXPECT_EQ(named[2].FieldName, "[F3]");

    // The longest of values, name and band 0, 7 pixels a character plus 5.
    const std::vector<int> widths = AutoFormatWidths(
        {Record({"abcdef", "x"}), Record({"ab"})}, {"[A]", "[LONGNAME]"}, {"", "T "}, 3);
    // Column 1 is sized by "abcdef", 6 characters and 47 pixels; column 2 by its 10-character
    // name, 75 pixels. Column 3 has no value, name or band text and keeps the bare margin of 5.
    EXPECT_EQ(widths, (std::vector<int>{7 * 6 + 5, 7 * 10 + 5, 5}));
}

class SourcePreviewTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes into a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A text source of `file`, delimited or fixed-width.
    void TextSource(const QString& file, bool delimited) {
        // A reference to the model's own record: the settings count for the next LoadBuf without
        // being stored back.
        TReaderConnection& r = model_.State().RConnection;
        r.ConnectionType = TDataSourceType::dsText;
        r.Delimited = delimited;
        r.Delimiter = QStringLiteral(",");
        r.Quote = QStringLiteral("\"");
        r.SourceFile = file;
        r.FileEncoding = TZubFileEncoding::ftUTF8;
        // Reading all data does not lift the "Records to Show" limit; the 250-line file below
        // still stops at 100 or 150 records.
        r.ReadAllData = true;
        r.ReadAllTables = true;
    }

    QString WriteFile(const QString& name, const QStringList& lines) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Every line ends in a newline, the last included. The file is closed when f goes out of
        // scope on return, so the content is on disk before a reader opens it.
        f.write((lines.join(u'\n') + u'\n').toUtf8());
        return path;
    }

    // Starts at column 1 because column 0 holds the captions and record numbers. ColCount()
    // includes that column, so four fields mean a count of 5.
    static QStringList Band(const TSourcePreview& p, int row) {
        QStringList texts;
        for (int c = 1; c < p.gData->ColCount(); ++c) {
            texts << p.gData->Cell(c, row);
        }
        return texts;
    }

    // The fixed cells of rows `from` to `to`.
    static QStringList Column0(const TSourcePreview& p, int from, int to) {
        QStringList texts;
        for (int r = from; r <= to; ++r)
            texts << p.gData->Cell(0, r);
        return texts;
    }

    // row is a grid row, not a record index: the five bands come first, so row 5 is record 0 and
    // row 8 is record 3.
    static QStringList Values(const TSourcePreview& p, int row) {
        QStringList texts;
        for (int c = 1; c < p.gData->ColCount(); ++c) {
            texts << p.Value(c, row);
        }
        return texts;
    }

    // Sends a drag of `mime` with `payload` over `pos` of the grid and drops
    // it; true when the grid accepted the move.
    static bool DropAt(TSourcePreview& p, const QPoint& pos, const QString& mime,
                       const QString& payload) {
        // The events keep only a pointer to the data, so it has to live until the last of them has
        // been sent.
        QMimeData data;
        data.setData(mime, payload.toUtf8());
        QWidget* target = p.gData->viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        // Taken before the drop, which is sent even after a refused move. Qt would not deliver
        // such a drop in a real drag; sending it here makes the drop handler prove its own check.
        const bool accepted = move.isAccepted();
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return accepted;
    }

    // Members are destroyed after the test body has ended, so a preview local to the test is gone
    // before model_, as the widget requires.
    QTemporaryDir dir_;
    shell::TdmTools tools_;
    RecordingPrompter prompter_;
    TMappingModel model_;
};

// One preview goes through loading, numbering, naming from the header line and auto formatting.
// Each step starts from the names and widths the previous one left.
TEST_F(SourcePreviewTest, DelimitedOrdersShowTheirRowsUnderTheHeaderBands) {
    TextSource(kOrdersCsvFile, true);
    // Shows in the labels of column 0: row 5 reads "Header" and row 6 starts the count at 1. The
    // line itself still takes a place in the buffer.
    model_.State().RConnection.HeaderLines = 1;
    model_.State().SourceFields = Fields({"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"});
    model_.State().ColumnWidths = {90, 60, 90, 60};
    using enum TFieldMapingType;
    model_.FieldsList().FieldDefs() = {Def("CustId", fmtMappedTo, "[customerid]"),
                                       Def("Total", fmtMappedTo, "[AMOUNT]")};
    TSourcePreview preview(model_);
    // Connected before the load, since the signal is emitted while LoadBuf runs.
    QSignalSpy names(&preview, &TSourcePreview::SourceFieldsChanged);
    preview.resize(760, 360);
    preview.LoadBuf();

    // The header line is data (the reader reads with no header lines).
    EXPECT_EQ(preview.Buffer().size(), 6u);
    EXPECT_EQ(preview.rseRecords->value(), 6);
    // Five bands plus six buffered records.
    EXPECT_EQ(preview.gData->RowCount(), 11);
    EXPECT_EQ(preview.gData->FixedRows(), 5);
    EXPECT_EQ(preview.gData->FixedCols(), 1);
    EXPECT_EQ(Band(preview, 0), (QStringList{"CUSTID ", "", "", "TOTAL "}));
    EXPECT_EQ(Band(preview, 1),
              (QStringList{"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"}));
    EXPECT_EQ(Band(preview, 2), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Values(preview, 5), (QStringList{"CUSTOMERID", "ORDERNO", "ORDERDATE", "AMOUNT"}));
    // Grid row 8 is the fourth buffered record. The comma inside its first value must not split it
    // into two columns.
    EXPECT_EQ(Values(preview, 8), (QStringList{"BERGS, AB", "10278", "12/08/1996", "1488.80"}));
    // The bands say what they hold.
    EXPECT_EQ(Column0(preview, 0, 4), (QStringList{"Target", "Source", "Field", "Length", "Start"}));
    // The header line is labelled as such; the records count after it.
    EXPECT_EQ(Column0(preview, 5, 10), (QStringList{"Header", "1", "2", "3", "4", "5"}));
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last().at(0).toStringList().size(), 4);
    // The preview has not been shown, so isVisible() would be false for all of them; isVisibleTo()
    // asks whether a control would appear together with its parent.
    EXPECT_TRUE(preview.fe->isVisibleTo(&preview));
    EXPECT_FALSE(preview.cbTables->isVisibleTo(&preview));
    EXPECT_FALSE(preview.de->isVisibleTo(&preview));
    EXPECT_TRUE(prompter_.prompts.empty());


    // Naming commands over the buffer.
    preview.UseFieldNumbers();
    EXPECT_EQ(Band(preview, 1), (QStringList{"[F1]", "[F2]", "[F3]", "[F4]"}));
    EXPECT_EQ(Band(preview, 0), (QStringList{"", "", "", ""}));
    preview.SetFirstLineAsFiedsNames(0);
    EXPECT_EQ(Band(preview, 1),
              (QStringList{"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"}));
    EXPECT_EQ(Band(preview, 0), (QStringList{"CUSTID ", "", "", "TOTAL "}));

    // Auto Format Grid estimates the columns from the file, reloads and
    // sizes each column to its longest text.
    model_.State().ColumnWidths = {64};
    const int loads = preview.LoadCount();
    preview.AutoFormatGrid();
    EXPECT_EQ(preview.LoadCount(), loads + 1);
    EXPECT_EQ(preview.gData->ColCount(), 5);
    // In every column the bracketed name is the longest text: [CUSTOMERID] has 12 characters and
    // gives 89 pixels, [ORDERNO] has 9 and gives 68, then 82 and 61.
    EXPECT_EQ(model_.State().ColumnWidths, (std::vector<int>{7 * 12 + 5, 7 * 9 + 5, 7 * 11 + 5,
                                                             7 * 8 + 5}));
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(preview.gData->ColWidth(c), model_.State().ColumnWidths[c - 1]);
    }
    // The last record holds a letter outside ASCII, which comes out right only if the file is
    // decoded as UTF-8, the encoding set in TextSource.
    EXPECT_EQ(Values(preview, 10).at(0), QString::fromUtf8("MÜLLR"));
    preview.gData->SetCurrent(2, 7);
    testing::Screenshot(&preview, QStringLiteral("source_preview_delimited"));
}

// The box is both input and output: it limits the next load and afterwards shows how many records
// were read. The three loads depend on the value the one before left in it.
TEST_F(SourcePreviewTest, RecordsToShowStopsTheReaderAndStartsAgainFromAHundred) {
    QStringList lines;
    for (int i = 1; i <= 250; ++i) {
        lines << QStringLiteral("%1,name %1").arg(i);
    }
    const QString big = WriteFile(QStringLiteral("big.csv"), lines);
    const QString small = WriteFile(QStringLiteral("small.csv"), lines.mid(0, 5));
    TextSource(big, true);
    model_.State().ColumnWidths = {60, 90};
    TSourcePreview preview(model_);

    preview.rseRecords->setValue(150);
    preview.LoadBuf();
    EXPECT_EQ(preview.Buffer().size(), 150u);
    EXPECT_EQ(preview.rseRecords->value(), 150);
    // Row 154 is the last one: buffer index 149 after five bands, holding the file's 150th line.
    EXPECT_EQ(preview.Value(2, 5 + 149), "name 150");

    model_.State().RConnection.SourceFile = small;
    preview.LoadBuf();
    EXPECT_EQ(preview.Buffer().size(), 5u);
    EXPECT_EQ(preview.rseRecords->value(), 5);
    EXPECT_EQ(preview.gData->RowCount(), 10);

    // Below 100 the box starts again from 100.
    model_.State().RConnection.SourceFile = big;
    // The box still shows 5 from the small file. Without the restart that 5 would act as the limit
    // and only five of the 250 lines would be read.
    preview.LoadBuf();
    EXPECT_EQ(preview.Buffer().size(), 100u);
    EXPECT_EQ(preview.rseRecords->value(), 100);
}

// Enter in "Records to Show" loads that many rows and stays on the page:
// the dialog's default button is not pressed.
TEST_F(SourcePreviewTest, EnterInRecordsToShowLoadsAndDoesNotPressTheDefaultButton) {
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("%1,name %1").arg(i);
    TextSource(WriteFile(QStringLiteral("big.csv"), lines), true);
    // Owns the preview through its parent link and is destroyed at the end of the test, before the
    // fixture's model.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* preview = new TSourcePreview(model_, &dialog);
    auto* next = new QPushButton(QStringLiteral("Next"), &dialog);
    // An Enter key the spin box left unhandled would travel up to the dialog and click this
    // button.
    next->setDefault(true);
    layout->addWidget(preview);
    layout->addWidget(next);
    QSignalSpy pressed(next, &QPushButton::clicked);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Key focus needs an active window, so the test stops here if the dialog does not get it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    preview->LoadBuf();
    preview->rseRecords->setFocus();
    // The load left 100 in the box. With that text selected, the typed digits replace it instead
    // of being inserted into it.
    preview->rseRecords->selectAll();
    QTest::keyClicks(preview->rseRecords, QStringLiteral("205"));
    QTest::keyClick(preview->rseRecords, Qt::Key_Return);
    // 205 differs from both the earlier limit of 100 and the 300 lines in the file, so it proves
    // that Enter caused a new load with the typed value.
    EXPECT_EQ(preview->Buffer().size(), 205u);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SourcePreviewTest, FixedWidthRulerPositionsAndResizingReloadOnce) {
    // Each line is laid out as 10, 5 and 20 characters. The trailing "tail" begins at position 36,
    // beyond the last field, and must not show up in any value.
    const QString file = WriteFile(QStringLiteral("fixed.txt"),
                                   {"ALFKI     10643Berlin              tail",
                                    "ANATR     10308Mexico City         tail"});
    TextSource(file, false);
    model_.State().SourceFields = Fields({"[ID]", "[NO]", "[CITY]"});
    // A width is 7 pixels per character plus 6: 10 characters give 76, 5 give 41 and 20 give 146.
    model_.State().ColumnWidths = {76, 41, 146};
    TSourcePreview preview(model_);
    preview.resize(760, 300);
    preview.LoadBuf();

    EXPECT_EQ(Band(preview, 2), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Band(preview, 3), (QStringList{"10", "5", "20"}));
    // Each start is the previous start plus the previous length: 1, then 1 + 10 = 11, then 11 + 5
    // = 16.
    EXPECT_EQ(Band(preview, 4), (QStringList{"1", "11", "16"}));
    const TFieldMaps& f = model_.State().SourceFields;
    ASSERT_EQ(f.size(), 3u);
    // Positions count from 1 and include both ends, so 16 to 35 covers 20 characters.
    EXPECT_EQ(std::pair(f[0].StartPos, f[0].EndPos), std::pair(1, 10));
    EXPECT_EQ(std::pair(f[1].StartPos, f[1].EndPos), std::pair(11, 15));
    EXPECT_EQ(std::pair(f[2].StartPos, f[2].EndPos), std::pair(16, 35));
    EXPECT_EQ(Values(preview, 6).at(0).trimmed(), "ANATR");
    EXPECT_EQ(Values(preview, 6).at(1), "10308");
    EXPECT_EQ(Values(preview, 6).at(2).trimmed(), "Mexico City");
    testing::Screenshot(&preview, QStringLiteral("source_preview_fixed_width"));

    // Auto Format Grid leaves a fixed-width layout alone.
    const int before = preview.LoadCount();
    preview.AutoFormatGrid();
    EXPECT_EQ(preview.LoadCount(), before);
    EXPECT_EQ(model_.State().ColumnWidths, (std::vector<int>{76, 41, 146}));

    // Dragging the first column's border in the header 14 pixels narrower
    // (two characters) reloads the preview once with the new positions.
    const QRect cell = preview.gData->CellRect(1, 1);
    const QPoint border(cell.right(), cell.center().y());
    QWidget* vp = preview.gData->viewport();
    QTest::mouseMove(vp, border);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(vp, border - QPoint(14, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, border - QPoint(14, 0));
    // One more load for the whole gesture: reloading on the move as well as on the release would
    // count two.
    EXPECT_EQ(preview.LoadCount(), before + 1);
    // 76 - 14 = 62, and (62 - 6) / 7 gives 8 characters. The other widths stay, so the later
    // fields move two positions to the left.
    EXPECT_EQ(model_.State().ColumnWidths, (std::vector<int>{62, 41, 146}));
    EXPECT_EQ(Band(preview, 3), (QStringList{"8", "5", "20"}));
    EXPECT_EQ(Band(preview, 4), (QStringList{"1", "9", "14"}));
    EXPECT_EQ(Values(preview, 5).at(0).trimmed(), "ALFKI");
    // Field 2 now covers positions 9 to 13: two blanks left over from the first field and the
    // first three digits of 10643.
    EXPECT_EQ(Values(preview, 5).at(1).trimmed(), "106");
}

// The script carries positions and no widths, so decoding has to produce the widths: 11 to 15 is 5
// characters, and 5 * 7 + 6 = 41. Decoding comes before the preview is built and loaded.
TEST_F(SourcePreviewTest, AScriptField11To15GetsWidth41) {
    const QString file = WriteFile(QStringLiteral("fixed.txt"), {"0123456789ABCDEFGHIJ"});
    const QStringList script = {"Datasource", "", "DataSourceType=TEXT", "Delimited=False",
                                "SourceFile=" + file, "", "SourceFields", "",
                                ":[ID]=[1,10]", ":[CITY]=[11,15]", ""};
    DecodeScript(script, model_.State());
    TSourcePreview preview(model_);
    preview.LoadBuf();
    ASSERT_EQ(preview.gData->ColCount(), 3);
    EXPECT_EQ(preview.gData->ColWidth(1), 76);
    EXPECT_EQ(preview.gData->ColWidth(2), 41);
    EXPECT_EQ(Band(preview, 1), (QStringList{"[ID]", "[CITY]"}));
    EXPECT_EQ(Values(preview, 5), (QStringList{"0123456789", "ABCDE"}));
}

TEST_F(SourcePreviewTest, ADropOnTheFirstBandEmitsItsColumnAndNothingElseDoes) {
    TextSource(kOrdersCsvFile, true);
    model_.State().SourceFields = Fields({"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"});
    model_.State().ColumnWidths = {90, 60, 90, 60};
    TSourcePreview preview(model_);
    preview.resize(620, 300);
    preview.show();
    preview.LoadBuf();
    QSignalSpy dropped(&preview, &TSourcePreview::TargetFieldDropped);
    QSignalSpy clicked(&preview, &TSourcePreview::SourceColumnClicked);
    const QString mime = QString::fromLatin1(kTargetFieldMime);

    EXPECT_TRUE(DropAt(preview, preview.gData->CellRect(2, 0).center(), mime, "AMOUNT"));
    ASSERT_EQ(dropped.size(), 1);
    // Data columns count from 1 after the fixed column, so column 2 belongs to the second source
    // field, [ORDERNO].
    EXPECT_EQ(dropped[0][0].toInt(), 2);
    EXPECT_EQ(dropped[0][1].toString(), "[ORDERNO]");
    EXPECT_EQ(dropped[0][2].toString(), "AMOUNT");

    // Other bands, the record-number column, a data cell and another kind of
    // drag are refused.
    EXPECT_FALSE(DropAt(preview, preview.gData->CellRect(2, 1).center(), mime, "AMOUNT"));
    EXPECT_FALSE(DropAt(preview, preview.gData->CellRect(0, 0).center(), mime, "AMOUNT"));
    EXPECT_FALSE(DropAt(preview, preview.gData->CellRect(3, 6).center(), mime, "AMOUNT"));
    EXPECT_FALSE(DropAt(preview, preview.gData->CellRect(2, 0).center(),
                        QStringLiteral("text/plain"), "AMOUNT"));
    // DropAt sends the drop after a refused move too, so the unchanged count shows that the drop
    // itself was turned down in all four cases.
    EXPECT_EQ(dropped.size(), 1);

    // A click on a column's title names its source field.
    QTest::mouseClick(preview.gData->viewport(), Qt::LeftButton, Qt::NoModifier,
                      preview.gData->CellRect(4, 1).center());
    // Checked before the entry is read, and it also shows that the drags above did not count as
    // clicks.
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][1].toString(), "[AMOUNT]");
}

TEST_F(SourcePreviewTest, AMissingFileShowsItsMessageAndColumnCommandsKeepTheirLimits) {
    const QString missing = dir_.filePath(QStringLiteral("missing.csv"));
    // The path is stored in double quotes, while the expected message has none: they are removed
    // before the file is looked up and named.
    TextSource(u'"' + missing + u'"', true);
    TSourcePreview preview(model_);
    try {
        preview.LoadBuf();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Source File: " + missing + " not found!");
    }
    // The same failure through a user command: here the exception must not leave the action but
    // end up as one error box.
    preview.actRefresh->trigger();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error),
              QStringList{"Source File: " + missing + " not found!"});

    // One data column left: Delete Last Column does nothing.
    ASSERT_EQ(preview.gData->ColCount(), 2);
    preview.DeleteLastColumn();
    EXPECT_EQ(preview.gData->ColCount(), 2);
}

TEST_F(SourcePreviewTest, ATableSourceTakesItsColumnsFromTheReaderAndKeepsRowsReadBeforeAnError) {
    auto source = testing::TestDatabaseSource(testing::TestDatabase::SQLite);
    ASSERT_TRUE(source);
    // Dropping first lets the CREATE succeed even when the database already holds the table.
    testing::ExecOn(*source, {"DROP TABLE IF EXISTS PREVIEW_T",
                              "CREATE TABLE PREVIEW_T (ID INTEGER, CITY TEXT, V INTEGER)",
                              "INSERT INTO PREVIEW_T VALUES (1, 'Berlin', -5)",
                              "INSERT INTO PREVIEW_T VALUES (2, NULL, 7)",
                              "INSERT INTO PREVIEW_T VALUES (3, 'Lyon', -9223372036854775808)"});
    source->Table = QStringLiteral("PREVIEW_T");
    // The list is separated by semicolons. The table in use is the second entry, so the box must
    // select it by name and not just show the first.
    source->Tables = QStringLiteral("OTHER_T;PREVIEW_T");
    model_.State().RConnection = *source;
    TSourcePreview preview(model_);
    preview.resize(760, 300);
    preview.LoadBuf();

    EXPECT_EQ(preview.gData->ColCount(), 4);
    EXPECT_EQ(Band(preview, 1), (QStringList{"[ID]", "[CITY]", "[V]"}));
    EXPECT_EQ(preview.Buffer().size(), 3u);
    // The NULL city appears as an empty text and still keeps its column.
    EXPECT_EQ(Values(preview, 6), (QStringList{"2", "", "7"}));
    EXPECT_TRUE(preview.cbTables->isVisibleTo(&preview));
    EXPECT_EQ(preview.cbTables->count(), 2);
    EXPECT_EQ(preview.cbTables->currentText(), "PREVIEW_T");
    EXPECT_TRUE(prompter_.prompts.empty());
    testing::Screenshot(&preview, QStringLiteral("source_preview_table"));

    // abs() of the smallest integer fails on the third row: a box for each
    // error the reader logs, and the rows read before it stay.
    model_.State().RConnection.IsTable = false;
    model_.State().RConnection.SelectStatement =
        QStringLiteral("SELECT ID, abs(V) AS A FROM PREVIEW_T");
    preview.LoadBuf();
    const QStringList errors = prompter_.Texts(PromptKind::Error);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors[0].contains("integer overflow")) << errors.join('|').toStdString();
    EXPECT_EQ(Band(preview, 1), (QStringList{"[ID]", "[A]"}));
    // -5 and 7 convert, but -9223372036854775808 has no positive counterpart in 64 bits, so SQLite
    // fails on the third row and two records remain.
    EXPECT_EQ(preview.Buffer().size(), 2u);
    EXPECT_EQ(Values(preview, 6), (QStringList{"2", "7"}));
}

// Auto Format Grid gives a CSV file as many columns as its rows have
// values: a quoted value that begins with a doubled quote adds none.
TEST_F(SourcePreviewTest, AutoFormatGridGivesTheColumnsTheRowsHave) {
    const QString file = WriteFile(QStringLiteral("customers.csv"),
                                   {"ID,COMPANY,CITY", "19,\"\"\"Romashka\"\", OOO\",Moscow",
                                    "20,\"Acme, Inc.\",\"New York, NY\""});
    TextSource(dir_.filePath(QStringLiteral("none.csv")), true);
    TSourcePreview preview(model_);
    // Queued first, because the click opens the file box at once and takes its answer from here.
    // The chosen file replaces the one that does not exist.
    prompter_.fileAnswers.push_back(shell::FileChoice{file, 1});
    preview.feBrowse->click();
    preview.actAutoFormatGrid->trigger();
    // One fixed column plus three values. Counting the commas inside quotes as separators would
    // find four values in both customer lines.
    EXPECT_EQ(preview.gData->ColCount(), 4);
    EXPECT_EQ(Values(preview, 6), (QStringList{"19", "\"Romashka\", OOO", "Moscow"}));
    EXPECT_EQ(Values(preview, 7), (QStringList{"20", "Acme, Inc.", "New York, NY"}));
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
    testing::Screenshot(&preview, QStringLiteral("source_preview_quoted_columns"));
}

TEST_F(SourcePreviewTest, TheBoxesOfTheCommandsAndTheFileChoiceReload) {
    const QString other = WriteFile(QStringLiteral("other.csv"), {"a,b", "1,2", "3,4"});
    TextSource(dir_.filePath(QStringLiteral("none.csv")), true);
    TSourcePreview preview(model_);

    // Choosing a file stores it and reads it.
    prompter_.fileAnswers.push_back(shell::FileChoice{other, 1});
    // The constructor does not load by itself, so the count of 1 below belongs to the file choice
    // alone.
    preview.feBrowse->click();
    EXPECT_EQ(model_.State().RConnection.SourceFile, other);
    EXPECT_EQ(preview.LoadCount(), 1);
    EXPECT_EQ(preview.Buffer().size(), 3u);

    // "Set number of fields": the answer's count reloads a text source; a
    // text that is no number changes nothing.
    prompter_.inputAnswers = {QStringLiteral("2"), QStringLiteral("two")};
    preview.actSetNumberOfFields->trigger();
    EXPECT_EQ(preview.gData->ColCount(), 3);
    EXPECT_EQ(preview.LoadCount(), 2);
    EXPECT_EQ(Values(preview, 6), (QStringList{"1", "2"}));
    preview.actSetNumberOfFields->trigger();
    EXPECT_EQ(preview.gData->ColCount(), 3);
    EXPECT_EQ(preview.LoadCount(), 2);

    // "Set First Line As Field's Names" asks for the line, counted from 1.
    prompter_.inputAnswers = {QStringLiteral("1")};
    preview.actSetFirstLine->trigger();
    EXPECT_EQ(Band(preview, 1), (QStringList{"[A]", "[B]"}));
    const PromptRecord& ask = prompter_.prompts.back();
    EXPECT_EQ(ask.kind, PromptKind::Input);
    EXPECT_EQ(ask.caption, "Line No with field names");

    // "Add New Column" reloads a text source; "Delete Last Column" does not.
    preview.actAddNewColumn->trigger();
    EXPECT_EQ(preview.gData->ColCount(), 4);
    EXPECT_EQ(preview.LoadCount(), 3);
    // The file has only two values per line, so the added column has nothing to be named after and
    // gets its number.
    EXPECT_EQ(Band(preview, 1), (QStringList{"[A]", "[B]", "[F3]"}));
    preview.actDeleteLastColumn->trigger();
    EXPECT_EQ(preview.gData->ColCount(), 3);
    EXPECT_EQ(preview.LoadCount(), 3);
    // The field list shrinks together with the grid, although nothing was read again.
    EXPECT_EQ(model_.State().SourceFields.size(), 2u);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
}

TEST_F(SourcePreviewTest, ApplicationSourceFieldsNameTheColumns) {
    model_.State().RConnection.ConnectionType = TDataSourceType::dsApplication;
    TSourcePreview preview(model_);
    // No load is needed: the names alone set the columns. Parts are split at TAB, so the comma in
    // the quoted part stays inside one name.
    preview.SetApplicationSourceFields(QStringLiteral("ID\tNAME\t\"CITY, TOWN\""));
    EXPECT_EQ(preview.gData->ColCount(), 4);
    EXPECT_EQ(Band(preview, 1), (QStringList{"ID", "NAME", "CITY, TOWN"}));
    // Joining returns the names without the enclosing quotes, so the text differs from the one
    // passed in although the fields are the same.
    EXPECT_EQ(preview.ApplicationSourceFields(), "ID\tNAME\tCITY, TOWN");
    EXPECT_TRUE(preview.actAddNewColumn->isVisible());
    EXPECT_FALSE(preview.fe->isVisibleTo(&preview));
}

}  // namespace
}  // namespace kestrava::editor
