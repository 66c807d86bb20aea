// The mapping editor frame with its real widgets: the example job against
// real SQLite and PostgreSQL tables, mapping by drag and drop, by the panel's
// keys and by F2 in the grid, the grid's sort deciding the block order, the
// round trip of the script, a fixed-width source resized in the preview,
// the Template page, the private dialogs and a PostgreSQL source.
#include "editor/mapping/imp_ed_frm.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/reader_prop_layout.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/connections/writer_prop_layout.h"
#include "editor/dialogs/expression_editor.h"
#include "editor/mapping/frame/fields_grid.h"
#include "editor/mapping/frame/mapping_panel.h"
#include "editor/mapping/source_preview/source_preview.h"
#include "editor/mapping/testing/orders_example.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;
using unitest::Backend;
using Col = TFieldsList::Column;

// Built from the source directory, so the file is found whatever the working directory of the test
// run is.
const QString kOrdersCsv = QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/Orders.csv");

// Gives the field names of a script in the order of their blocks. "Field=" is six characters long,
// so "Field=OrderNo" yields "ORDERNO"; the upper case lets one expected list serve every backend.
QStringList BlockOrder(const QStringList& script) {
    QStringList names;
    for (const QString& line : script) {
        if (line.startsWith(u"Field=")) {
            names << line.mid(6).toUpper();
        }
    }
    return names;
}

// Cuts a marked password down to "Password=*", so that two scripts can be compared without regard
// to what follows the marker. A password line without the marker stays as it is and is compared in
// full.
QStringList WithoutSecrets(QStringList lines) {
    static const QRegularExpression secret(QStringLiteral("^(Password=)\\{KSP1\\}.*$"));
    return lines.replaceInStrings(secret, QStringLiteral("\\1*"));
}

// Column 0 of the grid is left out, so index n of the result is grid column n + 1: at(3) is column
// 4. Cell takes the column first and the row second.
QStringList Band(const TSourcePreview& p, int row) {
    QStringList texts;
    for (int c = 1; c < p.gData->ColCount(); ++c) {
        texts << p.gData->Cell(c, row);
    }
    return texts;
}

// Drags `data` over `pos` of the preview grid and drops it there.
void DropAt(TSourcePreview& p, const QPoint& pos, const QMimeData& data) {
    // The events go to the viewport in the order of a real drag: enter, move, drop. sendEvent
    // delivers each one before it returns, so callers can check the result straight away.
    QWidget* target = p.gData->viewport();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Clicks four pixels inside the left edge of the title. The position is taken relative to the
// viewport, so it allows for a grid that is scrolled sideways.
void ClickTitle(TFieldsGrid& grid, Col column) {
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 4, header->height() / 2);
    // Apart enough not to make a double click.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at,
                      QApplication::doubleClickInterval() + 50);
}

// Reads the edit role, the value an editor would start from, and takes it from the grid's model
// rather than from the mapping model behind the frame.
QString Cell(const TImpEdFrm& f, int row, Col column) {
    const auto* model = const_cast<TImpEdFrm&>(f).gFieldsList->model();
    return model->index(row, column).data(Qt::EditRole).toString();
}

// The tab as the bar paints it, its text elided.
QStyleOptionTab TabOption(QTabBar& bar, int index) {
    // initStyleOption is protected in QTabBar; the using-declaration makes it callable from this
    // helper.
    struct Peek : QTabBar {
        using QTabBar::initStyleOption;
    };
    QStyleOptionTab option;
    static_cast<Peek&>(bar).initStyleOption(&option, index);
    return option;
}

// Holds what the tests share. Each frame is a local of its test body, so it is destroyed before
// the directory, the tools and the prompter it works with.
class ImpEdFrmTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes the lines as UTF-8, each ended by a bare line feed on every platform because the file
    // is not opened in text mode. The file is closed when the function returns, so the caller can
    // hand on the path at once. The check is an EXPECT because a fatal assertion cannot stand in a
    // function that returns a value.
    QString WriteFile(const QString& name, const QStringList& lines) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(u'\n') + u'\n').toUtf8());
        return path;
    }

    // A frame sized for its screenshots, shown.
    std::unique_ptr<TImpEdFrm> Frame() {
        auto frame = std::make_unique<TImpEdFrm>();
        frame->resize(1280, 820);
        frame->show();
        // Keyboard focus exists only in the active window, and tests that call setFocus or leave
        // an edit depend on it. Waiting here keeps their first key from going astray.
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        return frame;
    }

    QTemporaryDir dir_;
    shell::TdmTools tools_;
    RecordingPrompter prompter_;
};

