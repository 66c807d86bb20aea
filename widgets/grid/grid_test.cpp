/*
 * Tests the in-memory table, the data grid with its grouping, the display settings and the string
 * grid, using real widgets, simulated mouse and key input, and SQLite files in temporary
 * directories. Most tests are one long sequence in which each expectation rests on the state left
 * by the steps before it, so a step added in the middle shifts later numbers. Records and view
 * rows count from 0 while RecNo and the IDs in the test data count from 1: ID 5 starts as record 4
 * with RecNo 5. A confirmation takes its answer from the prompter's queue and counts as cancelled
 * when none is queued.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "platform/db/session.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/cursor_load.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/grid_settings.h"
#include "widgets/grid/group_panel.h"
#include "widgets/grid/grouping_model.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/string_grid.h"

namespace kestrava::shell {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// Callers pass a path in a new temporary directory, where no file exists yet, hence the
// CreateIfMissing option.
std::unique_ptr<db::Session> OpenSqlite(const QString& file) {
    db::ConnectionSettings s;
    s.providerName = QStringLiteral("SQLite");
    s.database = file;
    s.specificOptions.set(QStringLiteral("SQLite.CreateIfMissing"), QStringLiteral("True"));
    s.specificOptions.set(QStringLiteral("SQLite.UseUnicode"), QStringLiteral("True"));
    return db::Session::open(s);
}

// The log table of the SQL frames: an auto number, a status, two times and
// the time taken between them.
void AddLogFields(TMemTable& t) {
    // Tests address these fields by position, so their order matters: 0 is the auto number, 1
    // Status, 2 Time, 3 SQL, 4 TimeEnd and 5 TimeTaken. The calculation below reads positions 2
    // and 4.
    t.AddField({QStringLiteral("N:"), TFieldType::ftAutoInc});
    TFieldDef status{QStringLiteral("Status"), TFieldType::ftInteger};
    status.Required = true;
    t.AddField(status);
    t.AddField({QStringLiteral("Time"), TFieldType::ftTime});
    t.AddField({QStringLiteral("SQL"), TFieldType::ftWideMemo});
    t.AddField({QStringLiteral("TimeEnd"), TFieldType::ftTime});
    TFieldDef taken{QStringLiteral("TimeTaken"), TFieldType::ftTime};
    taken.DisplayFormat = QStringLiteral("hh:nn:ss");
    taken.Calculate = [](const TRecordValues& v) {
        // Without both times there is no duration, and the invalid variant makes the field null.
        // With 10:00:00 and 10:01:30 the difference is shown as 00:01:30.
        if (!v[2].isValid() || !v[4].isValid())
            return QVariant();
        return QVariant(v[4].toDouble() - v[2].toDouble());
    };
    t.AddField(taken);
}

TEST(MemTableTest, InsertEditPostCancelDelete) {
    TMemTable t;
    AddLogFields(t);
    EXPECT_THROW(t.Append(), rtl::Exception) << "closed";
    t.Open();
    t.Append();
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    t.SetFieldText(3, QStringLiteral("select 1"));
    EXPECT_THROW(t.Post(), rtl::Exception) << "Status is required";
    // The refused post must leave the insert pending, because the next lines complete the same
    // record and post it again.
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    t.SetFieldText(1, QStringLiteral("0"));
    t.SetFieldValue(2, rtl::EncodeTime(10, 0, 0, 0));
    t.SetFieldValue(4, rtl::EncodeTime(10, 1, 30, 0));
    t.Post();
    EXPECT_EQ(t.FieldValue(0).toLongLong(), 1);
    EXPECT_EQ(t.FieldText(5), QStringLiteral("00:01:30"));

    t.Append();
    t.SetFieldText(1, QStringLiteral("2"));
    t.Cancel();
    // Cancel takes the appended row away again, which leaves the one posted record.
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);

    t.Edit();
    t.SetFieldText(1, QStringLiteral("1"));
    t.Cancel();
    EXPECT_EQ(t.FieldText(1), QStringLiteral("0")) << "a cancelled edit leaves the record";

    EXPECT_THROW(t.SetFieldText(1, QStringLiteral("3")), rtl::Exception) << "not editing";
    t.Edit();
    // Both texts are refused during conversion, one as no number and the other as an hour past 23.
    // The edit stays open, as the next step writes to the same record.
    EXPECT_THROW(t.SetFieldText(1, QStringLiteral("abc")), rtl::ConvertError);
    EXPECT_THROW(t.SetFieldText(2, QStringLiteral("25:00:00")), rtl::ConvertError);
    t.SetFieldText(2, QString());
    EXPECT_TRUE(t.IsNull(2)) << "an empty text nulls a time";
    // TimeTaken follows at once, before the post, since its calculation now finds no start time.
    EXPECT_TRUE(t.IsNull(5));
    t.Post();

    t.Append();
    t.SetFieldText(1, QStringLiteral("2"));
    t.Post();
    EXPECT_EQ(t.FieldValue(0).toLongLong(), 2);
    // Numbers 1 and 2 exist here. Deleting the first record makes its successor current, so the
    // number read afterwards is 2.
    t.First();
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldValue(0).toLongLong(), 2);
    // One record is left, so a number taken from the record count would be 2 again; the expected 3
    // shows that the counter runs on past deleted records.
    t.Append();
    t.SetFieldText(1, QStringLiteral("1"));
    t.Post();
    EXPECT_EQ(t.FieldValue(0).toLongLong(), 3) << "numbers are not reused";
}

TEST(MemTableTest, DuplicateRecordCopiesValuesIntoANewInsert) {
    TMemTable t;
    AddLogFields(t);
    t.Open();
    t.Append();
    t.SetFieldText(1, QStringLiteral("2"));
    t.SetFieldText(3, QStringLiteral("update t set a = 1"));
    t.Post();
    DuplicateRecord(t);
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    // The pending insert already counts as a record, before it is posted.
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_TRUE(t.IsNull(0)) << "the auto number is the new record's own";
    EXPECT_EQ(t.FieldText(1), QStringLiteral("2"));
    EXPECT_EQ(t.FieldText(3), QStringLiteral("update t set a = 1"));
    t.Post();
    EXPECT_EQ(t.FieldValue(0).toLongLong(), 2);

    TMemTable closed;
    AddLogFields(closed);
    DuplicateRecord(closed);  // nothing happens on an inactive table
    EXPECT_FALSE(closed.Active());
}

// Writes posted rows into an SQLite table, as the workbench's grid does.
class SqliteRowStore : public TRowStore {
  public:
    // The session is held by reference and must outlive the store.
    explicit SqliteRowStore(db::Session& s) : s_(s) {}
    void InsertRow(const TMemTable& t, const TRecordValues& v) override {
        auto st = s_.prepare(QStringLiteral("insert into orders (id, customer) values (:id, :c)"));
        st->bind(0, db::Value::integer(v[0].toLongLong()));
        st->bind(1, db::Value::text(t.DisplayText(1, v[1])));
        st->execute();
    }
    void UpdateRow(const TMemTable&, const TRecordValues& before,
                   const TRecordValues& after) override {
        auto st = s_.prepare(QStringLiteral("update orders set customer = :c where id = :id"));
        // Parameters are bound by name here because the customer comes first in the statement and
        // the id second, the reverse of the field order.
        st->bind(QStringLiteral("c"), db::Value::text(after[1].toString()));
        // The row is looked up by the id it had before the edit.
        st->bind(QStringLiteral("id"), db::Value::integer(before[0].toLongLong()));
        st->execute();
    }
    void DeleteRow(const TMemTable&, const TRecordValues& v) override {
        auto st = s_.prepare(QStringLiteral("delete from orders where id = :id"));
        st->bind(0, db::Value::integer(v[0].toLongLong()));
        st->execute();
    }

  private:
    db::Session& s_;
};

// Reads the database itself, not the TMemTable, as "id=customer" texts. Ordering by id keeps the
// expected lists independent of the order in which rows were written.
QStringList Rows(db::Session& s) {
    QStringList out;
    auto st = s.prepare(QStringLiteral("select id, customer from orders order by id"));
    auto c = st->open();
    while (c->next())
        out << c->text(0) + QLatin1Char('=') + c->text(1);
    return out;
}

// The table and the database have to stay in step: what Post or Delete does to a record is checked
// by reading the orders table back through Rows.
TEST(MemTableTest, RowStoreSeesEveryPostAndARefusalKeepsTheEdit) {
    QTemporaryDir dir;
    auto s = OpenSqlite(dir.filePath(QStringLiteral("store.db")));
    s->execute(
        QStringLiteral("create table orders (id integer primary key, customer varchar(20))"));
    s->execute(QStringLiteral("insert into orders values (1, 'ALFKI')"));
    auto stmt = s->prepare(QStringLiteral("select id, customer from orders"));
    TMemTable t;
    auto cursor = stmt->open();
    ASSERT_EQ(LoadCursor(t, *cursor), 1);
    SqliteRowStore store(*s);
    // The store is attached after the load, so the row read from the database does not pass
    // through InsertRow and meet its own key.
    t.SetRowStore(&store);

    t.Append();
    t.SetFieldText(0, QStringLiteral("2"));
    t.SetFieldText(1, QStringLiteral("BONAP"));
    t.Post();
    t.First();
    t.Edit();
    t.SetFieldText(1, QStringLiteral("ANATR"));
    t.Post();
    EXPECT_EQ(Rows(*s), (QStringList{"1=ANATR", "2=BONAP"}));

    t.Append();
    t.SetFieldText(0, QStringLiteral("2"));  // the key exists: the database refuses
    t.SetFieldText(1, QStringLiteral("CACTU"));
    // The error raised by the insert statement comes out of Post unchanged. State and typed text
    // survive it, so changing the key from 2 to 3 is enough for the second post to succeed.
    EXPECT_THROW(t.Post(), db::Error);
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    EXPECT_EQ(t.FieldText(1), QStringLiteral("CACTU"));
    t.SetFieldText(0, QStringLiteral("3"));
    t.Post();

    t.First();
    t.Delete();
    EXPECT_EQ(Rows(*s), (QStringList{"2=BONAP", "3=CACTU"}));
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST(CursorLoadTest, TypesValuesAndNullsOfAnSqliteResult) {
    QTemporaryDir dir;
    auto s = OpenSqlite(dir.filePath(QStringLiteral("types.db")));
    s->execute(QStringLiteral(
        "create table t (n integer, f float, amount numeric(10,2), b boolean, d date, "
        "ts timestamp, name varchar(10), note text)"));
    s->execute(
        QStringLiteral("insert into t values (42, 2.5, 12.50, 1, '2024-02-29', "
                       "'2024-02-29 13:45:10', 'Smith', 'long text')"));
    s->execute(
        QStringLiteral("insert into t values (null, null, null, null, null, null, null, null)"));
    s->execute(
        QStringLiteral("insert into t values (7, 0.1, 1, 0, '2023-01-01', "
                       "'2023-01-01 00:00:00', 'x', '')"));
    TMemTable t;
    auto stmt = s->prepare(QStringLiteral("select * from t"));
    auto cursor = stmt->open();
    // Three rows were inserted and the limit is 2, so the third must not be loaded; the second,
    // all nulls, is checked further down.
    EXPECT_EQ(LoadCursor(t, *cursor, 2), 2) << "the row limit holds";
    // Expected types in column order, one for each declared type: integer gives ftLargeint,
    // numeric(10,2) ftFMTBcd, varchar(10) ftWideString and text ftWideMemo.
    const TFieldType types[] = {TFieldType::ftLargeint,   TFieldType::ftFloat,
                                TFieldType::ftFMTBcd,     TFieldType::ftBoolean,
                                TFieldType::ftDate,       TFieldType::ftDateTime,
                                TFieldType::ftWideString, TFieldType::ftWideMemo};
    ASSERT_EQ(t.FieldCount(), 8);
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(t.Field(f).DataType, types[f]) << f;
    EXPECT_EQ(t.Value(0, 0).toLongLong(), 42);
    EXPECT_DOUBLE_EQ(t.Value(0, 1).toDouble(), 2.5);
    EXPECT_EQ(t.Value(0, 3).toBool(), true);
    EXPECT_DOUBLE_EQ(t.Value(0, 4).toDouble(), rtl::EncodeDate(2024, 2, 29));
    // A date and time is one number, the date plus the time. The sum of two doubles can differ in
    // its last bits, so it is compared with a tolerance.
    EXPECT_NEAR(t.Value(0, 5).toDouble(),
                rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(13, 45, 10, 0), 1e-9);
    EXPECT_EQ(t.Value(0, 6).toString(), QStringLiteral("Smith"));
    for (int f = 0; f < 8; ++f)
        EXPECT_FALSE(t.Value(1, f).isValid()) << "null stays null in field " << f;
    // Loading leaves the cursor on the first record, not on the last one read.
    EXPECT_EQ(t.RecNo(), 1);
}

// Shows a grid over five records: ID 1 to 5, "Customer 1" to "Customer 5", and a hidden field with
// 100 to 500. The window has to be exposed before a test clicks, since cell positions come from
// the laid out view. Members are destroyed in reverse order, so the grid goes before the table it
// shows.
class DataGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
        TFieldDef name{QStringLiteral("CUSTOMER"), TFieldType::ftWideString, 20};
        name.DisplayLabel = QStringLiteral("Customer Name");
        table.AddField(name);
        TFieldDef hidden{QStringLiteral("ROWID"), TFieldType::ftInteger};
        hidden.Visible = false;
        table.AddField(hidden);
        table.Open();
        for (int i = 1; i <= 5; ++i)
            table.AppendRecord({i, QStringLiteral("Customer %1").arg(i), i * 100});
        grid.SetDataSet(&table);
        grid.resize(420, 220);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    QPoint CellCenter(int row, int column) {
        // Indexes of the table serve as indexes of the grid here, which holds while the grid shows
        // the table directly, neither grouped nor filtered.
        return grid.visualRect(table.index(row, column)).center();
    }
    RecordingPrompter prompter;
    TMemTable table;
    TDataGrid grid;
};

TEST_F(DataGridTest, FollowsTheTableAndPostsWhenTheUserLeavesARecord) {
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(table.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Customer Name"));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCenter(2, 1));
    // View row 2 is the third record, and RecNo counts from 1.
    EXPECT_EQ(table.RecNo(), 3);
    table.SetRecNo(5);
    EXPECT_EQ(grid.currentIndex().row(), 4);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCenter(1, 1));
    grid.edit(table.index(1, 1));
    // Opening the cell editor moves the focus into it; the keys below must go to that widget and
    // not to the grid.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &grid);
    // Selects the old text, so that typing replaces "Customer 2" instead of adding to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("Bonap"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits queued
    EXPECT_EQ(table.State(), TDataSetState::dsEdit);
    // Return ended the cell editor but left the record in edit state. Moving to another row is
    // what posts it.
    QTest::keyClick(grid.viewport(), Qt::Key_Down);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.Value(1, 1).toString(), QStringLiteral("Bonap"));
    testing::Screenshot(&grid, QStringLiteral("data_grid"));
}

TEST_F(DataGridTest, DeleteSelectionDeletesRowsOrClearsCells) {
    grid.selectRow(1);
    // The Rows flag widens the single index to its whole row. With row 1 still selected, IDs 2 and
    // 4 are now marked, two rows that do not touch.
    grid.selectionModel()->select(table.index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(grid.SelectionKind(), TGridSelection::Rows);
    grid.DeleteSelection();  // the confirmation is answered Cancel
    EXPECT_EQ(table.RecordCount(), 5);
    prompter.confirmAnswers.push_back(ConfirmAnswer::Ok);
    grid.DeleteSelection();
    // The prompt at position 0 was the cancelled one; position 1 is the one answered Ok.
    EXPECT_EQ(prompter.Texts(PromptKind::Confirm).value(1),
              QStringLiteral("Delete all selected records?"));
    ASSERT_EQ(table.RecordCount(), 3);
    // IDs 1, 3 and 5 remain, so row 1 now holds ID 3.
    EXPECT_EQ(table.Value(1, 0).toInt(), 3);

    grid.selectionModel()->select(QItemSelection(table.index(0, 1), table.index(1, 1)),
                                  QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(grid.SelectionKind(), TGridSelection::Rectangle);
    // No answer is queued, and a prompt without one counts as cancelled. The cells are cleared all
    // the same, so clearing cells does not depend on a confirmation.
    grid.DeleteSelection();
    EXPECT_FALSE(table.Value(0, 1).isValid());
    EXPECT_FALSE(table.Value(1, 1).isValid());
    EXPECT_EQ(table.Value(2, 1).toString(), QStringLiteral("Customer 5"));
    EXPECT_EQ(table.Value(0, 0).toInt(), 1) << "other columns stay";

    grid.selectAll();
    EXPECT_EQ(grid.SelectionKind(), TGridSelection::All);
    prompter.confirmAnswers.push_back(ConfirmAnswer::Ok);
    grid.DeleteSelection();
    EXPECT_EQ(table.RecordCount(), 0);
}

// Orders by country and city: two levels, a null country, a city shared by
// two countries.
class GroupingTest : public ::testing::Test {
  protected:
    // Six records whose countries are mixed in record order, so that grouping has to bring them
    // together. Record index is ID minus 1 until a test deletes one.
    void SetUp() override {
        table.AddField({QStringLiteral("ID"), TFieldType::ftInteger});
        table.AddField({QStringLiteral("COUNTRY"), TFieldType::ftWideString, 20});
        table.AddField({QStringLiteral("CITY"), TFieldType::ftWideString, 20});
        table.Open();
        table.AppendRecord({1, QStringLiteral("UK"), QStringLiteral("London")});
        table.AppendRecord({2, QStringLiteral("DE"), QStringLiteral("Berlin")});
        table.AppendRecord({3, QVariant(), QStringLiteral("Paris")});
        table.AppendRecord({4, QStringLiteral("UK"), QStringLiteral("Leeds")});
        table.AppendRecord({5, QStringLiteral("DE"), QStringLiteral("Berlin")});
        table.AppendRecord({6, QStringLiteral("UK"), QStringLiteral("London")});
    }
    // The rows as text: group rows by their text, records by their ID.
    std::string Rows(const TGroupingModel& m) const {
        std::string out;
        // Writes one line per view row, so one comparison checks order, nesting, record counts and
        // the expand marks together.
        for (int r = 0; r < m.rowCount(); ++r) {
            out += m.IsGroupRow(r) ? m.data(m.index(r, 0), Qt::DisplayRole).toString().toStdString()
                                   : std::to_string(table.Value(m.RecordOfRow(r), 0).toInt());
            out += '\n';
        }
        return out;
    }
    TMemTable table;
};

TEST_F(GroupingTest, LevelsGroupTheRecordsAndGroupsCollapse) {
    TGroupingModel m;
    m.SetTable(&table);
    EXPECT_EQ(Rows(m), "1\n2\n3\n4\n5\n6\n") << "no levels: the table's rows";
    m.AddGroupField(1);
    m.AddGroupField(2);
    // Thirteen rows: groups are sorted by value with the null country first, and records keep
    // their table order inside a group. DE stands at row 3 with Berlin at 4 and IDs 2 and 5 at
    // rows 5 and 6.
    EXPECT_EQ(Rows(m),
              "\u25BE COUNTRY:  (1)\n    \u25BE CITY: Paris (1)\n3\n"
              "\u25BE COUNTRY: DE (2)\n    \u25BE CITY: Berlin (2)\n2\n5\n"
              "\u25BE COUNTRY: UK (3)\n    \u25BE CITY: Leeds (1)\n4\n"
              "    \u25BE CITY: London (2)\n1\n6\n");
    // Levels count from 0, so the city group under a country has level 1.
    EXPECT_EQ(m.GroupLevel(4), 1);
    EXPECT_EQ(m.RowOfRecord(4), 6) << "ID 5";
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsSelectable);

    m.SetExpanded(3, false);  // DE
    EXPECT_FALSE(m.IsExpanded(3));
    // Record 1 is ID 2, hidden while DE is collapsed. The group hides its city row and two
    // records, which takes the 13 rows down to 10.
    EXPECT_EQ(m.RowOfRecord(1), -1);
    EXPECT_EQ(m.rowCount(), 10);
    EXPECT_EQ(m.data(m.index(3, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u25B8 COUNTRY: DE (2)"));
    // Record 4 is ID 5, also under DE; Reveal opens the group that hides it, and the record is
    // back at row 6.
    m.Reveal(4);
    EXPECT_TRUE(m.IsExpanded(3));
    EXPECT_EQ(m.RowOfRecord(4), 6);

    // Outermost first: moving CITY to the front regroups.
    m.AddGroupField(2, 0);
    // Adding a field that is already a level moves it instead of listing it twice. The first group
    // is then Berlin, with IDs 2 and 5.
    EXPECT_EQ(m.GroupFields(), (std::vector<int>{2, 1}));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("\u25BE CITY: Berlin (2)"));
    m.RemoveGroupField(2);
    EXPECT_EQ(m.GroupFields(), (std::vector<int>{1}));
}

TEST_F(GroupingTest, EditsPassThroughAndMoveTheRecordToItsNewGroup) {
    TGroupingModel m;
    m.SetTable(&table);
    m.AddGroupField(1);
    // Record 2 is ID 3, the one with the null country. Its row is asked for because the group row
    // above it shifts it.
    const int paris = m.RowOfRecord(2);
    ASSERT_TRUE(m.setData(m.index(paris, 1), QStringLiteral("FR"), Qt::EditRole));
    EXPECT_EQ(table.FieldText(1), QStringLiteral("FR")) << "the edit buffer";
    table.Post();
    // The regrouping shows after the post: the group of the null country is gone with its last
    // record, and FR takes its place between DE and UK.
    EXPECT_EQ(Rows(m),
              "\u25BE COUNTRY: DE (2)\n2\n5\n\u25BE COUNTRY: FR (1)\n3\n"
              "\u25BE COUNTRY: UK (3)\n1\n4\n6\n");
    // A change of another field keeps the rows and reports the cell.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // The spies are made after the regrouping, so they count signals of the next edit alone. CITY
    // is not a level here, and changing it must not reset the model, as a view would lose its
    // selection and current row.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    table.SetRecNo(1);
    table.Edit();
    table.SetFieldText(2, QStringLiteral("Bath"));
    table.Post();
    EXPECT_EQ(reset.count(), 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), m.RowOfRecord(0));

    table.SetRecNo(4);  // ID 4
    table.Delete();
    EXPECT_EQ(Rows(m),
              "\u25BE COUNTRY: DE (2)\n2\n5\n\u25BE COUNTRY: FR (1)\n3\n"
              "\u25BE COUNTRY: UK (2)\n1\n6\n");
    QSignalSpy groups(&m, &TGroupingModel::GroupsChanged);
    table.Close();
    EXPECT_TRUE(m.GroupFields().empty()) << "closing the table drops the grouping";
    // Dropping the levels is announced once, not once per level or per record.
    EXPECT_EQ(groups.count(), 1);
    EXPECT_EQ(m.rowCount(), 0);
}

// The grid with its panel, driven by the mouse and the keys.
TEST_F(GroupingTest, ATitleDroppedOnThePanelGroupsTheGrid) {
    RecordingPrompter prompter;
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    // Grid and panel are children of the window, which deletes them. The panel is made from the
    // grid, so the grid must exist first, and ShowGroupPanel needs the panel.
    auto* grid = new TDataGrid(&window);
    auto* panel = new TGroupPanel(grid, &window);
    box->addWidget(panel);
    box->addWidget(grid, 1);
    grid->SetDataSet(&table);
    window.resize(520, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(panel->isVisible());
    grid->ShowGroupPanel(true);
    ASSERT_TRUE(panel->isVisible());
    // Showing the panel moves the grid down; the pending layout has to run before positions are
    // measured.
    QCoreApplication::processEvents();

    // Press on the COUNTRY title, pull it out of the header onto the panel.
    QHeaderView* header = grid->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                       header->height() / 2);
    // The drop point is expressed in the header's coordinates, because the header receives the
    // whole drag. The panel lies above the grid, so its y is negative there.
    const QPoint onPanel =
        header->viewport()->mapFromGlobal(panel->mapToGlobal(panel->rect().center()));
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, title);
    // The move is built by hand so that it carries the left button as held down, which is what
    // makes it part of a drag.
    QMouseEvent move(QEvent::MouseMove, onPanel, header->viewport()->mapToGlobal(onPanel),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, onPanel);
    ASSERT_EQ(grid->Grouping().GroupFields(), std::vector<int>{1});
    ASSERT_NE(panel->RemoveButton(1), nullptr);
    EXPECT_EQ(grid->model(), &grid->Grouping());
    EXPECT_EQ(grid->columnSpan(0, 0), 3) << "a group row spans the grid";

    // The grid follows the table through the groups, and back.
    table.SetRecNo(5);  // ID 5, second under DE
    EXPECT_EQ(grid->currentIndex().row(), grid->RowOfRecord(4));
    // ID 1 is the first record under UK, so the row just above it is the UK group row. With one
    // level that is row 5.
    const int uk = grid->RowOfRecord(0) - 1;
    ASSERT_TRUE(grid->Grouping().IsGroupRow(uk));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(grid->RowOfRecord(3), 2)).center());
    EXPECT_EQ(table.RecNo(), 4);
    // A click on a group row collapses it; the keys open and close it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(uk, 0)).center());
    EXPECT_FALSE(grid->Grouping().IsExpanded(uk));
    EXPECT_EQ(grid->currentIndex().row(), uk);
    EXPECT_EQ(table.RecNo(), 4) << "a group row is no record";
    testing::Screenshot(&window, QStringLiteral("data_grid-grouped"));
    // Keys act on the current row, which the click left on the group row. The number in uk stays
    // valid throughout, since collapsing a group moves only the rows below it.
    QTest::keyClick(grid->viewport(), Qt::Key_Right);
    EXPECT_TRUE(grid->Grouping().IsExpanded(uk));
    QTest::keyClick(grid->viewport(), Qt::Key_Minus);
    EXPECT_FALSE(grid->Grouping().IsExpanded(uk));
    QTest::keyClick(grid->viewport(), Qt::Key_Space);
    EXPECT_TRUE(grid->Grouping().IsExpanded(uk));

    // Selected rows are records: the group rows between them are skipped.
    grid->selectAll();
    EXPECT_EQ(grid->SelectionKind(), TGridSelection::All);
    EXPECT_EQ(grid->SelectedRecords(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    grid->clearSelection();
    grid->selectionModel()->select(QItemSelection(grid->model()->index(grid->RowOfRecord(1), 0),
                                                  grid->model()->index(grid->RowOfRecord(4), 2)),
                                   QItemSelectionModel::Select);
    // The range runs over all three columns, which makes it whole rows and not a rectangle. It
    // holds IDs 2 and 5, the two records under DE.
    EXPECT_EQ(grid->SelectionKind(), TGridSelection::Rows);
    prompter.confirmAnswers.push_back(ConfirmAnswer::Ok);
    grid->DeleteSelection();
    EXPECT_EQ(table.RecordCount(), 4);
    // With both its records deleted the DE group disappears, and four records in two groups
    // remain.
    EXPECT_EQ(Rows(grid->Grouping()), "\u25BE COUNTRY:  (1)\n3\n\u25BE COUNTRY: UK (3)\n1\n4\n6\n");

    // The panel's button ungroups; hiding the panel shows the table again.
    QTest::mouseClick(panel->RemoveButton(1), Qt::LeftButton);
    EXPECT_TRUE(grid->Grouping().GroupFields().empty());
    EXPECT_EQ(grid->columnSpan(0, 0), 1);
    // A level is set again so that hiding the panel has something to drop.
    grid->Grouping().AddGroupField(2);
    grid->ShowGroupPanel(false);
    EXPECT_EQ(grid->model(), &table);
    EXPECT_FALSE(panel->isVisible());
    grid->ShowGroupPanel(true);
    EXPECT_TRUE(grid->Grouping().GroupFields().empty()) << "a hidden panel keeps no levels";
}

TEST(GridSettingsTest, RowSizingRowHeightAndFontSize) {
    // A plain table view with a two by two model is enough, as the settings functions take any
    // QTableView.
    QStandardItemModel rows(2, 2);
    QTableView grid;
    grid.setModel(&rows);
    SetGridFontSize(grid, 14);
    EXPECT_EQ(grid.font().pointSize(), 14);
    EXPECT_EQ(grid.horizontalHeader()->font().pointSize(), 14) << "the titles too";
    // The expected height is worked out here from the font itself, the line height plus 6 pixels,
    // because it differs between systems.
    const int fontRow = QFontMetrics(grid.font()).height() + 6;
    struct Case {
        bool sizing;
        int height;
        QHeaderView::ResizeMode mode;
        int rowHeight;
    };
    // A given height takes effect in one case of the four, with sizing on and a height above 0;
    // otherwise rows fall back to the font's height.
    const Case cases[] = {
        {false, 0, QHeaderView::Fixed, fontRow},
        {false, 40, QHeaderView::Fixed, fontRow},  // a height applies only with sizing
        {true, 0, QHeaderView::Interactive, fontRow},
        {true, 40, QHeaderView::Interactive, 40},
    };
    for (const Case& c : cases) {
        SetGridRowSizing(grid, c.sizing, c.height);
        EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), c.mode)
            << c.sizing << " " << c.height;
        EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), c.rowHeight)
            << c.sizing << " " << c.height;
    }
    // The process's settings: fixed rows of an 8 point font.
    ApplyGridSettings(grid);
    // The loop ended with a 14 point font and resizable rows of 40 pixels, so these three checks
    // show that each setting is replaced.
    EXPECT_EQ(grid.font().pointSize(), 8);
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), QFontMetrics(grid.font()).height() + 6);
}

TEST(StringGridTest, FixedRowsAndColumnsNeverScrollAway) {
    TStringGrid g;
    g.SetColCount(30);
    g.SetRowCount(60);
    g.SetFixedCols(1);
    g.SetFixedRows(5);
    g.SetFixedCentered(true);
    for (int c = 0; c < 30; ++c) {
        g.SetCell(c, 1, QStringLiteral("[F%1]").arg(c));
        // Rows 0 to 4 are fixed, so data starts at row 5 and column 0 numbers it from 1: row 5
        // shows 1 and row 59 shows 55.
        for (int r = 5; r < 60; ++r)
            g.SetCell(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    }
    for (int r = 5; r < 60; ++r)
        g.SetCell(0, r, QString::number(r - 4));
    g.resize(360, 240);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QSignalSpy selected(&g, &TStringGrid::CellSelected);
    g.SetCurrent(25, 50);
    // Columns scroll from 1 and rows from 5, as those before are fixed. Values above these mean
    // that the grid scrolled both ways to bring cell 25, 50 into view.
    EXPECT_GT(g.LeftCol(), 1);
    EXPECT_GT(g.TopRow(), 5);
    EXPECT_EQ(g.CellRect(0, 0).topLeft(), QPoint(0, 0)) << "the fixed corner stays";
    // Row 1 is fixed too and starts right where row 0 ends, even for a column that was scrolled
    // into view.
    EXPECT_EQ(g.CellRect(25, 1).top(), g.RowHeight(0)) << "header rows stay on top";
    EXPECT_EQ(g.CellRect(0, 50).left(), 0) << "the number column stays left";
    // A cell scrolled out of view reports an empty rectangle, which is how the test tells that it
    // left.
    EXPECT_TRUE(g.CellRect(1, 6).isEmpty()) << "scrolled cells leave";
    EXPECT_FALSE(g.CellRect(25, 50).isEmpty());
    EXPECT_LE(g.CellRect(25, 50).right(), g.viewport()->width());
    EXPECT_EQ(selected.count(), 1);
    testing::Screenshot(&g, QStringLiteral("string_grid_scrolled"));

    // The neighbour above and to the left of the current cell should be in view as well; the click
    // needs a rectangle that is not empty.
    const QRect cell = g.CellRect(24, 49);
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(QPoint(g.Col(), g.Row()), QPoint(24, 49));
    // The point lies in the fixed corner, and the current cell must stay where the last click put
    // it.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QPoint(g.Col(), g.Row()), QPoint(24, 49)) << "fixed cells are not selected";
}

TEST(StringGridTest, DraggingAColumnBorderResizesIt) {
    TStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(8);
    g.SetFixedRows(5);
    g.resize(400, 250);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    QSignalSpy resized(&g, &TStringGrid::ColumnResized);
    // right() is the last pixel inside a QRect, so one more is the first pixel past column 1. The
    // y of 5 used below lies in row 0, a fixed row.
    const int border = g.CellRect(1, 0).right() + 1;
    QTest::mousePress(g.viewport(), Qt::LeftButton, {}, QPoint(border, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 20, 5),
                     g.viewport()->mapToGlobal(QPointF(border + 20, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &move);
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {}, QPoint(border + 20, 5));
    // The border was pulled 20 pixels to the right, so 84 means a width of 64 before the drag.
    EXPECT_EQ(g.ColWidth(1), 84);
    ASSERT_EQ(resized.count(), 1);
    // The signal carries the column first and the new width as its third argument.
    EXPECT_EQ(resized[0][0].toInt(), 1);
    EXPECT_EQ(resized[0][2].toInt(), 84);
    // Below the fixed rows the border is no grip.
    const int dataRow = g.CellRect(1, 6).center().y();
    QTest::mousePress(g.viewport(), Qt::LeftButton, {},
                      QPoint(g.CellRect(1, 6).right() + 1, dataRow));
    QTest::mouseRelease(g.viewport(), Qt::LeftButton, {},
                        QPoint(g.CellRect(1, 6).right() + 30, dataRow));
    EXPECT_EQ(g.ColWidth(1), 84);
}

}  // namespace
}  // namespace kestrava::shell
