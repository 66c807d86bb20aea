// The target grid's "Find", driven by its key and its menu item: the rows it
// stops on, round the end of the list, and a text no row shows.
#include "editor/mapping/frame/fields_grid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "editor/mapping/imp_ed_frm.h"
#include "uitesting/recording_prompter.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using Col = TFieldsList::Column;

TFieldRow Row(int no, const QString& field, const QString& type, const QString& mappedTo) {
    TFieldRow row = TFieldsList::NewRow();
    row.No = no;
    row.Field = field;
    row.DataType = type;
    row.MappedTo = mappedTo;
    row.MappingType = mappedTo.isEmpty() ? QStringLiteral("Not Mapped") : QStringLiteral("Mapped To");
    return row;
}

class FieldsGridFindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        list_.Open({Row(1, QStringLiteral("CUSTOMERID"), QStringLiteral("INTEGER"), QStringLiteral("[ID]")),
                    Row(2, QStringLiteral("ORDERNO"), QStringLiteral("VARCHAR"), QString()),
                    Row(3, QStringLiteral("ORDERDATE"), QStringLiteral("DATE"), QStringLiteral("[DATE]")),
                    Row(4, QStringLiteral("AMOUNT"), QStringLiteral("NUMERIC"), QStringLiteral("[TOTAL]"))});
        grid_.resize(900, 240);
        grid_.show();
        grid_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid_));
        grid_.setFocus();
    }

    // Ctrl+F on the grid with `text` typed into the prompt.
    void FindByKey(const QString& text) {
        prompter_.inputAnswers.push_back(text);
        QTest::keyClick(&grid_, Qt::Key_F, Qt::ControlModifier);
    }

    shell::TdmTools tools_;
    RecordingPrompter prompter_;
    TFieldsList list_;
    TFieldsGrid grid_{list_};
};

TEST_F(FieldsGridFindTest, MovesToTheNextRowThatShowsTheText) {
    struct Case {
        int from;
        const char* text;
        int row;
        Col column;
    };
    const Case cases[] = {
        {0, "order", 1, Col::cField},     // the next row, not the current one
        {1, "order", 2, Col::cField},     // again: the row after
        {2, "order", 1, Col::cField},     // round the end back to the start
        {0, "total", 3, Col::cMappedTo},  // any shown column, ignoring case
        {1, "numeric", 3, Col::cDataType},
        {3, "customerid", 0, Col::cField},  // round to the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list_.SetCurrent(c.from);
        FindByKey(QString::fromLatin1(c.text));
        EXPECT_EQ(list_.Current(), c.row);
        EXPECT_EQ(grid_.currentIndex().row(), c.row);
        EXPECT_EQ(grid_.currentIndex().column(), c.column);
    }
    ASSERT_EQ(prompter_.prompts.size(), std::size(cases));
    EXPECT_EQ(prompter_.prompts.back().kind, PromptKind::Input);
    EXPECT_EQ(prompter_.prompts.back().caption, QStringLiteral("Find"));
    EXPECT_EQ(prompter_.prompts.back().text, QStringLiteral("Text to find:"));
}

TEST_F(FieldsGridFindTest, ATextNoRowShowsOrACancelledPromptMovesNothing) {
    list_.SetCurrent(2);
    FindByKey(QStringLiteral("Notes are not searched"));
    EXPECT_EQ(list_.Current(), 2);
    // Hidden Notes hold the text, but the grid does not show them.
    TFieldRow row = list_.Row(0);
    row.Notes = QStringLiteral("secret note");
    list_.PostRow(0, row);
    FindByKey(QStringLiteral("secret"));
    EXPECT_EQ(list_.Current(), 2);
    prompter_.inputAnswers.push_back(std::nullopt);
    QTest::keyClick(&grid_, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(list_.Current(), 2);
    EXPECT_EQ(prompter_.prompts.size(), 3u);
}

// Rows the list makes current (a script read, a drop, a host's row) show the
// grid from its first column; the user's own moves keep their column in view.
TEST_F(FieldsGridFindTest, RowsMadeCurrentByTheListShowTheFirstColumn) {
    QScrollBar* across = grid_.horizontalScrollBar();
    const auto fieldShows = [&] {
        return across->value() == 0 && grid_.columnViewportPosition(Col::cField) >= 0;
    };
    const std::vector<TFieldRow> rows = list_.Rows();

    // Read while the grid is still narrow, as a frame does before its layout.
    grid_.resize(120, 240);
    list_.Open(rows);
    list_.SetCurrent(0);
    grid_.resize(520, 240);
    QTRY_VERIFY(fieldShows());
    EXPECT_EQ(grid_.currentIndex(), list_.index(0, Col::cField));

    // The user goes to a column far right: the grid scrolls there.
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton);
    grid_.setCurrentIndex(list_.index(1, Col::cDefault));
    ASSERT_GT(across->value(), 0);
    QTest::keyClick(&grid_, Qt::Key_Down);
    EXPECT_EQ(list_.Current(), 2);
    EXPECT_EQ(grid_.currentIndex().column(), Col::cDefault);
    EXPECT_GT(across->value(), 0) << "an arrow key keeps the user's column in view";

    // The list moves the row: the first column shows again.
    list_.SetCurrent(3);
    EXPECT_EQ(grid_.currentIndex().row(), 3);
    EXPECT_TRUE(fieldShows());

    // A second script read over a scrolled grid.
    grid_.setCurrentIndex(list_.index(0, Col::cDefault));
    ASSERT_GT(across->value(), 0);
    list_.Open(rows);
    list_.SetCurrent(0);
    QTRY_VERIFY(fieldShows());
}

TEST(FieldsGridFind, IsInTheFramesGridMenu) {
    shell::TdmTools tools;
    RecordingPrompter prompter;
    TImpEdFrm frame;
    EXPECT_TRUE(frame.pmFields->actions().contains(frame.gFieldsList->actFind));
    EXPECT_EQ(frame.gFieldsList->actFind->shortcut(), QKeySequence(QKeySequence::Find));
}

}  // namespace
}  // namespace kestrava::editor