// The example job on a real database target.
class ImpEdFrmDatabaseTest : public ImpEdFrmTest, public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        // The base comes first, because the target is made in the directory it checks.
        ImpEdFrmTest::SetUp();
        // This may stay empty when the backend is not available. Each test therefore starts with
        // the skip macro, before ExampleFrame or ExampleScript dereferences the target.
        target_ = unitest::TestTarget(GetParam(), dir_);
    }

    QString Table() const { return testing::TestTable(GetParam(), QStringLiteral("u7f_")); }

    // examples/orders/orders-to-sqlite.tjs on this target, reading the
    // example's CSV file.
    QStringList ExampleScript() const {
        // The example names its CSV file without a directory, so the name is replaced by the full
        // path. Trimming removes the final line break, which would otherwise give an empty last
        // line in the split.
        QString text = testing::ExampleScriptText(*target_, Table());
        text.replace(QStringLiteral("SourceFile=Orders.csv"), QStringLiteral("SourceFile=") + kOrdersCsv);
        return text.trimmed().split(u'\n');
    }

    // The frame with the host's target connection and the example read.
    std::unique_ptr<TImpEdFrm> ExampleFrame() {
        // The table has to exist before the frame gets its connection and script, as the frame
        // lists the table's fields.
        testing::CreateKeyedOrdersTable(*target_, Table());
        auto frame = Frame();
        TWriterConnection w = unitest::WriterConnection(GetParam(), *target_);
        // As the script readers give it: the file is the database.
        w.TargetFile = w.Database;
        // The connection goes in before the script, so the script is read by a frame that already
        // has the host's target.
        frame->SetWConnection(w);
        frame->SetScript(ExampleScript());
        return frame;
    }

    std::optional<unitest::Target> target_;
};

