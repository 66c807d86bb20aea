/*
 * Tests the tools module through a TdmTools made afresh for each test that needs one, so that no
 * dialect, theme or colour setting carries over. The first tests cover keyword lists, images,
 * editor colours and themes, the ruler test works on a bare grid, and the fixture at the end binds
 * a grid to a table for deletion and column sizing. Questions to the user are answered by a
 * RecordingPrompter, which takes its answers from confirmAnswers and keeps the texts that were
 * asked.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "core/catalogue/function_catalogue.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/string_grid.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/ruler.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// Only the kind is set; the dialect cases need nothing else of the connection.
TReaderConnection ConnectionOf(TDataSourceType kind) {
    TReaderConnection c;
    c.ConnectionType = kind;
    return c;
}

// The expected list is built from KeywordClassesOf itself, so the loop proves the joining and its
// order but not the choice of classes. The literal class lists after the loop pin that choice.
TEST(DmToolsTest, KeywordListJoinsTheClassesOfTheDialect) {
    TdmTools tools;
    using K = TDataSourceType;
    // A null `absent` means that there is no left-out word to look for, and the check is skipped.
    const struct {
        K kind;
        const char* present;  // a word of the last class the dialect joins
        const char* absent;   // a word of a class the dialect leaves out
    } cases[] = {
        {K::dsInterbase, "TIMESTAMP", nullptr},
        {K::dsMySql, "ITERATE", nullptr},
        {K::dsOracle, "NO_DATA_FOUND", nullptr},
        {K::dsSqlServer, "UNIQUEIDENTIFIER", nullptr},
        {K::dsPostgreSQL, "UNIQUE_VIOLATION", "BYTEA"},
        {K::dsText, "SELECT", "COUNT"},
        {K::dsSqlServerCE, "SELECT", "GETDATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The dialect must be set first, since both the highlighter's Dialect() and the keyword
        // list read below depend on it.
        tools.SetSQLDialect(ConnectionOf(c.kind));
        const TSQLDialect d = tools.snSQL->Dialect();
        QStringList expected;
        for (TSQLWordClass wc : KeywordClassesOf(d))
            expected += DialectWords(d, wc);
        // Splitting at commas gives the words back one by one, so a word that itself held a comma
        // would make the lists differ.
        const QStringList words = tools.GetSQLKeywords().split(QLatin1Char(','));
        EXPECT_EQ(words, expected);
        EXPECT_TRUE(words.contains(QLatin1String(c.present)));
        if (c.absent) {
            EXPECT_FALSE(words.contains(QLatin1String(c.absent)));
        }
    }
    // The classes of each dialect, as the highlighter joins them.
    using C = TSQLWordClass;
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlOracle),
              (std::vector<C>{C::Keywords, C::Functions, C::DataTypes, C::PLSQL, C::SQLPlus,
                              C::Exceptions}));
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlMySQL),
              (std::vector<C>{C::Keywords, C::Functions, C::DataTypes, C::PLSQL}));
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlPostgres),
              (std::vector<C>{C::Keywords, C::Functions, C::Exceptions}));
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlInterbase6),
              (std::vector<C>{C::Keywords, C::Functions, C::DataTypes}));
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlMSSQL2K),
              (std::vector<C>{C::Keywords, C::Functions, C::DataTypes}));
    EXPECT_EQ(KeywordClassesOf(TSQLDialect::sqlStandard), (std::vector<C>{C::Keywords}));
}

TEST(DmToolsTest, CompletionListsCarryImagesAndTableNames) {
    TdmTools tools;
    tools.SetSQLDialect(ConnectionOf(TDataSourceType::dsText));
    tools.snSQL->SetTableNames({QStringLiteral("orders"), QStringLiteral("\"Order Lines\"")});
    const QStringList plain = tools.GetSQLKeywords().split(QLatin1Char(','));
    // Table names come after the keywords, in the order given and with their quotes kept, so the
    // last two entries are exactly these.
    EXPECT_EQ(plain.mid(plain.size() - 2),
              (QStringList{QStringLiteral("orders"), QStringLiteral("\"Order Lines\"")}));

    TCompletionProposal scp;
    // A leftover value, so that the isEmpty check below proves that AssignKeywords clears the
    // list.
    scp.AssignedList = {QStringLiteral("stale")};
    tools.AssignKeywords(scp);
    EXPECT_EQ(scp.Images, &tools.Images);
    EXPECT_EQ(scp.TriggerChars, QStringLiteral(".,=qwertyuiopasdfghjklzxcvbnm"));
    EXPECT_EQ(scp.InsertList, plain);
    // ItemList is what is shown and InsertList what is typed, paired by index. A size mismatch
    // stops the test before entries are compared.
    ASSERT_EQ(scp.ItemList.size(), scp.InsertList.size());
    EXPECT_EQ(scp.ItemList.first(), QStringLiteral("\\image{203}") + plain.first());
    // The shown text drops the quotes of the table name, while the inserted text above keeps them.
    EXPECT_EQ(scp.ItemList.last(), QStringLiteral("\\image{204}Order Lines"));
    EXPECT_TRUE(scp.AssignedList.isEmpty());

    // Without table names the lists end with the last keyword.
    tools.snSQL->SetTableNames({});
    tools.AssignKeywords(scp);
    // An empty last entry would mean that a comma was left standing after the last keyword.
    EXPECT_FALSE(scp.InsertList.last().isEmpty());

    // The same proposal is used again, so this also shows that the SQL words are replaced and not
    // added to.
    tools.AssignPascalKeywords(scp);
    const QStringList reserved = tools.SynPasSyn1->ReservedWords();
    ASSERT_FALSE(reserved.isEmpty());
    EXPECT_EQ(scp.InsertList.mid(0, reserved.size()), reserved);
    EXPECT_EQ(scp.ItemList.first(), QStringLiteral("\\image{203}") + reserved.first());
    const TZubFunction& first = ZubFunctions().front();
    // The functions start right after the reserved words, so the first one has the index
    // reserved.size(). value() yields an empty text for an index out of range, which fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(scp.InsertList.value(reserved.size()), first.Name);
    EXPECT_EQ(scp.ItemList.value(reserved.size()),
              first.Description.isEmpty() ? QStringLiteral("\\image{135}") + first.Name
                                          : QStringLiteral("\\image{135}") + first.Name +
                                                QStringLiteral(" => ") + first.Description);
    // The exact sum rules out leftovers of the SQL list as well as dropped or doubled functions.
    EXPECT_EQ(scp.InsertList.size(),
              reserved.size() + static_cast<qsizetype>(ZubFunctions().size()));

    // The general highlighter knows the language's words and every function.
    EXPECT_TRUE(tools.sg->KeyWords().contains(reserved.first()));
    // The last function is checked, so a list cut short would be noticed.
    EXPECT_TRUE(tools.sg->KeyWords().contains(ZubFunctions().back().Name));
    EXPECT_TRUE(QByteArray(tools.sg->keywords(1))
                    .split(' ')
                    .contains(ZubFunctions().back().Name.toLower().toUtf8()));
}

// dmTools follows the life of the one TdmTools: null before it, its address while it lives, null
// again after it. The inner block exists to end that life before the last check.
TEST(DmToolsTest, FixedImagesAndOneInstance) {
    EXPECT_EQ(dmTools, nullptr);
    {
        TdmTools tools;
        EXPECT_EQ(dmTools, &tools);
        // -1 stands for no theme chosen yet; 0 is already a valid theme number.
        EXPECT_EQ(tools.ThemeID(), -1);
        for (int i : {kImageFunction, kImageKeyword, kImageTableName, kImageWorkbenchTable})
            EXPECT_FALSE(tools.Images.Icon(i).isNull()) << i;
        for (int i : {kLogImageOK, kLogImageWarning, kLogImageError})
            EXPECT_FALSE(tools.ilLog.Icon(i).isNull()) << i;
        // An index without a picture gives a null icon, not an error.
        EXPECT_TRUE(tools.Images.Icon(136).isNull());
        EXPECT_EQ(tools.SD.defaultExt, QStringLiteral("csv"));
    }
    EXPECT_EQ(dmTools, nullptr);
}

// Switches the setting on and off again on the same object, so the second half proves that the
// highlighters get their own colours back.
TEST(DmToolsTest, BlackAndWhiteEditorColours) {
    TdmTools tools;
    tools.SetBlackAndWhiteEditor(true);
    EXPECT_EQ(tools.snSQL->color(QsciLexerSQL::Keyword), QColor(Qt::black));
    EXPECT_EQ(tools.snSQL->color(QsciLexerSQL::Number), QColor(Qt::black));
    EXPECT_EQ(tools.sg->color(QsciLexerPascal::Comment), QColor(Qt::black));
    EXPECT_EQ(tools.snHTML->color(QsciLexerHTML::Tag), QColor(Qt::black));
    tools.SetBlackAndWhiteEditor(false);
    EXPECT_EQ(tools.snSQL->color(QsciLexerSQL::Number), QColor(Qt::red));
    EXPECT_EQ(tools.SynPasSyn1->color(QsciLexerPascal::Comment), QColor(0x00, 0x80, 0x00));
    EXPECT_NE(tools.snHTML->color(QsciLexerHTML::Tag), QColor(Qt::black));
}

// A window with the parts the stylers colour: tool bar, tabs, grid, status.
class StyledWindow : public QWidget {
  public:
    // Widgets made with a parent, or handed to the tab widget or a layout, belong to the window's
    // tree and are deleted with it. The table is a plain member and is filled before the grid is
    // bound to it.
    StyledWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        auto* dock = new TToolBarDock(this);
        auto* bar = new QToolBar(dock);
        bar->addAction(QStringLiteral("Run"));
        bar->addAction(QStringLiteral("Stop"));
        bar->addSeparator();
        bar->addAction(QStringLiteral("Export"));
        dock->layout()->addWidget(bar);
        layout->addWidget(dock);
        auto* tabs = new QTabWidget(this);
        // The fields are defined before Open, and records are appended only to the open table.
        table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
        table.AddField({QStringLiteral("Name"), TFieldType::ftWideString, 20});
        table.Open();
        for (int i = 1; i <= 4; ++i)
            table.AppendRecord({qint64(i), QStringLiteral("Customer %1").arg(i)});
        grid = new TDataGrid(tabs);
        grid->SetDataSet(&table);
        tabs->addTab(grid, QStringLiteral("Result"));
        tabs->addTab(new QLabel(QStringLiteral("Messages")), QStringLiteral("Messages"));
        layout->addWidget(tabs);
        auto* status = new QStatusBar(this);
        status->showMessage(QStringLiteral("4 records"));
        layout->addWidget(status);
        resize(320, 220);
    }
    TMemTable table;
    // Owned by the tab widget; kept here only for access.
    TDataGrid* grid;
};

// Walks through all 14 theme numbers with one window, so each pass also has to replace the colours
// of the theme before it.
TEST(DmToolsTest, ThemesSetTheStylersAndShowInAWindow) {
    TdmTools tools;
    StyledWindow window;
    for (int id = 0; id < 14; ++id) {
        tools.SetTheme(id);
        EXPECT_EQ(tools.ThemeID(), id);
        TApplicationStyle style;
        // `style` has no value until ThemeStyle succeeds, so a failure has to end the test before
        // it is read.
        ASSERT_TRUE(ThemeStyle(id, style));
        EXPECT_EQ(tools.aas, style);
        for (const TComponentStyler* s : {&tools.AMOS, &tools.AOPOS, &tools.APS, &tools.APS2,
                                          &tools.AOSOS, &tools.ATOS, &tools.AOTS})
            EXPECT_EQ(s->Style(), style) << s->Kind().toStdString();
        tools.ApplyStyle(&window);
        EXPECT_EQ(window.palette().color(QPalette::Window), StyleColors(style).panel);
        // The number is padded to two digits, theme_00 to theme_13, which keeps the pictures in
        // order when sorted by name.
        testing::Screenshot(&window, QStringLiteral("theme_%1").arg(id, 2, 10, QLatin1Char('0')));
    }
    // An unknown number is kept but leaves the style as it was.
    tools.SetTheme(3);
    // 14 is the first number past the table. ThemeID() reports it, while the style remains that of
    // number 3, Office2007Luna.
    tools.SetTheme(14);
    EXPECT_EQ(tools.ThemeID(), 14);
    EXPECT_EQ(tools.aas, TApplicationStyle::Office2007Luna);
    EXPECT_EQ(tools.APS2.Style(), TApplicationStyle::Office2007Luna);
}

// Less their margin of 6, the widths 76, 41 and 146 give 70, 35 and 140 pixels, or 10, 5 and 20
// characters. From position 1 the ends are therefore 11, 16 and 36. Column 0 is 30 wide and must
// not count.
TEST(RulerTest, PositionsLengthsAndRowNumbers) {
    TStringGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(7);
    grid.SetColWidth(0, 30);
    grid.SetColWidth(1, 76);
    grid.SetColWidth(2, 41);
    grid.SetColWidth(3, 146);
    const struct { int col, start, end; } cases[] = {{1, 1, 11}, {2, 11, 16}, {3, 16, 36}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetFixedColumnStart(grid, c.col), c.start) << c.col;
        EXPECT_EQ(GetFixedColumnEnd(grid, c.col), c.end) << c.col;
    }
    UpdateFixedWidthRuler(grid, 0);
    // Indexed by column, then by ruler row: field number, length, start. The first entry is empty
    // because column 0 is no field.
    const char* expected[4][3] = {{}, {"1", "10", "1"}, {"2", "5", "11"}, {"3", "20", "16"}};
    for (int c = 1; c < 4; ++c) {
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(grid.Cell(c, r + 1), QLatin1String(expected[c][r])) << c << "," << r + 1;
    }
    // With the ruler at row 0 the numbering begins at row 4, so the rows 4 to 6 get 1 to 3. Row 3
    // is the last ruler row and its column 0 stays empty.
    EXPECT_EQ(grid.Cell(0, 4), QStringLiteral("1"));
    EXPECT_EQ(grid.Cell(0, 6), QStringLiteral("3"));
    EXPECT_EQ(grid.Cell(0, 3), QString());

    // Column 1 starts at 1 whatever its width, even one narrower than its
    // margin (the sum is negative and the division truncates).
    grid.SetColWidth(1, 2);
    EXPECT_EQ(GetFixedColumnStart(grid, 1), 1);
    // 2 - 6 + 6 = 2, and 2 / 7 is 0, so the end is 1 and the column has length 0.
    EXPECT_EQ(GetFixedColumnEnd(grid, 1), 1);
}

// Members are destroyed in reverse order: the grid goes before the table it shows, and the
// prompter, made first, outlasts everything that could ask a question.
class GridToolsTest : public ::testing::Test {
  protected:
    // The table is bound but left closed, so that a test can look at the inactive state before it
    // calls Fill.
    void SetUp() override {
        table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
        table.AddField({QStringLiteral("Note"), TFieldType::ftWideString, 200});
        grid.SetDataSet(&table);
        grid.resize(300, 200);
    }
    void Fill(int rows) {
        table.Open();
        for (int i = 1; i <= rows; ++i)
            table.AppendRecord({qint64(i), QStringLiteral("note %1").arg(i)});
        // Appending leaves the table on its last record; First() gives the tests a known starting
        // point.
        table.First();
    }
    RecordingPrompter prompter;
    TdmTools tools;
    TMemTable table;
    TDataGrid grid;
};

// Goes from nothing to delete, over a refused and an accepted deletion of the current record, to a
// deletion of several rows. The steps build on each other's record counts: 0, 3, 2, 0.
TEST_F(GridToolsTest, DeleteGridSelectionAsksForTheCurrentRecord) {
    DeleteGridSelection(grid);  // inactive, no records: nothing asked
    table.Open();
    DeleteGridSelection(grid);  // no records
    EXPECT_TRUE(prompter.prompts.empty());

    Fill(3);
    // Switched off to show that DeleteGridSelection asks all the same and leaves the setting
    // switched on.
    grid.SetConfirmDelete(false);
    table.SetRecNo(2);
    prompter.confirmAnswers = {shell::ConfirmAnswer::Cancel};
    DeleteGridSelection(grid);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_TRUE(grid.ConfirmDelete());
    // Comparing the whole list also proves that the question was asked just once.
    EXPECT_EQ(prompter.Texts(PromptKind::Confirm), QStringList{QStringLiteral("Delete record?")});

    prompter.confirmAnswers = {shell::ConfirmAnswer::Ok};
    DeleteGridSelection(grid);
    ASSERT_EQ(table.RecordCount(), 2);
    // Record numbers count from 1 and rows from 0: with record 2 gone, row 1 holds the record
    // whose ID is 3.
    EXPECT_EQ(table.Value(1, 0).toLongLong(), 3);

    // A selection of rows goes to the grid's own deletion.
    grid.selectRow(0);
    // Select without Clear adds row 1 to the selected row 0, so both remaining records are
    // selected.
    grid.selectionModel()->select(table.index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompter.confirmAnswers = {shell::ConfirmAnswer::Ok};
    DeleteGridSelection(grid);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(prompter.Texts(PromptKind::Confirm).last(),
              QStringLiteral("Delete all selected records?"));
}

// The grid is 300 pixels wide and 120 letters need more than that, so the Note column is cut to
// 300 / 2 = 150. The narrow ID column stays below that.
TEST_F(GridToolsTest, OptimizeGridHalvesColumnsWiderThanTheGrid) {
    Fill(2);
    // The long text sits in the second record, so measuring the first one alone would not find it.
    table.SetRecNo(2);
    table.Edit();
    table.SetFieldText(1, QString(120, QLatin1Char('w')));
    table.Post();
    grid.show();
    tools.OptimizeGrid(grid);
    EXPECT_EQ(grid.columnWidth(1), 150);
    EXPECT_LT(grid.columnWidth(0), 150);
    EXPECT_GT(grid.columnWidth(0), 0);
}

}  // namespace
}  // namespace kestrava::shell