// Takes one frame through a chain of steps, each building on the state the last one left. The sort
// comes at the end because it changes which field stands in which row.
TEST_P(ImpEdFrmDatabaseTest, TheExampleShowsItsFieldsMappingsAndSourceRows) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    auto frame = ExampleFrame();
    TImpEdFrm& f = *frame;
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.Texts(PromptKind::Error).join('|').toStdString();

    // The four target fields with their mappings; mapped rows are blue.
    ASSERT_EQ(f.gFieldsList->model()->rowCount(), 4);
    EXPECT_EQ(f.PCTarget->tabText(0), "Target Table: " + Table());
    // In full, not cut short.
    EXPECT_GE(f.PCTarget->tabBar()->tabRect(0).width(),
              f.PCTarget->tabBar()->fontMetrics().horizontalAdvance(f.PCTarget->tabText(0)));
    // The rows follow this order, and the source columns have the same names, so row 1 must show
    // ORDERNO mapped to [ORDERNO].
    const QStringList fields = {"CUSTOMERID", "ORDERNO", "ORDERDATE", "AMOUNT"};
    for (int r = 0; r < 4; ++r) {
        // Compared in upper case, so that a backend may report the column names in either case.
        EXPECT_EQ(Cell(f, r, Col::cField).toUpper(), fields[r]);
        EXPECT_EQ(Cell(f, r, Col::cMappedTo), u'[' + fields[r] + u']');
        EXPECT_EQ(Cell(f, r, Col::cMappingType), "Mapped To");
        EXPECT_EQ(f.gFieldsList->model()->index(r, Col::cField).data(Qt::ForegroundRole),
                  QVariant(QColor(Qt::blue)));
    }
    EXPECT_EQ(Cell(f, 2, Col::cDateFormat), "DD/MM/YYYY");
    EXPECT_TRUE(f.gFieldsList->isColumnHidden(Col::cNotes));

    // The CSV's rows under the header bands; band 0 names the targets.
    EXPECT_EQ(f.Source->Buffer().size(), 6u);
    EXPECT_EQ(Band(*f.Source, 1), (QStringList{"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"}));
    // at(3) is the AMOUNT column, since Band leaves out column 0. The space at the end belongs to
    // the text: one follows every target name, which keeps several names on one column apart.
    EXPECT_EQ(Band(*f.Source, 0).at(3), "AMOUNT ");
    EXPECT_EQ(f.Source->Value(2, 8), "10278");

    // The panel shows the first row.
    EXPECT_EQ(f.pMapping->cbMappingType->currentText(), "Mapped To");
    EXPECT_EQ(f.pMapping->cbVariables->currentText(), "[CUSTOMERID]");
    EXPECT_TRUE(f.pMapping->cbVariables->isVisibleTo(f.pMapping));
    EXPECT_FALSE(f.pMapping->dceExpression->isVisibleTo(f.pMapping));
    // Row 2 is ORDERDATE, so the picture shows the panel on a mapping that has a date format.
    f.gFieldsList->setCurrentIndex(f.gFieldsList->model()->index(2, Col::cMappedTo));
    testing::Screenshot(&f, QStringLiteral("imp_ed_frm_text_source_") +
                                QString::fromStdString(unitest::BackendName(
                                    ::testing::TestParamInfo<Backend>(GetParam(), 0))));

    // GetScript, SetScript, GetScript gives the same text.
    const QStringList first = f.GetScript();
    // Feeds the frame its own output. What GetScript writes must be complete enough for SetScript
    // to restore the same mappings and load the same six source rows.
    f.SetScript(first);
    EXPECT_EQ(WithoutSecrets(f.GetScript()), WithoutSecrets(first));
    EXPECT_EQ(f.Source->Buffer().size(), 6u);

    // A drop of the current row on band 0 of the AMOUNT column maps it there.
    f.gFieldsList->setCurrentIndex(f.gFieldsList->model()->index(1, Col::cField));
    std::unique_ptr<QMimeData> drag(f.gFieldsList->DragData(1));
    DropAt(*f.Source, f.Source->gData->CellRect(4, 0).center(), *drag);
    EXPECT_EQ(Cell(f, 1, Col::cMappedTo), "[AMOUNT]");
    // The drop writes "Mapped to" with a small t, while the mappings from the script read "Mapped
    // To". The comparison is case-sensitive, so the two spellings must not be made one here.
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "Mapped to");
    // The column now serves two targets, named in the order of their rows: ORDERNO from row 1 and
    // then AMOUNT from row 3.
    EXPECT_EQ(Band(*f.Source, 0).at(3), "ORDERNO AMOUNT ");
    EXPECT_EQ(f.pMapping->cbVariables->currentText(), "[AMOUNT]");

    // Two clicks on the Field title sort descending; the blocks follow.
    ClickTitle(*f.gFieldsList, Col::cField);
    // The first click sorts ascending and the second turns that order round. The script is fetched
    // anew after each click, because the blocks are laid out when it is written.
    EXPECT_EQ(BlockOrder(f.GetScript()), (QStringList{"AMOUNT", "CUSTOMERID", "ORDERDATE", "ORDERNO"}));
    ClickTitle(*f.gFieldsList, Col::cField);
    EXPECT_EQ(BlockOrder(f.GetScript()), (QStringList{"ORDERNO", "ORDERDATE", "CUSTOMERID", "AMOUNT"}));
    EXPECT_TRUE(prompter_.prompts.empty());
}

// Works on row 1, ORDERNO, for the most part, and each key press starts from the entry the
// previous one left. The order of the steps therefore matters as much as the keys.
TEST_P(ImpEdFrmDatabaseTest, EveryMappingCanBeMadeWithTheKeyboard) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    auto frame = ExampleFrame();
    TImpEdFrm& f = *frame;
    TMappingPanel& panel = *f.pMapping;

    // Down in the grid moves the panel to ORDERNO.
    f.gFieldsList->setFocus();
    f.gFieldsList->setCurrentIndex(f.gFieldsList->model()->index(0, Col::cField));
    QTest::keyClick(f.gFieldsList, Qt::Key_Down);
    EXPECT_EQ(f.Model().FieldsList().Current(), 1);
    EXPECT_EQ(panel.cbVariables->currentText(), "[ORDERNO]");

    // The mapping type by its keys: "Not Mapped" hides the source field,
    // "Calculated" shows the calculation.
    panel.cbMappingType->setFocus();
    // "Not Mapped" is the entry just above "Mapped To", so one key up reaches it. The target's
    // name must then vanish from the band over its source column.
    QTest::keyClick(panel.cbMappingType, Qt::Key_Up);
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "Not Mapped");
    EXPECT_FALSE(panel.cbVariables->isVisibleTo(&panel));
    EXPECT_EQ(Band(*f.Source, 0).at(1), "");
    // Two steps down from "Not Mapped": first "Mapped To", then "Calculated".
    QTest::keyClick(panel.cbMappingType, Qt::Key_Down);
    QTest::keyClick(panel.cbMappingType, Qt::Key_Down);
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "Calculated");
    EXPECT_TRUE(panel.dceExpression->isVisibleTo(&panel));
    QTest::keyClick(panel.cbMappingType, Qt::Key_Up);
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "Mapped To");

    // The source field by its keys.
    panel.cbVariables->setFocus();
    // One entry further than [ORDERNO] is [ORDERDATE]. That column keeps its own target and gains
    // a second one, so its band lists both.
    QTest::keyClick(panel.cbVariables, Qt::Key_Down);
    EXPECT_EQ(Cell(f, 1, Col::cMappedTo), "[ORDERDATE]");
    EXPECT_EQ(Band(*f.Source, 0).at(2), "ORDERNO ORDERDATE ");
    // Looks at the definitions in the model as well, to show that the key press reached the stored
    // mapping and not just the grid.
    EXPECT_EQ(f.Model().FieldsList().FieldDefs()[1].MappedTo, "[ORDERDATE]");

    // Typed texts are stored when they are left; "SQL Script" is stored as
    // the converter's text.
    panel.dbeDefault->setFocus();
    QTest::keyClicks(panel.dbeDefault, "none");
    // Moving the focus away is what stores the typed text; without it the cell would still hold
    // the old default.
    panel.cbKey->setFocus();
    EXPECT_EQ(Cell(f, 1, Col::cDefault), "none");
    panel.cbKey->click();
    EXPECT_TRUE(f.Model().FieldsList().Row(1).Key);
    panel.cbMappingType->setFocus();
    // The End key picks the last entry. The panel calls it "SQL Script" while the grid and the
    // model hold "Script", so the two texts are checked separately.
    QTest::keyClick(panel.cbMappingType, Qt::Key_End);
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "Script");
    EXPECT_EQ(panel.cbMappingType->currentText(), "SQL Script");
    QTest::keyClick(panel.cbMappingType, Qt::Key_Up);
    EXPECT_EQ(Cell(f, 1, Col::cMappingType), "SQL Function");
    EXPECT_TRUE(panel.MemoSQLFunction->isVisibleTo(&panel));
    EXPECT_FALSE(panel.gbIfError->isVisibleTo(&panel));

    // F2 edits a cell of the grid with its pick list; a read-only column
    // opens no editor.
    f.gFieldsList->setFocus();
    f.gFieldsList->setCurrentIndex(f.gFieldsList->model()->index(3, Col::cIfError));
    QTest::keyClick(f.gFieldsList, Qt::Key_F2);
    // Fatal, because the lookup below needs an open editor in the current cell.
    ASSERT_TRUE(f.gFieldsList->Editing());
    auto* editor =
        qobject_cast<QComboBox*>(f.gFieldsList->indexWidget(f.gFieldsList->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setCurrentIndex(editor->findText("Reject"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate stores a closed editor's text on the next event round.
    for (int i = 0; i < 100 && Cell(f, 3, Col::cIfError) != "Reject"; ++i) {
        QTest::qWait(10);
    }
    EXPECT_EQ(Cell(f, 3, Col::cIfError), "Reject");
    // The panel shows the same row, so an edit made in the grid has to reach it as well.
    EXPECT_EQ(panel.cbIfError->currentText(), "Reject");
    f.gFieldsList->setCurrentIndex(f.gFieldsList->model()->index(3, Col::cField));
    QTest::keyClick(f.gFieldsList, Qt::Key_F2);
    EXPECT_FALSE(f.gFieldsList->Editing());

    // The panel's close button releases "Show Mapping".
    panel.btClose->click();
    EXPECT_FALSE(f.tbShowMapping->isChecked());
    EXPECT_FALSE(panel.isVisible());
    // The action is a toggle: the close button has switched it off, and triggering it once
    // switches it on again.
    f.tbShowMapping->trigger();
    EXPECT_TRUE(panel.isVisible());

    // The splitters resize the grid, the panel and the source area.
    const QList<int> sizes = f.splitMapping->sizes();
    // Moves 100 pixels from the grid to the panel and leaves the total unchanged. The exact result
    // shows that no minimum size stopped the move.
    f.splitMapping->setSizes({sizes[0] - 100, sizes[1] + 100});
    EXPECT_EQ(f.splitMapping->sizes()[1], sizes[1] + 100);
    EXPECT_TRUE(prompter_.prompts.empty());
}

// Opens the frame's modal dialogs one after another. Each answer is set up before the click or
// trigger that opens the dialog, since that call returns only after the dialog has closed.
TEST_P(ImpEdFrmDatabaseTest, TheDialogsOfTheFrame) {
    KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    auto frame = ExampleFrame();
    TImpEdFrm& f = *frame;

    // The calculation of the current row, trimmed on OK.
    f.Model().FieldsList().SetCurrent(3);
    f.pMapping->cbMappingType->setFocus();
    QTest::keyClick(f.pMapping->cbMappingType, Qt::Key_Down);
    ASSERT_EQ(Cell(f, 3, Col::cMappingType), "Calculated");
    QStringList offered;
    auto answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TExpressionFrm*>(w);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->lbVariables->count(); ++i) {
            offered << d->lbVariables->item(i)->text();
        }
        // The blanks and the line break around the text are there to be trimmed. The filter
        // further down uses the same dialog and must keep its blanks.
        d->ExEdt->setText("  [AMOUNT] * 2 \n");
        d->OKBtn->click();
    });
    f.pMapping->dceExpressionButton->click();
    EXPECT_TRUE(*answered);
    EXPECT_EQ(Cell(f, 3, Col::cExpression), "[AMOUNT] * 2");
    EXPECT_EQ(f.pMapping->dceExpression->text(), "[AMOUNT] * 2");
    EXPECT_EQ(offered, (QStringList{"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"}));

    // The filter keeps its text as written.
    answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TExpressionFrm*>(w);
        ASSERT_NE(d, nullptr);
        d->ExEdt->setText(" [AMOUNT] > 0 ");
        d->OKBtn->click();
    });
    f.Source->actFilter->trigger();
    EXPECT_TRUE(*answered);
    EXPECT_EQ(f.SourceFilter(), " [AMOUNT] > 0 ");

    // "Data target options": the error page, the disabled file kinds, the
    // run options; OK takes them back and reads the fields again.
    f.SetRejectedDelimeter(QString());
    f.SetWriteRejected(true);
    answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TWriterPropFrm*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Data target options");
        EXPECT_TRUE(d->Panel->PC->isTabVisible(3));
        const auto& buttons = TargetKindButtons();
        // The index serves both the table of kinds and the button group, so the ids in the group
        // must run in the table's order.
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            const QString name = QString::fromLatin1(buttons[i].name);
            if (name == "rbText" || name == "rbTableau" || name == "rbSMTP") {
                EXPECT_FALSE(d->Panel->KindButtons->button(i)->isEnabled()) << buttons[i].name;
            }
            if (name == "rbSQLite" || name == "rbPostgreSQL") {
                EXPECT_TRUE(d->Panel->KindButtons->button(i)->isEnabled()) << buttons[i].name;
            }
        }
        EXPECT_EQ(d->Panel->cbRDelimiter->currentText(), "TAB");
        EXPECT_TRUE(d->Panel->cbWriteRejected->isChecked());
        testing::Screenshot(d, QStringLiteral("imp_ed_frm_target_options"));
        d->Panel->cbAbortImport->setChecked(true);
        d->Panel->cbRDelimiter->setCurrentText(";");
        d->OKBtn->click();
        // A dialog that refuses OK would stay open, and trigger() would never return. Rejecting it
        // ends the modal loop, so the test fails instead of hanging.
        if (d->isVisible()) {
            ADD_FAILURE() << "the dialog refused OK";
            d->reject();
        }
    });
    f.tbTargetProperties->trigger();
    EXPECT_TRUE(*answered);
    EXPECT_TRUE(f.AbortOnError());
    EXPECT_EQ(f.RejectedDelimeter(), ";");
    // OK has read the fields again. The four rows and the calculation made earlier must survive,
    // so new field definitions may not wipe existing mappings.
    ASSERT_EQ(f.gFieldsList->model()->rowCount(), 4);
    EXPECT_EQ(Cell(f, 3, Col::cExpression), "[AMOUNT] * 2");

    // "Data Source Options": no rejected-file page, no description; Cancel
    // keeps the source.
    answered = testing::AnswerNextModal([&](QWidget* w) {
        auto* d = qobject_cast<TReaderPropFrm*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Data Source Options");
        EXPECT_FALSE(d->Panel->PageControl1->isTabVisible(5));
        EXPECT_FALSE(d->Panel->DescriptionEdt->isVisibleTo(d));
        const auto& buttons = ReaderKindButtons();
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
            if (QString::fromLatin1(buttons[i].Name) == "rbPOP3") {
                EXPECT_FALSE(d->Panel->KindButtons->button(i)->isEnabled());
            }
        }
        d->CancelBtn->click();
    });
    // Counted just before the dialog opens, as the earlier steps may have loaded the source
    // themselves. An equal count afterwards shows that Cancel caused no reload.
    const int loads = f.Source->LoadCount();
    f.Source->actDataSourceOptions->trigger();
    EXPECT_TRUE(*answered);
    EXPECT_EQ(f.Source->LoadCount(), loads);
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.Texts(PromptKind::Error).join('|').toStdString();
}

// Runs every TEST_P above once for each backend; BackendName supplies the suffix of the test
// names.
INSTANTIATE_TEST_SUITE_P(Backends, ImpEdFrmDatabaseTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql),
                         unitest::BackendName);

// Each line has 35 characters: ID in 1 to 10, NO in 11 to 15 and CITY in 16 to 35. Dragging the
// right border of ID makes that column narrower and must shift the columns after it.
TEST_F(ImpEdFrmTest, AFixedWidthSourceReloadsOnceWhenAColumnIsResized) {
    const QString file = WriteFile(QStringLiteral("fixed.txt"),
                                   {"ALFKI     10643Berlin              ",
                                    "ANATR     10308Mexico City         "});
    auto frame = Frame();
    TImpEdFrm& f = *frame;
    // The script names a target kind but no table: the prompt is declined.
    int prompts = 0;
    // Counts the calls in place of opening a dialog. The script's TargetTable is empty, so exactly
    // one call is expected.
    f.TargetOptionsPrompt = [&] { ++prompts; };
    f.SetScript({"Datasource", "", "DataSourceType=TEXT", "Delimited=False",
                 "SourceFile=" + file, "", "SourceFields", "", ":[ID]=[1,10]",
                 ":[NO]=[11,15]", ":[CITY]=[16,35]", "", "DataTarget", "",
                 "DataTargetType=SQLITE", "TargetTable=", ""});
    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(f.Source->gData->ColCount(), 4);
    EXPECT_EQ(f.Source->gData->ColWidth(2), 41);
    // Band 3 holds the widths in characters: 1 to 10 gives 10, 11 to 15 gives 5 and 16 to 35 gives
    // 20.
    EXPECT_EQ(Band(*f.Source, 3), (QStringList{"10", "5", "20"}));
    // Row 6 is the second record, because five header bands, rows 0 to 4, stand above the data.
    // The text is padded to the width of the column, hence the trimming.
    EXPECT_EQ(f.Source->Value(3, 6).trimmed(), "Mexico City");

    const int before = f.Source->LoadCount();
    QWidget* vp = f.Source->gData->viewport();
    const QRect cell = f.Source->gData->CellRect(1, 1);
    // The press has to land on the column's right edge, where the border can be taken hold of;
    // elsewhere in the cell it would not start a resize.
    const QPoint border(cell.right(), cell.center().y());
    QTest::mouseMove(vp, border);
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, border);
    // 14 pixels to the left take two characters off, from 10 to 8, which makes 7 pixels a
    // character.
    QTest::mouseMove(vp, border - QPoint(14, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, border - QPoint(14, 0));
    // The whole drag may cost a single reload, however many mouse moves it is made of.
    EXPECT_EQ(f.Source->LoadCount(), before + 1);
    // Band 4 holds the start positions. ID now covers 1 to 8, so NO starts at 9 and, still 5 wide,
    // ends at 13; CITY follows at 14.
    EXPECT_EQ(Band(*f.Source, 4), (QStringList{"1", "9", "14"}));
    const QStringList script = f.GetScript();
    EXPECT_TRUE(script.contains(":[ID]=[1,8]")) << script.join('\n').toStdString();
    EXPECT_TRUE(script.contains(":[NO]=[9,13]"));
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.Texts(PromptKind::Error).join('|').toStdString();
}

// Going to the Template page writes the frame's state out as a script, and leaving it reads the
// text back. Both directions run through a change of page, with no button pressed.
TEST_F(ImpEdFrmTest, TheTemplatePageShowsTheScriptAndReadsItBackWhenLeft) {
    auto frame = Frame();
    TImpEdFrm& f = *frame;
    // Cleared because the script below names no target table, the case in which the fixed-width
    // test sees this callback called.
    f.TargetOptionsPrompt = nullptr;
    f.SetScript({"Datasource", "", "DataSourceType=TEXT", "Delimited=True", "Delimiter=,",
                 "SourceFile=" + kOrdersCsv, "Filter=[AMOUNT] > 1", "", "DataTarget", "",
                 "DataTargetType=SQLITE", ""});
    // Entered on its page and not in the script, so finding it on the Template page shows that the
    // text is built from the frame's present state.
    f.seSqlBefore->SetLines({"DELETE FROM T"});
    f.PCTarget->setCurrentWidget(f.tsScript);
    QStringList lines = f.seScript->Lines();
    EXPECT_TRUE(lines.contains("Filter=[AMOUNT] > 1"));
    EXPECT_TRUE(lines.contains("DELETE FROM T"));
    // Only the filter line is changed. The statement entered above must come through the round
    // trip untouched.
    lines.replaceInStrings(QRegularExpression("^Filter=.*$"), "Filter=[AMOUNT] > 100");
    f.seScript->SetLines(lines);
    f.PCTarget->setCurrentWidget(f.tsDataTarget);
    EXPECT_EQ(f.SourceFilter(), "[AMOUNT] > 100");
    EXPECT_EQ(f.seSqlBefore->Lines(), QStringList{"DELETE FROM T"});

    // Pages, the SQL page hidden for a target without SQL, the tool bar.
    EXPECT_EQ(f.PCTarget->count(), 5);
    EXPECT_EQ(f.PCTarget->tabText(4), "Rejected Records");
    TWriterConnection w = f.GetWConnection();
    // Changes the kind on a copy of the frame's own connection, so the page and the buttons react
    // to the kind alone.
    w.ConnectionType = TDataTargetType::dtSalesForce;
    f.SetWConnection(w);
    EXPECT_FALSE(f.PCTarget->isTabVisible(f.PCTarget->indexOf(f.tsSql)));
    EXPECT_FALSE(f.tbCheckIn->isEnabled());
    EXPECT_TRUE(f.tbRun->isEnabled());
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.Texts(PromptKind::Error).join('|').toStdString();
}

TEST_F(ImpEdFrmTest, ALongTargetCaptionShowsItsStartAndItsWholeTextAsToolTip) {
    // The width the frame has in the wizard at its first size.
    auto frame = std::make_unique<TImpEdFrm>();
    frame->resize(735, 560);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    TImpEdFrm& f = *frame;
    f.TargetOptionsPrompt = nullptr;
    const QString table = QStringLiteral("\"public.u12_a_customer_table_with_a_rather_long_name\"");
    // The short name comes first and the long one second on the same frame, so the caption must
    // also be renewed when the connection changes.
    for (const QString& name : {QStringLiteral("\"public.orders\""), table}) {
        TWriterConnection w;
        w.ConnectionType = TDataTargetType::dtPostgreSQL;
        w.TargetTable = name;
        f.SetWConnection(w);
        const QString caption = "Target Table: " + name;
        QTabBar* bar = f.PCTarget->tabBar();
        EXPECT_EQ(bar->tabToolTip(0), caption);
        testing::Screenshot(frame.get(), name == table ? "long-target-caption" : "target-caption");
        // The text the tab shows: whole where it fits, else its start and an ellipsis.
        const QString shown = TabOption(*bar, 0).text;
        if (name == table) {
            EXPECT_TRUE(shown.startsWith(u"Target Table: \"public.u12_a_")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        } else {
            EXPECT_EQ(shown, caption);
        }
        // Every tab lies wholly inside the bar, not scrolled, its text whole.
        EXPECT_LE(bar->sizeHint().width(), f.PCTarget->width()) << name.toStdString();
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) {
                continue;
            }
            const QRect tab = bar->tabRect(i);
            EXPECT_GE(tab.left(), 0) << i;
            EXPECT_LE(tab.right(), bar->width()) << i;
            // Only the first tab, which carries the table's name, may be cut short; the others
            // must show their full text.
            if (i > 0) {
                EXPECT_EQ(TabOption(*bar, i).text, bar->tabText(i));
            }
        }
    }
}

// At the width the wizard gives the frame at its first size, and narrower,
// every command of the target tool bar shows above the pages: the row
// wraps, none waits behind a chevron, and the open menu keeps its arrow.
TEST_F(ImpEdFrmTest, EveryTargetToolBarButtonShowsAtTheWidthOfAWizardPage) {
    // A new frame for each width, so that the tool bar is laid out from the start and not resized
    // from the previous pass.
    for (const int width : {735, 420}) {
        auto frame = std::make_unique<TImpEdFrm>();
        frame->resize(width, 560);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        TImpEdFrm& f = *frame;
        const QString shot =
            testing::Screenshot(frame.get(), QStringLiteral("target-tool-bar-%1").arg(width));
        EXPECT_FALSE(shot.isEmpty());
        const int pagesTop = f.PCTarget->geometry().top();
        // Gathers the texts of all failing buttons, so one failure message names every one of
        // them.
        QStringList hidden;
        // Starts as a null rectangle, which intersects nothing, so the first button cannot fail
        // the overlap test.
        QRect previous;
        for (QAction* a : f.tbTarget->actions()) {
            // Invisible actions are passed over, so they could never be reported. The check of
            // three named actions after the loop makes up for that.
            if (!a->isVisible())
                continue;
            const QWidget* button = f.tbTarget->WidgetForAction(a);
            // A button counts as shown when it exists, is visible, lies wholly inside the bar,
            // ends above the pages and does not overlap the button before it.
            if (!button || !button->isVisible() ||
                !f.tbTarget->rect().contains(button->geometry()) ||
                f.tbTarget->mapTo(&f, button->geometry().bottomLeft()).y() >= pagesTop ||
                button->geometry().intersects(previous))
                hidden << a->text();
            if (button)
                previous = button->geometry();
        }
        EXPECT_EQ(hidden, QStringList{}) << width;
        // The last of the row among them.
        for (QAction* a : {f.tbCheckScript, f.tbRun, f.tbReadOnly})
            EXPECT_TRUE(a->isVisible()) << a->text().toStdString();
        auto* open = qobject_cast<QToolButton*>(f.tbTarget->WidgetForAction(f.tbOpen));
        ASSERT_TRUE(open);
        EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
    }
}

// Reads from a PostgreSQL table and writes to a SQLite file, and makes the mappings with
// SimpleAutoMap in place of a script.
TEST_F(ImpEdFrmTest, APostgreSqlSourceShowsItsTableRows) {
    auto source = testing::TestDatabaseSource(testing::TestDatabase::PostgreSql);
    if (!source) {
        // With this variable set, a missing server is a failure and not a skip, so a run that is
        // meant to have servers cannot pass without them.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << testing::kNoTestDatabase;
        }
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    // The table stays on the server after the test, so a leftover from an earlier run is dropped
    // first. The column names are quoted because PostgreSQL folds unquoted names to lower case,
    // and the bands below expect upper case.
    testing::ExecOn(*source, {"DROP TABLE IF EXISTS u7f_frame_orders",
                              "CREATE TABLE u7f_frame_orders (\"CUSTOMERID\" TEXT, \"ORDERNO\" "
                              "INTEGER, \"ORDERDATE\" DATE, \"AMOUNT\" NUMERIC(10,2))",
                              "INSERT INTO u7f_frame_orders VALUES ('ALFKI', 10643, "
                              "'1997-08-25', 814.50), ('ANATR', 10308, '1996-09-18', 88.80)"});
    source->Table = QStringLiteral("u7f_frame_orders");
    source->Tables = source->Table;
    const auto target = unitest::TestTarget(Backend::SQLite, dir_);
    ASSERT_TRUE(target);
    {
        auto session = db::Session::open(target->settings);
        session->prepare(QStringLiteral("CREATE TABLE ORDERS (CUSTOMERID TEXT, ORDERNO INTEGER, "
                                        "ORDERDATE DATE, AMOUNT NUMERIC(10,2))"),
                         db::Markers::None)
            ->execute();
    }
    auto frame = Frame();
    TImpEdFrm& f = *frame;
    TWriterConnection w = unitest::WriterConnection(Backend::SQLite, *target);
    w.TargetTable = QStringLiteral("ORDERS");
    // The target and then the source are set before the automatic mapping, which needs the fields
    // of both sides to pair them.
    f.SetWConnection(w);
    f.SetRConnection(*source);
    f.SimpleAutoMap(QStringLiteral("YYYY-MM-DD"), false, false);

    EXPECT_EQ(Band(*f.Source, 1), (QStringList{"[CUSTOMERID]", "[ORDERNO]", "[ORDERDATE]", "[AMOUNT]"}));
    EXPECT_EQ(f.Source->Buffer().size(), 2u);
    EXPECT_TRUE(f.Source->cbTables->isVisibleTo(f.Source));
    ASSERT_EQ(f.gFieldsList->model()->rowCount(), 4);
    EXPECT_EQ(Cell(f, 0, Col::cMappedTo), "[CUSTOMERID]");
    // The format passed to SimpleAutoMap has to arrive at the date field, which is row 2.
    EXPECT_EQ(Cell(f, 2, Col::cDateFormat), "YYYY-MM-DD");
    EXPECT_EQ(Band(*f.Source, 0).at(3), "AMOUNT ");
    testing::Screenshot(&f, QStringLiteral("imp_ed_frm_postgresql_source"));
    EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.Texts(PromptKind::Error).join('|').toStdString();
}

}  // namespace
}  // namespace kestrava::editor
