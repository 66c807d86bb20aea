/*
 * Drives the query builder from its plain edit functions up to the whole window and compares the
 * SQL text that comes out. The first tests change a parsed or empty query directly, the next ones
 * click, drag and type in a window on a real database, and the last ones work without a database.
 * A modal dialog or popup menu blocks the call that opens it, so its answer is set up before the
 * click and a flag tells afterwards whether it ran. Stored options and window state are shared by
 * the process, so the window fixtures clear them before and after each test.
 */
#include "widgets/querybuilder/window/aq_builder.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <functional>
#include <ostream>

#include "dbclients/odbc/testing/odbc_test_env.h"
#include "platform/registry/registry.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "testing/db/private_database.h"
#include "uitesting/active_window.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/sql_editor_frm.h"
#include "widgets/grid/mem_table.h"
#include "widgets/querybuilder/data_page.h"
#include "widgets/querybuilder/edit_sql_with_query_builder.h"
#include "widgets/querybuilder/options/aqb_options_frm.h"
#include "widgets/querybuilder/options/options_store.h"
#include "widgets/querybuilder/query_parser.h"
#include "widgets/querybuilder/window/add_object_dialog.h"
#include "widgets/querybuilder/window/columns_pane.h"
#include "widgets/querybuilder/window/diagram_editing.h"
#include "widgets/querybuilder/window/metadata_editor.h"
#include "widgets/querybuilder/window/query_properties_dialog.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::TestDatabase;

// A failed parse is reported with EXPECT, because ASSERT returns without a value and cannot stand
// in a function that returns one. The caller then goes on with whatever query the result holds, so
// its own checks may fail as well.
TQuery ParsedQuery(const QString& sql) {
    const TQueryParseResult r = ParseSelectQuery(sql);
    EXPECT_EQ(r.Status, TQueryParseResult::TStatus::Parsed) << r.ErrorText.toStdString();
    return r.Query;
}

// Switches off the line breaks inside a statement for the main query, the subqueries and the
// derived tables, so that an expected text fits on one line. UNION still stands on a line of its
// own: two parts give "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a".
TSQLGeneratorOptions Flat() {
    TSQLGeneratorOptions o;
    // The loop runs over pointers to the members of `o`, so the three layouts are changed in
    // place; a loop over the layouts themselves would change copies.
    for (TStatementLayout* l : {&o.MainQuery, &o.Subqueries, &o.DerivedQueries}) {
        l->MainPartNewLine = false;
        l->KeywordsNewLine = false;
        l->SelectItemNewLine = false;
        l->FromJoinNewLine = false;
        l->WhereNewLine = 0;
        l->HavingNewLine = 0;
    }
    // A right margin of 0 turns word wrap off, so the length of the names cannot break a line.
    o.RightMargin = 0;
    return o;
}

// --- The diagram's edits of a part ---------------------------------------

TEST(QueryBuilderDiagram, EditsWriteTheExpectedText) {
    const TSyntaxProvider sqlite = SyntaxProviderOfDialect(40);
    // Wraps a copy of the part in a query with that single part, so the text can be checked
    // between edits while `p` itself goes on being edited.
    const auto text = [&](const TUnionPart& part) {
        TQuery q;
        q.Parts = {part};
        return GenerateSql(q, sqlite, Flat());
    };
    TUnionPart p;
    // With no column chosen the select list is written as a star, which is why one added object
    // already gives a complete SELECT.
    AddDiagramObject(p, QStringLiteral("a"), sqlite, false);
    EXPECT_EQ(text(p), "SELECT * FROM a");
    AddDiagramObject(p, QStringLiteral("b"), sqlite, false);
    // The same object twice gets an alias.
    EXPECT_EQ(AddDiagramObject(p, QStringLiteral("a"), sqlite, false), "a1");
    // The first chosen column takes the place of the star. The name x is written bare, while "my
    // col" needs quotes because of its space. As no link exists yet, the three sources stand in
    // FROM separated by commas.
    SetColumnSelected(p, QStringLiteral("a"), QStringLiteral("x"), true, sqlite, false);
    SetColumnSelected(p, QStringLiteral("b"), QStringLiteral("my col"), true, sqlite, false);
    EXPECT_EQ(text(p), "SELECT a.x, b.\"my col\" FROM a, b, a a1");
    // The reference and field given first become the left side of the criterion, whatever the
    // order in FROM: b is passed first, so the text reads b.id = a.id although a is the first
    // source. The link also turns the comma between the two sources into an INNER JOIN.
    LinkColumns(p, QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("a"),
                QStringLiteral("id"), sqlite, false);
    LinkColumns(p, QStringLiteral("a1"), QStringLiteral("k"), QStringLiteral("b"),
                QStringLiteral("k"), sqlite, false);
    // A second link between the same pair joins the ON with AND.
    LinkColumns(p, QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("b"),
                QStringLiteral("n"), sqlite, false);
    EXPECT_EQ(text(p),
              "SELECT a.x, b.\"my col\" FROM a INNER JOIN b ON b.id = a.id AND a.n = b.n "
              "INNER JOIN a a1 ON a1.k = b.k");
    // The links follow the joins and, inside a join, the terms of its ON: 0 is b.id = a.id, 1 is
    // a.n = b.n and 2 is a1.k = b.k. The list is a snapshot: both edits below take their link from
    // it, and changing the type of link 2 leaves link 0 valid for the removal.
    std::vector<TDiagramLink> links = DiagramLinks(p);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1].LeftReference, "a");
    EXPECT_EQ(links[1].RightField, "n");
    EXPECT_EQ(links[2].JoinedReference, "a1");
    SetLinkType(p, links[2], TJoinType::Left);
    // The join of a and b has a second criterion, a.n = b.n, so it stays a join after this link is
    // gone.
    RemoveLink(p, links[0]);
    EXPECT_EQ(text(p),
              "SELECT a.x, b.\"my col\" FROM a INNER JOIN b ON a.n = b.n LEFT OUTER JOIN a a1 ON "
              "a1.k = b.k");
    // Removing b drops its column, its criteria and so the joins it held.
    RemoveDiagramObject(p, QStringLiteral("b"));
    EXPECT_EQ(text(p), "SELECT a.x FROM a, a a1");
    // Unchecking the last chosen column brings the star back, so the select list is not left
    // empty.
    SetColumnSelected(p, QStringLiteral("a"), QStringLiteral("x"), false, sqlite, false);
    EXPECT_EQ(text(p), "SELECT * FROM a, a a1");
    // The new derived table has no sources yet and is written as (SELECT *). The name returned is
    // the alias under which the outer query refers to it.
    EXPECT_EQ(AddDerivedTable(p), "SubQuery");
    EXPECT_EQ(text(p), "SELECT * FROM a, a a1, (SELECT *) SubQuery");
}

// The columns pane's rows of a part and the query they write back: the
// select list, the ORDER BY by sort order with the items no row names kept
// after, and the GROUP BY likewise.
TEST(QueryBuilderColumns, RowsReadAndWriteTheSelectListSortAndGrouping) {
    using S = TColumnRow::TSort;
    const TSyntaxProvider sqlite = SyntaxProviderOfDialect(40);
    // The text mixes items with and without a row: z in ORDER BY is the alias of a.y and belongs
    // to the second row, while a.w in GROUP BY and a.v in ORDER BY match no select item and so
    // appear in no row.
    TQuery q = ParsedQuery(QStringLiteral(
        "SELECT a.x, a.y AS z, count(*) FROM a GROUP BY a.x, a.w ORDER BY z DESC, a.v"));
    std::vector<TColumnRow> rows = ColumnRowsOf(q, 0);
    ASSERT_EQ(rows.size(), 3u);
    // The values are expression, alias, sort, sort order and grouped. Sort orders count from 1,
    // and 0 stands for a row that is not sorted; the second row gets Descending and 1 because the
    // query sorts by its alias z first.
    EXPECT_EQ(rows[0], (TColumnRow{"a.x", "", S::None, 0, true}));
    EXPECT_EQ(rows[1], (TColumnRow{"a.y", "z", S::Descending, 1, false}));
    EXPECT_EQ(rows[2], (TColumnRow{"count(*)", "", S::None, 0, false}));

    // Each case edits the rows read from the same query and names the text expected after writing
    // them back. Even the case without a change alters the text: the sort is written by the row's
    // expression, so ORDER BY z DESC comes back as ORDER BY a.y DESC.
    const struct {
        const char* what;
        std::function<void(std::vector<TColumnRow>&)> edit;
        const char* text;
    } cases[] = {
        {"nothing changed", [](auto&) {},
         "SELECT a.x, a.y AS z, count(*) FROM a GROUP BY a.x, a.w ORDER BY a.y DESC, a.v"},
        {"a sort put first",
         [](auto& r) {
             // Two sorted rows need distinct numbers for a clear order, so a.x takes 1 and a.y
             // moves to 2. The rowless a.v still follows behind both.
             r[0].Sort = S::Ascending;
             r[0].SortOrder = 1;
             r[1].SortOrder = 2;
         },
         "SELECT a.x, a.y AS z, count(*) FROM a GROUP BY a.x, a.w ORDER BY a.x, a.y DESC, a.v"},
        {"ungrouped, renamed, a row dropped",
         [](auto& r) {
             r[0].Grouped = false;
             r[1].Alias = "zz";
             // A row with an empty expression is left out when the rows are written, so clearing
             // the expression is how a select item is deleted.
             r[2].Expression.clear();
         },
         "SELECT a.x, a.y AS zz FROM a GROUP BY a.w ORDER BY a.y DESC, a.v"},
        {"a new row, grouped and sorted without a number",
         [](auto& r) {
             // Sort order 0 on a sorted row means it has no number yet. It goes behind the
             // numbered rows and before the items without a row: a.y DESC, a.n DESC, a.v. The
             // grouping follows the same pattern with a.x, a.n and then a.w.
             r.push_back({"a.n", "", S::Descending, 0, true});
         },
         "SELECT a.x, a.y AS z, count(*), a.n FROM a GROUP BY a.x, a.n, a.w ORDER BY a.y DESC, a.n "
         "DESC, a.v"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh copy of `q`, because ApplyColumnRows changes the query it
        // is given and the edits would otherwise add up.
        TQuery edited = q;
        std::vector<TColumnRow> r = ColumnRowsOf(edited, 0);
        c.edit(r);
        ApplyColumnRows(edited, 0, r);
        EXPECT_EQ(GenerateSql(edited, sqlite, Flat()).toStdString(), c.text) << c.what;
    }
}

TEST(QueryBuilderDiagram, LinksAndChecksAreReadFromParsedText) {
    const TQuery q = ParsedQuery(
        "SELECT \"Cust\".name, o.total, count(*) FROM main.\"Cust\" JOIN orders o ON "
        "o.cid = \"Cust\".id AND o.k > 1 LEFT JOIN x ON x.a = o.a");
    const TUnionPart& p = q.Parts.front();
    const std::vector<TDiagramLink> links = DiagramLinks(p);
    // The two ON clauses hold three terms, but a link joins two columns: o.k > 1 compares a column
    // with a constant and gives none.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].LeftReference, "o");
    // The criterion says "Cust".id, yet the link carries the full reference main."Cust" from FROM.
    // A link names its source as FROM does, so that it can be matched with that source's box.
    EXPECT_EQ(links[0].RightReference, "main.\"Cust\"");
    EXPECT_EQ(links[1].Type, TJoinType::Left);
    EXPECT_TRUE(IsColumnSelected(p, QStringLiteral("main.\"Cust\""), QStringLiteral("name")) ||
                IsColumnSelected(p, QStringLiteral("\"Cust\""), QStringLiteral("name")));
    EXPECT_TRUE(IsColumnSelected(p, QStringLiteral("o"), QStringLiteral("total")));
    EXPECT_FALSE(IsColumnSelected(p, QStringLiteral("o"), QStringLiteral("cid")));
    // The fields come in the order of their use: total from the select list, cid from the first ON
    // and a from the second. The field k, compared with a constant only, is not among them.
    EXPECT_EQ(ReferencedFields(p, QStringLiteral("o")), QStringList({"total", "cid", "a"}));
    // One name covers the three quoting styles. A doubled closing quote inside a quoted part
    // stands for one character, and a dot inside quotes does not split: [c]].d] is the single part
    // c].d.
    EXPECT_EQ(SplitQualifiedName(QStringLiteral("\"a \"\"b\"\"\".[c]].d].`e`")),
              QStringList({"a \"b\"", "c].d", "e"}));
}

// --- The window on a connection --------------------------------------------

struct BuilderBackend {
    TestDatabase Database;
    // The number passed to the window to choose its SQL syntax. It is given separately from the
    // database, so the two must be kept matching in the list of backends below.
    int Dialect;
};

// On PostgreSQL the tables live in a schema, whose name the builder writes.
QString Schema(const BuilderBackend& b) {
    // An empty string means the backend needs no schema, and callers test for that before they put
    // a dot behind it.
    return b.Database == TestDatabase::PostgreSql ? QStringLiteral("kx_qb") : QString();
}
// The object names as the builder writes them.
QString Qualified(const BuilderBackend& b, const char* table) {
    // For the table customers this gives kx_qb.customers on PostgreSQL and plain customers
    // elsewhere. The result serves as tree caption, box reference and expected SQL, so the three
    // must agree on this spelling.
    const QString schema = Schema(b);
    return schema.isEmpty() ? QString::fromUtf8(table) : schema + u'.' + QString::fromUtf8(table);
}

// GoogleTest finds this function by argument-dependent lookup and prints the database name for a
// failed parameter instead of its bytes. It has to stay in the namespace of BuilderBackend for
// that.
void PrintTo(const BuilderBackend& b, std::ostream* os) {
    *os << testing::TestDatabaseName(b.Database);
}

// Each test of a window starts from no stored window state and no options
// folder, and leaves none behind: the window keeps its splitters and options
// between runs.
void ForgetStoredState() {
    // An empty folder name means that no options folder is set. The registry key is deleted as a
    // whole, so a value the window stores below it later is covered without a change here.
    SetQueryBuilderOptionsHostFolder(QString());
    registry::Registry(registry::RootKey::CurrentUser)
        .DeleteKey(QStringLiteral("SOFTWARE\\Varnhold"));
}

// Gives each test two small tables on one backend and the helpers that work the window as a user
// would. The helpers that use ASSERT return void, and a failed ASSERT leaves the helper only: the
// test goes on after the call.
class QueryBuilderWindow : public ::testing::TestWithParam<BuilderBackend> {
  protected:
    void SetUp() override {
        ForgetStoredState();
        const auto c = testing::TestDatabaseSource(GetParam().Database);
        if (!c) {
            // On a machine meant to have the servers, the environment variable turns a missing one
            // into a failure, so that a broken setup does not pass as a row of skipped tests. Both
            // macros return from SetUp, and GoogleTest then leaves out the test body.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
                FAIL() << testing::kNoTestDatabase;
            GTEST_SKIP() << testing::kNoTestDatabase;
        }
        connection_ = *c;
        // The metadata lists only the test's own objects: on the server, those
        // of a database of its own.
        if (GetParam().Database == TestDatabase::PostgreSql) {
            // The private database is held by the fixture and therefore outlives a window local to
            // a test body. The connection is pointed at it before the first statement runs, so the
            // tables are made there.
            own_.emplace(testing::SharedServer::PostgreSql);
            connection_.DataBase = own_->Name();
        }
        const QString schema = Schema(GetParam());
        const QString s = schema.isEmpty() ? QString() : schema + u'.';
        // The PostgreSQL database is new and needs only the schema. The other branch removes
        // tables of the same name first, since CREATE TABLE would fail on ones left by an earlier
        // test.
        QStringList fixture;
        if (!schema.isEmpty())
            fixture << "CREATE SCHEMA " + schema;
        else
            fixture << "DROP TABLE IF EXISTS orders"
                    << "DROP TABLE IF EXISTS customers";
        // The column order matters to the tests: customers has id at index 0 and name at index 1.
        // Joining the two tables gives three rows, two for Ada and one for Bob, which the Data
        // page test counts on.
        fixture << "CREATE TABLE " + s + "customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"
                << "CREATE TABLE " + s +
                       "orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total INTEGER)"
                << "INSERT INTO " + s + "customers VALUES (1, 'Ada'), (2, 'Bob')"
                << "INSERT INTO " + s + "orders VALUES (10, 1, 250), (11, 2, 40), (12, 1, 7)";
        testing::ExecOn(connection_, fixture);
        customers_ = Qualified(GetParam(), "customers");
        orders_ = Qualified(GetParam(), "orders");
        // The mouse helpers take `const char*`. Keeping the UTF-8 bytes in members gives those
        // pointers a buffer that lives as long as the test.
        customersRef_ = customers_.toUtf8();
        ordersRef_ = orders_.toUtf8();
    }

    void TearDown() override { ForgetStoredState(); }

    // The provider is connected before the window takes ownership of it, so the window starts
    // online. Afterwards the test reaches the provider through the window only, because the local
    // pointer has been moved from.
    std::unique_ptr<TfmAQBuilder> Window() {
        auto provider =
            CreateQueryMetadataProvider(connection_, TMetadataProviderKind::mpPlatformDb);
        provider->Connect();
        auto w = std::make_unique<TfmAQBuilder>(nullptr, GetParam().Dialect, std::move(provider));
        w->resize(1000, 700);
        // The schema names of the test differ in length; word wrap would
        // break the lines at different places.
        TSQLGeneratorOptions unwrapped;
        unwrapped.RightMargin = 0;
        w->SetGeneratorOptions(unwrapped);
        testing::ActivateWindow(*w);
        return w;
    }

    // Gives the point in viewport coordinates, which the mouse functions need: the centre of the
    // row is mapped from the box to the scene and from there to the view. `check` aims at the
    // check box of the row, otherwise the point is the middle of the whole row.
    static QPoint At(TfmAQBuilder& w, TDiagramBox* box, int row, bool check) {
        const QRectF r = check ? box->CheckRect(row) : box->RowRect(row);
        return w.gvDiagram->mapFromScene(box->mapToScene(r.center()));
    }
    // Reports a missing box but still returns the null pointer, so callers have to test the result
    // before they use it.
    static TDiagramBox* Box(TfmAQBuilder& w, const char* reference) {
        TDiagramBox* box = w.fScene->Box(QString::fromUtf8(reference));
        EXPECT_NE(box, nullptr) << reference;
        return box;
    }
    static void ClickCheck(TfmAQBuilder& w, const char* reference, const char* field) {
        TDiagramBox* box = Box(w, reference);
        ASSERT_NE(box, nullptr);
        // indexOf gives -1 for a field the box does not have. The check below stops there and
        // names the field, before a rectangle is asked for a row that does not exist.
        const int row = int(box->Fields().indexOf(QString::fromUtf8(field)));
        ASSERT_GE(row, 0) << field;
        QTest::mouseClick(w.gvDiagram->viewport(), Qt::LeftButton, {}, At(w, box, row, true));
        QCoreApplication::processEvents();
    }
    // Performs the drag in steps: press on the source row, a short move of 12 by 3 pixels, the
    // midpoint, the target and the release there. A single jump from press to release would give
    // the view no movement to follow.
    static void Drag(TfmAQBuilder& w, const char* fromRef, const char* fromField, const char* toRef,
                     const char* toField) {
        TDiagramBox* from = Box(w, fromRef);
        TDiagramBox* to = Box(w, toRef);
        ASSERT_TRUE(from && to);
        const QPoint a =
            At(w, from, int(from->Fields().indexOf(QString::fromUtf8(fromField))), false);
        const QPoint b = At(w, to, int(to->Fields().indexOf(QString::fromUtf8(toField))), false);
        QWidget* vp = w.gvDiagram->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        QTest::mouseMove(vp, a + QPoint(12, 3));
        QTest::mouseMove(vp, (a + b) / 2);
        QTest::mouseMove(vp, b);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        QCoreApplication::processEvents();
    }
    // Builds the join of the two tables by clicks and drags: customers
    // through "Add Object" (typed search), orders from the metadata tree.
    void BuildJoin(TfmAQBuilder& w) {
        // Customers is added first and so stands first in FROM. The order of these steps fixes the
        // text the tests expect: name before total in the select list, and orders as the joined
        // table.
        const BuilderBackend& b = GetParam();
        // The answer has to be waiting before the button is clicked, since the click does not
        // return until the dialog is closed.
        const auto answered = AnswerNextModal([&](QWidget* dialog) {
            auto* d = qobject_cast<TAddObjectDialog*>(dialog);
            ASSERT_NE(d, nullptr);
            // Typed in capitals: the search ignores letter case.
            QTest::keyClicks(d->edSearch, Qualified(b, "cust").toUpper());
            // The typed text is only the beginning of a name, "CUST" or "KX_QB.CUST". It fits
            // customers and not orders, so exactly one object is chosen without a click in the
            // list.
            ASSERT_EQ(d->Chosen().size(), 1u);
            EXPECT_EQ(MetadataObjectCaption(d->Chosen().front()), customers_);
            if (b.Database == TestDatabase::SQLite)
                testing::Screenshot(d, QStringLiteral("query-builder-add-object"));
            EXPECT_EQ(d->Chosen().size(), 1u);
            QTest::keyClick(d->edSearch, Qt::Key_Return);
        });
        QTest::mouseClick(w.btnAddObject, Qt::LeftButton);
        EXPECT_TRUE(*answered);
        // The search goes through the whole depth of the tree, because an object may sit below
        // group items rather than at the top.
        const auto found = w.tvMetadata->findItems(orders_, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        w.tvMetadata->setFocus();
        w.tvMetadata->setCurrentItem(found.front());
        QTest::keyClick(w.tvMetadata, Qt::Key_Return);
        ClickCheck(w, customersRef_, "name");
        ClickCheck(w, ordersRef_, "total");
        // The row where the drag begins becomes the left side of the criterion, so this one gives
        // orders.customer_id = customers.id.
        Drag(w, ordersRef_, "customer_id", customersRef_, "id");
    }

    TdmTools tools_;
    // Collects the messages the window would show, sorted by kind, so a test can compare their
    // texts and no message box waits for a click.
    RecordingPrompter prompter_;
    std::optional<testing::PrivateDatabase> own_;
    TReaderConnection connection_;
    QString customers_, orders_;
    QByteArray customersRef_, ordersRef_;
};

TEST_P(QueryBuilderWindow, AJoinBuiltByMouseGivesTheTextOfEachLayoutAndReadsBack) {
    const BuilderBackend& b = GetParam();
    auto w = Window();
    ASSERT_TRUE(w->Online());
    BuildJoin(*w);
    const QString c = customers_;
    const QString o = orders_;
    // The expected text uses %1 for customers and %2 for orders, so one pattern serves both
    // backends. Both sides are turned into std::string because GoogleTest prints those readably
    // when they differ.
    EXPECT_EQ(
        w->EditorText().toStdString(),
        QStringLiteral(
            "SELECT\n  %1.name,\n  %2.total\nFROM\n  %1\n  INNER JOIN %2 ON %2.customer_id = %1.id")
            .arg(c, o)
            .toStdString());
    ASSERT_EQ(w->fScene->Links().size(), 1u);
    testing::Screenshot(w.get(),
                        QStringLiteral("query-builder-join-%1")
                            .arg(QString::fromStdString(testing::TestDatabaseName(b.Database))));

    // One generator setting with its result: `name` labels a failure, `change` is applied to
    // default options, and `expected` holds the text with %1 and %2 still open.
    struct Layout {
        const char* name;
        std::function<void(TSQLGeneratorOptions&)> change;
        QString expected;
    };
    const std::vector<Layout> layouts = {
        {"flat", [](TSQLGeneratorOptions& x) { x = Flat(); },
         QStringLiteral(
             "SELECT %1.name, %2.total FROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")},
        {"indents",
         [](TSQLGeneratorOptions& x) {
             // The two indents add up: the global indent moves each line by 2, so SELECT starts at
             // column 2, and the part indent puts the items 4 further in, at column 6.
             x.MainQuery.PartIndent = 4;
             x.MainQuery.GlobalIndent = 2;
         },
         QStringLiteral(
             "  SELECT\n      %1.name,\n      %2.total\n  FROM\n      %1\n      INNER JOIN %2 ON "
             "%2.customer_id = %1.id")},
        {"no new lines after keywords",
         [](TSQLGeneratorOptions& x) {
             // Only the breaks after a keyword and before JOIN are off here. The break between
             // select items is still on, so the first column follows SELECT directly and the
             // second goes to a line of its own.
             x.MainQuery.KeywordsNewLine = false;
             x.MainQuery.FromJoinNewLine = false;
         },
         QStringLiteral(
             "SELECT %1.name,\n  %2.total\nFROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")},
        {"items on one line",
         [](TSQLGeneratorOptions& x) { x.MainQuery.SelectItemNewLine = false; },
         QStringLiteral(
             "SELECT\n  %1.name, %2.total\nFROM\n  %1\n  INNER JOIN %2 ON %2.customer_id = %1.id")},
    };
    // Query() returns a reference to the window's own query, which SetSQL replaces in each round.
    // The copy keeps the query as the mouse built it for the comparison.
    const TQuery built = w->Query();
    for (const Layout& l : layouts) {
        TSQLGeneratorOptions options;
        options.RightMargin = 0;
        l.change(options);
        w->SetGeneratorOptions(options);
        EXPECT_EQ(w->EditorText().toStdString(), l.expected.arg(c, o).toStdString()) << l.name;
        // The text parses back into the same query and diagram.
        w->SetSQL(w->EditorText());
        // The layout must change nothing but white space, so the query read back from each text
        // has to equal the one first built.
        EXPECT_EQ(w->Query(), built) << l.name;
        ASSERT_EQ(w->fScene->Links().size(), 1u) << l.name;
        EXPECT_EQ(w->fScene->Links().front()->Link().LeftReference, o);
        TDiagramBox* customers = Box(*w, customersRef_);
        ASSERT_NE(customers, nullptr);
        // Only name is in the select list. The id column is used by the join, and a use there must
        // not tick its check box.
        EXPECT_TRUE(customers->IsChecked(int(customers->Fields().indexOf("name"))));
        EXPECT_FALSE(customers->IsChecked(int(customers->Fields().indexOf("id"))));
    }
}

TEST_P(QueryBuilderWindow, EditSqlWithQueryBuilderReturnsTheTextOnOKAndTheOldSqlOnCancel) {
    auto answered = AnswerNextModal([&](QWidget* dialog) {
        auto* w = qobject_cast<TfmAQBuilder*>(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "SQL Query Builder");
        BuildJoin(*w);
        // The window's text is what the call returns on OK, so choosing the flat layout here is
        // the reason for the one-line result expected below.
        w->SetGeneratorOptions(Flat());
        // The Data page runs the text and shows the rows.
        QSignalSpy finished(w->tsData, &TQueryDataPage::Finished);
        // Changing to the Data page starts the query. The spy already exists at this point; one
        // made after the change could miss a quick Finished signal.
        w->pcMain->setCurrentWidget(w->tsData);
        EXPECT_TRUE(w->IsRun());
        // The query runs asynchronously, so the test waits for the signal for up to 60 seconds.
        // The first argument of the signal tells whether the run succeeded.
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(finished.first().first().toBool()) << w->tsData->StatusText().toStdString();
        TMemTable& rows = w->tsData->Table();
        ASSERT_EQ(rows.RecordCount(), 3);
        QStringList seen;
        for (int r = 0; r < 3; ++r)
            seen << rows.Value(r, 0).toString() + u'=' + rows.Value(r, 1).toString();
        // The query has no ORDER BY, so the server may return the rows in any order. Sorted as
        // text, "Ada=250" comes before "Ada=7" because 2 sorts before 7.
        seen.sort();
        EXPECT_EQ(seen, QStringList({"Ada=250", "Ada=7", "Bob=40"}));
        testing::Screenshot(
            w, QStringLiteral("query-builder-data-%1")
                   .arg(QString::fromStdString(testing::TestDatabaseName(GetParam().Database))));
        w->pcMain->setCurrentWidget(w->tsQuery);
        QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(
        EditSqlWithQueryBuilder(connection_, QString()).toStdString(),
        QStringLiteral("SELECT %1.name, %2.total FROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")
            .arg(customers_, orders_)
            .toStdString());
    EXPECT_TRUE(*answered);

    // This text is on one line, while the default layout would break it. Getting exactly this
    // string back shows that Cancel returns the caller's SQL and not the same query written anew.
    const QString old = QStringLiteral("SELECT name FROM %1").arg(customers_);
    answered = AnswerNextModal([&](QWidget* dialog) {
        auto* w = qobject_cast<TfmAQBuilder*>(dialog);
        ASSERT_NE(w, nullptr);
        // The handed-in text is in the diagram, with the table's columns.
        TDiagramBox* box = w->fScene->Box(customers_);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Fields(), QStringList({"id", "name"}));
        EXPECT_TRUE(box->IsChecked(1));
        // The editor is changed and not left before Escape, so the dialog is cancelled with an
        // edit still pending. That edit must not reach the result.
        w->editSQL->smEditor->setText(QStringLiteral("SELECT 1"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(EditSqlWithQueryBuilder(connection_, old), old);
    EXPECT_TRUE(*answered);
}

TEST_P(QueryBuilderWindow, AConnectionThatFailsRaisesBeforeTheWindowShows) {
    TReaderConnection bad = connection_;
    if (GetParam().Database == TestDatabase::PostgreSql)
        bad.Password += QStringLiteral("-wrong");
    else
        bad.DataBase += QStringLiteral(".missing/none.db");
    // Should a window open after all, it is closed so the test ends. The
    // timers go with the test: one left to fire later would close another
    // test's dialog.
    QObject scope;
    QTimer::singleShot(5000, &scope, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    bool shown = false;
    // A zero timer fires as soon as an event loop runs. If the call opened a dialog, the dialog's
    // own loop would run it and set `shown`.
    QTimer::singleShot(0, &scope, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_ANY_THROW(EditSqlWithQueryBuilder(bad, QStringLiteral("SELECT 1")));
    // Runs the zero timer if no loop has done so yet. By then no dialog is open, and `shown` stays
    // false.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_P(QueryBuilderWindow, OfflineWorkKeepsEveryFieldListAfterTheProviderIsGone) {
    auto w = Window();
    w->btnConnect->click();
    EXPECT_FALSE(w->btnConnect->isChecked());
    EXPECT_FALSE(w->Online());
    EXPECT_EQ(
        prompter_.Texts(PromptKind::Information),
        QStringList({"Offline Mode On (Now QueryBuilder works without Database connection)"}));
    // Offline, the diagram still knows the columns of both tables.
    w->AddObjectByName(orders_);
    // The table was not opened while the window was online. Its columns can be here only because
    // going offline loads the field lists of the objects not read so far.
    EXPECT_EQ(w->fScene->Box(orders_)->Fields(), QStringList({"id", "customer_id", "total"}));
    // With the option on, a name the metadata lacks is a parse error.
    TQueryBuilderOptions strict = w->BuilderOptions();
    strict.Behavior.ParsingErrorOnUnknownObjects = true;
    w->SetBuilderOptions(strict);
    // The text is valid SQL, so the grammar alone would accept it; it is the lookup in the
    // metadata that fails. The table orders is known and passes, which leaves nowhere as the
    // object to report.
    w->SetSQL(QStringLiteral("SELECT * FROM ") + orders_ +
              QStringLiteral(" JOIN nowhere ON 1 = 1"));
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList({"Unknown object: nowhere"}));
    EXPECT_EQ(w->fScene->Box(QStringLiteral("nowhere")), nullptr);
    // Back online and offline again: no second loading, no second message.
    w->btnConnect->click();
    EXPECT_TRUE(w->Online());
    w->btnConnect->click();
    EXPECT_EQ(prompter_.Texts(PromptKind::Information).size(), 1);
}

TEST_P(QueryBuilderWindow, DeleteRemovesTheSelectedLinkThenTheObject) {
    const BuilderBackend& b = GetParam();
    auto w = Window();
    BuildJoin(*w);
    const QString customers = customers_;
    // Each link style draws the join; screenshots of the other two.
    for (TLinkPainter p : {TLinkPainter::lpSimple, TLinkPainter::lpEnterpriseManager}) {
        w->SetLinkPainter(p);
        ASSERT_EQ(w->fScene->Links().size(), 1u);
        EXPECT_FALSE(w->fScene->Links().front()->path().isEmpty());
        if (b.Database == TestDatabase::SQLite) {
            testing::Screenshot(w->gvDiagram, QStringLiteral("query-builder-links-%1").arg(int(p)));
        }
    }
    w->gvDiagram->setFocus();
    // Only the link is selected, so the first Delete must take the join and leave both boxes,
    // whose tables then stand side by side in FROM.
    w->fScene->Links().front()->setSelected(true);
    QTest::keyClick(w->gvDiagram, Qt::Key_Delete);
    EXPECT_TRUE(w->fScene->Links().empty());
    EXPECT_FALSE(w->EditorText().contains("JOIN"));
    // The selection is emptied first so that the second Delete acts on the customers box alone.
    w->fScene->clearSelection();
    w->fScene->Box(customers)->setSelected(true);
    QTest::keyClick(w->gvDiagram, Qt::Key_Delete);
    EXPECT_EQ(w->fScene->Box(customers), nullptr);
    // The removed box takes its chosen column with it: customers.name leaves the select list and
    // orders.total is what remains.
    EXPECT_EQ(w->EditorText().toStdString(),
              QStringLiteral("SELECT\n  %1.total\nFROM\n  %1").arg(orders_).toStdString());
}

// Runs each test of the fixture once per backend. The last argument puts the database name into
// the test name, so the names must be distinct and made of characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Backends, QueryBuilderWindow,
                         ::testing::Values(BuilderBackend{TestDatabase::SQLite, 40},
                                           BuilderBackend{TestDatabase::PostgreSql, 30}),
                         [](const auto& info) {
                             return testing::TestDatabaseName(info.param.Database);
                         });

// An ODBC data source goes through the SQL access: tables listed by the
// metadata module, columns from a result without rows.
TEST(QueryBuilderMetadata, AnOdbcSourceListsItsTablesAndTheirColumns) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(shared);
    QTemporaryDir dir;
    // The data source is given a file of its own in the temporary folder. `dir` is declared before
    // the provider and so destroyed after it, which lets the connection go before its file is
    // removed.
    const testing::ODBCTestSource source = testing::WithOwnFile(shared, dir.filePath("qb.sqlite"));
    testing::ExecODBC(source, {"CREATE TABLE qb_items (id INTEGER, label TEXT)"});
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsODBC;
    c.Server = source.dsn;
    // The provider kind is taken from the function that chooses by connection type and is not
    // named here, so the test covers that choice as well.
    const TQueryBuilderProviderChoice choice = QueryBuilderProviderFor(c.ConnectionType, QString());
    auto provider = CreateQueryMetadataProvider(c, choice.Metadata);
    provider->Connect();
    TMetadataContainer metadata;
    metadata.Refresh(*provider);
    // The table was created as qb_items; finding it in capitals shows that the lookup ignores
    // letter case.
    const TMetadataObject* items = metadata.Find(QStringLiteral("QB_ITEMS"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Kind, TMetadataObject::TKind::Table);
    EXPECT_FALSE(items->System);
    EXPECT_EQ(metadata.Fields(*items, provider.get()), QStringList({"id", "label"}));
    provider->Disconnect();
    EXPECT_FALSE(provider->Connected());
    // Read before: kept without the connection.
    EXPECT_EQ(metadata.Fields(*items, provider.get()), QStringList({"id", "label"}));
}

// --- System objects and other databases on the servers ---------------------

std::optional<TReaderConnection> ServerOrSkip(TestDatabase d) {
    return testing::TestDatabaseSource(d);
}
// This has to be a macro: FAIL and GTEST_SKIP contain a return, which must leave the test itself
// and not a helper function. The variable it declares is const, so a test that needs another
// database name works on a copy.
#define KESTRAVA_QB_SERVER_OR_SKIP(var, d)                         \
    const auto var = ServerOrSkip(d);                              \
    if (!var) {                                                    \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) \
            FAIL() << testing::kNoTestDatabase;                    \
        GTEST_SKIP() << testing::kNoTestDatabase;                  \
    }

bool InTree(const QTreeWidget& tree, const QString& caption) {
    return !tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}

// The names are spelled exactly as the tree shows them, since each is used both for the lookup in
// the metadata and for the comparison with the caption.
struct CatalogueCase {
    TestDatabase Database;
    const char* Probe;        // a user table the test makes
    const char* SystemTable;  // as the tree shows them
    const char* SystemView;   // nullptr where the server has none
};

void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << testing::TestDatabaseName(c.Database);
}

class QueryBuilderSystemObjects : public ::testing::TestWithParam<CatalogueCase> {};

// The catalogue's own objects carry the system flag and the tree shows them
// only by the system switches; user objects follow the user switches.
TEST_P(QueryBuilderSystemObjects, TheTreeShowsSystemObjectsOnlyWhenAsked) {
    const CatalogueCase& k = GetParam();
    KESTRAVA_QB_SERVER_OR_SKIP(shared, k.Database);
    // On a server, a database of the test's own: the catalogue holds no
    // other test's objects.
    std::optional<testing::PrivateDatabase> own;
    auto c = shared;
    if (k.Database == TestDatabase::PostgreSql || k.Database == TestDatabase::MariaDb) {
        own.emplace(k.Database == TestDatabase::PostgreSql ? testing::SharedServer::PostgreSql
                                                           : testing::SharedServer::MariaDb);
        c->DataBase = own->Name();
    }
    const QString probe = QString::fromUtf8(k.Probe);
    if (k.Database == TestDatabase::Firebird) {
        // RECREATE TABLE drops an existing table of that name and makes it anew, which does in one
        // statement what the last branch does in two.
        testing::ExecOn(*c, {"RECREATE TABLE " + probe + " (id INTEGER)"});
    } else if (k.Database == TestDatabase::PostgreSql) {
        // The schema is the part before the dot: kx_qbsys.qb_probe gives kx_qbsys. It must exist
        // before the table can be created in it.
        testing::ExecOn(*c, {"CREATE SCHEMA " + probe.section(u'.', 0, 0),
                             "CREATE TABLE " + probe + " (id INTEGER)"});
    } else {
        testing::ExecOn(
            *c, {"DROP TABLE IF EXISTS " + probe, "CREATE TABLE " + probe + " (id INTEGER)"});
    }
    auto provider = CreateQueryMetadataProvider(*c, TMetadataProviderKind::mpPlatformDb);
    provider->Connect();
    TMetadataContainer metadata;
    metadata.Refresh(*provider);
    // Checks one object's caption, kind and system flag. A null name is passed over, so a case
    // without a system view needs no branch of its own at the calls.
    const auto expectObject = [&](const char* name, TMetadataObject::TKind kind, bool system) {
        if (!name)
            return;
        const TMetadataObject* o = metadata.Find(QString::fromUtf8(name));
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(MetadataObjectCaption(*o), QString::fromUtf8(name));
        EXPECT_EQ(o->Kind, kind) << name;
        EXPECT_EQ(o->System, system) << name;
    };
    expectObject(k.Probe, TMetadataObject::TKind::Table, false);
    expectObject(k.SystemTable, TMetadataObject::TKind::Table, true);
    expectObject(k.SystemView, TMetadataObject::TKind::View, true);
    // A system table's columns are read like any other.
    EXPECT_FALSE(metadata.Fields(*metadata.Find(QString::fromUtf8(k.SystemTable)), provider.get())
                     .isEmpty());

    // The provider is handed over only after the reads above, since `provider` is empty from here
    // on. One dialect number serves every server because this test looks at the tree and not at
    // SQL text.
    TfmAQBuilder w(nullptr, 4, std::move(provider));
    w.show();
    const QString systemTable = QString::fromUtf8(k.SystemTable);
    const QString systemView = k.SystemView ? QString::fromUtf8(k.SystemView) : QString();
    const struct {
        bool userTables, systemTables, systemViews;
    } switches[] = {{true, false, false}, {true, true, false}, {false, false, true}};
    for (const auto& sw : switches) {
        TQueryBuilderOptions o = w.BuilderOptions();
        o.MetadataTreePane.ShowUserTables = sw.userTables;
        o.MetadataTreePane.ShowSystemTables = sw.systemTables;
        o.MetadataTreePane.ShowSystemViews = sw.systemViews;
        w.SetBuilderOptions(o);
        const std::string at = "switches " + std::to_string(sw.userTables) +
                               std::to_string(sw.systemTables) + std::to_string(sw.systemViews);
        EXPECT_EQ(InTree(*w.tvMetadata, probe), sw.userTables) << at;
        EXPECT_EQ(InTree(*w.tvMetadata, systemTable), sw.systemTables) << at;
        if (!systemView.isEmpty()) {
            EXPECT_EQ(InTree(*w.tvMetadata, systemView), sw.systemViews) << at;
        }
    }
}

// The probe for Firebird is in capitals because that server stores unquoted names in upper case,
// and the caption is compared letter by letter.
INSTANTIATE_TEST_SUITE_P(
    Servers, QueryBuilderSystemObjects,
    ::testing::Values(CatalogueCase{TestDatabase::SQLite, "qb_probe", "sqlite_master", nullptr},
                      CatalogueCase{TestDatabase::PostgreSql, "kx_qbsys.qb_probe",
                                    "pg_catalog.pg_class", "information_schema.tables"},
                      CatalogueCase{TestDatabase::MariaDb, "qb_probe", "mysql.db",
                                    "information_schema.TABLES"},
                      CatalogueCase{TestDatabase::Firebird, "QB_PROBE", "RDB$RELATIONS", nullptr}),
    [](const auto& info) { return testing::TestDatabaseName(info.param.Database); });

// MariaDB lists the objects of its other databases with two-part names;
// "Group by Database" puts each under its database, the connection's own
// with their plain names, and such an object joins a query by its full name.
TEST(QueryBuilderDatabases, MariaDbGroupsItsDatabasesAndAddsAnotherDatabasesTable) {
    KESTRAVA_QB_SERVER_OR_SKIP(shared, TestDatabase::MariaDb);
    const testing::PrivateDatabase own(testing::SharedServer::MariaDb);
    auto c = shared;
    c->DataBase = own.Name();
    // The process id in the name keeps two test runs on the same server apart. The database is
    // still dropped before it is created, in case an earlier process with the same id left one
    // behind.
    const QString other = QStringLiteral("kx_qbdb%1").arg(QCoreApplication::applicationPid());
    testing::ExecOn(*c, {"CREATE TABLE qb_home (id INTEGER)", "DROP DATABASE IF EXISTS " + other,
                         "CREATE DATABASE " + other,
                         "CREATE TABLE " + other + ".items (id INTEGER, label VARCHAR(20))"});
    auto provider = CreateQueryMetadataProvider(*c, TMetadataProviderKind::mpPlatformDb);
    provider->Connect();
    TfmAQBuilder w(nullptr, 23, std::move(provider));
    w.resize(1000, 700);
    TSQLGeneratorOptions unwrapped;
    unwrapped.RightMargin = 0;
    w.SetGeneratorOptions(unwrapped);
    w.show();
    TQueryBuilderOptions o = w.BuilderOptions();
    o.MetadataTreePane.GroupingType = 1;
    w.SetBuilderOptions(o);
    // Returns null when no group has the caption, so the same helper serves to prove that a group
    // is absent.
    const auto topLevel = [&](const QString& caption) -> QTreeWidgetItem* {
        for (int i = 0; i < w.tvMetadata->topLevelItemCount(); ++i) {
            if (w.tvMetadata->topLevelItem(i)->text(0) == caption)
                return w.tvMetadata->topLevelItem(i);
        }
        return nullptr;
    };
    // A null group gives an empty list, so a missing group shows as a failed comparison and not as
    // a crash.
    const auto children = [](const QTreeWidgetItem* group) {
        QStringList out;
        for (int i = 0; group && i < group->childCount(); ++i)
            out << group->child(i)->text(0);
        return out;
    };
    QTreeWidgetItem* home = topLevel(c->DataBase);
    QTreeWidgetItem* away = topLevel(other);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(children(home).contains("qb_home"));
    EXPECT_EQ(children(away), QStringList({other + ".items"}));
    // The system databases stay hidden, and show as groups of their own.
    EXPECT_EQ(topLevel("information_schema"), nullptr);
    o.MetadataTreePane.ShowSystemViews = true;
    w.SetBuilderOptions(o);
    ASSERT_NE(topLevel("information_schema"), nullptr);
    EXPECT_TRUE(children(topLevel("information_schema")).contains("information_schema.TABLES"));

    // The group is looked up again after the change of options. Tree items belong to the tree and
    // go when it is filled anew, so a pointer from before must not be used.
    away = topLevel(other);
    ASSERT_NE(away, nullptr);
    w.tvMetadata->setFocus();
    // The comparison above showed that this group has a single child, so index 0 is the items
    // table of the other database.
    w.tvMetadata->setCurrentItem(away->child(0));
    QTest::keyClick(w.tvMetadata, Qt::Key_Return);
    TDiagramBox* box = w.fScene->Box(other + ".items");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Fields(), QStringList({"id", "label"}));
    EXPECT_TRUE(w.SQL().contains(other + ".items")) << w.SQL().toStdString();
    // The private database does not cover this second one, so the test removes it itself.
    testing::ExecOn(*c, {"DROP DATABASE IF EXISTS " + other});
}

// PostgreSQL's schemas group under the connection's database.
TEST(QueryBuilderDatabases, PostgreSqlGroupsSchemasUnderItsDatabase) {
    KESTRAVA_QB_SERVER_OR_SKIP(shared, TestDatabase::PostgreSql);
    const testing::PrivateDatabase own(testing::SharedServer::PostgreSql);
    auto c = shared;
    c->DataBase = own.Name();
    const QString schema = QStringLiteral("kx_qbgrp");
    testing::ExecOn(
        *c, {"CREATE SCHEMA " + schema, "CREATE TABLE " + schema + ".items (id INTEGER)",
             "CREATE VIEW " + schema + ".items_view AS SELECT id FROM " + schema + ".items"});
    auto provider = CreateQueryMetadataProvider(*c, TMetadataProviderKind::mpPlatformDb);
    provider->Connect();
    TfmAQBuilder w(nullptr, 30, std::move(provider));
    w.show();
    TQueryBuilderOptions o = w.BuilderOptions();
    o.MetadataTreePane.GroupingType = 6;  // database, schema, object type
    w.SetBuilderOptions(o);
    ASSERT_EQ(w.tvMetadata->topLevelItemCount(), 1);
    const QTreeWidgetItem* database = w.tvMetadata->topLevelItem(0);
    EXPECT_EQ(database->text(0), c->DataBase);
    // The schema is searched by name and not taken by position, because the database may hold
    // further schemas.
    const QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < database->childCount(); ++i) {
        if (database->child(i)->text(0) == schema)
            group = database->child(i);
    }
    ASSERT_NE(group, nullptr);
    QString text;
    for (int i = 0; i < group->childCount(); ++i) {
        // Writes each type group as one line, its caption followed by its objects. A single
        // comparison then covers the groups, their order and their contents.
        text += group->child(i)->text(0) + ":";
        for (int j = 0; j < group->child(i)->childCount(); ++j)
            text += " " + group->child(i)->child(j)->text(0);
        text += "\n";
    }
    EXPECT_EQ(text, "Tables: " + schema + ".items\nViews: " + schema + ".items_view\n");
}

// --- Without a connection ----------------------------------------------------

class QueryBuilderOffline : public ::testing::Test {
  protected:
    // No database is needed here, so the stored state is the one thing that could carry over from
    // one test to the next.
    void SetUp() override { ForgetStoredState(); }
    void TearDown() override { ForgetStoredState(); }

    TdmTools tools_;
    RecordingPrompter prompter_;
};

TEST_F(QueryBuilderOffline, TextThatIsNotASelectSleepsAndAParseErrorPutsTheCaretThere) {
    TfmAQBuilder w(nullptr, 4, nullptr);
    testing::ActivateWindow(w);
    w.SetSQL(QStringLiteral("UPDATE t SET a = 1"));
    EXPECT_TRUE(w.SleepMode());
    EXPECT_EQ(w.SQL(), "UPDATE t SET a = 1");
    // Sleep mode locks the diagram against the mouse, but an edit can still come through the
    // window's methods, as the next calls do.
    EXPECT_FALSE(w.gvDiagram->isEnabled());
    // A diagram edit asks first; No keeps the loaded text.
    prompter_.confirmAnswers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
    // The answers are used in turn. This edit gets No and is dropped; the same edit below gets
    // Yes, discards the UPDATE and starts a new SELECT with the table.
    w.AddObjectByName(QStringLiteral("t"));
    EXPECT_EQ(w.EditorText().toStdString(), "UPDATE t SET a = 1");
    w.AddObjectByName(QStringLiteral("t"));
    EXPECT_EQ(prompter_.Texts(PromptKind::Confirm),
              QStringList(2, QStringLiteral("Replace Loaded SQL by the new SELECT query?")));
    EXPECT_FALSE(w.SleepMode());
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT\n  *\nFROM\n  t");

    // Typing and leaving the editor parses; a fault shows the parser's text.
    w.editSQL->smEditor->setFocus();
    w.editSQL->smEditor->setText(QStringLiteral("SELECT a\nFROM t WHERE"));
    // Moving the focus is what starts the parse; setting the text alone leaves the diagram as it
    // was.
    w.btnAddObject->setFocus();
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).front(),
              ParseSelectQuery(QStringLiteral("SELECT a\nFROM t WHERE")).ErrorText);
    int line = 0;
    int index = 0;
    w.editSQL->smEditor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 12);
}

TEST_F(QueryBuilderOffline, WithoutAProviderTheConnectToggleSaysSoAndExcelQuotesAll) {
    TfmAQBuilder w(nullptr, 0, nullptr);
    w.show();
    EXPECT_FALSE(w.Online());
    // The click tries to switch the toggle on. Without a provider there is nothing to connect to,
    // so it has to spring back to unchecked.
    w.btnConnect->click();
    EXPECT_FALSE(w.btnConnect->isChecked());
    EXPECT_EQ(prompter_.Texts(PromptKind::Information),
              QStringList({"You have no Database Connection (Metadata was loaded from XML file)"}));
    w.SetQuoteAllIdentifiers(true);
    // SetGeneratorOptions takes a whole set of options, and Flat() leaves quoting at its default.
    // The flag is therefore set again in the same set, or the call would not ask for it.
    w.SetGeneratorOptions([] {
        TSQLGeneratorOptions o = Flat();
        o.QuoteAllIdentifiers = true;
        return o;
    }());
    // The name comes in with its quotes and must not get a second pair. The column Name would need
    // none by its letters and gets them because of the option.
    w.AddObjectByName(QStringLiteral("\"Sheet1$\""));
    w.ToggleColumn(QStringLiteral("\"Sheet1$\""), QStringLiteral("Name"), true);
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT \"Sheet1$\".\"Name\" FROM \"Sheet1$\"");
}

TEST_F(QueryBuilderOffline, DialectsShowTheirVersionBoxAndTheBoxesChangeTheProvider) {
    TfmAQBuilder w(nullptr, 12, nullptr);
    w.show();
    EXPECT_EQ(w.cbSyntaxProvider->currentText(), "Microsoft SQL Server");
    EXPECT_TRUE(w.cbMSVersion->isVisible());
    EXPECT_EQ(w.cbMSVersion->currentText(), "SQL Server 2005");
    w.SetDialect(30);
    EXPECT_EQ(w.cbSyntaxProvider->currentText(), "PostgreSQL");
    EXPECT_FALSE(w.pnlVersion->isVisible());
    // TOP is not kept as text: the parser turns it into a row limit of the query. That lets the
    // change to MySQL below write the same limit as LIMIT 3.
    w.SetSQL(QStringLiteral("select top 3 a from t"));
    w.cbSyntaxProvider->setCurrentIndex(w.cbSyntaxProvider->findText("MySQL"));
    EXPECT_EQ(w.SyntaxProvider().Kind, TSyntaxProviderKind::spMySQL);
    EXPECT_TRUE(w.edMyVersion->isVisible());
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT\n  a\nFROM\n  t\nLIMIT\n  3");
}

TEST_F(QueryBuilderOffline, UnionPartsAreAddedCopiedAndShownOneAtATime) {
    TfmAQBuilder w(nullptr, 40, nullptr);
    w.show();
    w.SetGeneratorOptions(Flat());
    w.SetSQL(QStringLiteral("SELECT a.x FROM a"));
    // The copy is placed behind its source and becomes the active part, so the edits that follow
    // go to the copy.
    w.btnCopyUnionSubquery->click();
    EXPECT_EQ(w.ActiveUnionPart(), 1);
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a");
    w.btnAddUnionSubquery->click();
    EXPECT_EQ(w.ActiveUnionPart(), 2);
    // The empty part stays out of the text until it has an object.
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a");
    // The object goes to the active part, which is the empty one at index 2. With a source it
    // becomes a real SELECT and enters the text behind a second UNION.
    w.AddObjectByName(QStringLiteral("b"));
    EXPECT_EQ(w.EditorText().toStdString(),
              "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a\nUNION\nSELECT * FROM b");
    EXPECT_EQ(w.tbUnions->count(), 3);
    // Each part has a diagram of its own, so going back to part 0 must bring the box of a and take
    // away the box of b. The derived table added next lands in this part for the same reason.
    w.SetActiveUnionPart(0);
    EXPECT_NE(w.fScene->Box(QStringLiteral("a")), nullptr);
    EXPECT_EQ(w.fScene->Box(QStringLiteral("b")), nullptr);
    w.btnAddDerivedTable->click();
    EXPECT_EQ(
        w.EditorText().toStdString(),
        "SELECT a.x FROM a, (SELECT *) SubQuery\nUNION\nSELECT a.x FROM a\nUNION\nSELECT * FROM b");
}

TEST_F(QueryBuilderOffline, TheStoredOptionsShapeANewWindowAndPropertiesKeepThemOnOK) {
    QTemporaryDir host;
    // The folder has to be set and filled before the window is made, because the window reads the
    // stored options once at that time.
    SetQueryBuilderOptionsHostFolder(host.path());
    TQueryBuilderStoredOptions stored;
    stored.WordWrap = false;
    stored.Builder.Common.ShowTreePane = true;
    stored.Builder.Common.LinkPainter = 2;
    stored.Builder.TreePane.UnionsCaption = QStringLiteral("Parts");
    // The default layout would put b on a line of its own; "a, b" on one line below shows that the
    // stored layout reached the generator.
    stored.MainQuery.SelectItemNewLine = false;
    ASSERT_TRUE(SaveQueryBuilderOptions(stored).Saved);

    TfmAQBuilder w(nullptr, 40, nullptr);
    w.show();
    EXPECT_EQ(w.GeneratorOptions().RightMargin, 0);
    EXPECT_EQ(w.LinkPainter(), TLinkPainter::lpEnterpriseManager);
    EXPECT_TRUE(w.tvQuery->isVisible());
    EXPECT_TRUE(w.btnShowTreePane->isChecked());
    w.SetSQL(QStringLiteral("SELECT a, b FROM t"));
    EXPECT_EQ(w.SQL().toStdString(), "SELECT\n  a, b\nFROM\n  t");
    EXPECT_FALSE(w.tvQuery->findItems(QStringLiteral("Parts"), Qt::MatchExactly).isEmpty());

    // "Properties", OK without changes: the same options, word wrap off.
    const TSQLGeneratorOptions before = w.GeneratorOptions();
    const auto answered = AnswerNextModal([](QWidget* dialog) {
        auto* options = qobject_cast<TfmAQBOptions*>(dialog);
        ASSERT_NE(options, nullptr);
        testing::Screenshot(options, QStringLiteral("query-builder-properties"));
        QTest::mouseClick(options->OKBtn, Qt::LeftButton);
    });
    w.btnProperties->click();
    EXPECT_TRUE(*answered);
    EXPECT_EQ(w.GeneratorOptions(), before);
    EXPECT_EQ(w.BuilderOptions(), stored.Builder);
    // The store is turned away from the temporary folder while the folder still exists; `host`
    // deletes it when the test ends.
    SetQueryBuilderOptionsHostFolder(QString());
}

// Answers the next popup menu by choosing the entry `caption` with the
// keyboard.
std::shared_ptr<bool> ChooseInNextMenu(const QString& caption) {
    // The function returns before the menu opens, so the flag and the counter are shared pointers
    // that the timer's handler keeps alive. The caller watches the flag to learn when the entry
    // has been chosen.
    auto chosen = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(20);
    auto tries = std::make_shared<int>(250);
    QObject::connect(timer, &QTimer::timeout, [timer, chosen, caption, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A tick without a menu uses up one try and waits for the next. With 250 tries at 20 ms
        // the handler gives up after about 5 seconds and leaves the flag false.
        if (!menu && --*tries > 0)
            return;
        // The timer is stopped before the key is sent, so no further tick can run while the menu
        // handles it. It is deleted later because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (a->text() == caption) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                *chosen = true;
                return;
            }
        }
        // No entry has the caption. The menu is closed so that the code waiting for it returns,
        // and the flag stays false for the caller to report.
        menu->close();
    });
    timer->start();
    return chosen;
}

// A double click on a link opens the join-type menu: the type chosen is the
// join's, checked the next time; "Remove Link" removes the join.
TEST_F(QueryBuilderOffline, TheJoinTypeMenuSetsTheJoinOrRemovesTheLink) {
    TfmAQBuilder w(nullptr, 40, nullptr);
    testing::ActivateWindow(w);
    w.SetGeneratorOptions(Flat());
    w.SetSQL(QStringLiteral("SELECT a.x, b.y FROM a INNER JOIN b ON a.x = b.y"));
    const auto openMenu = [&] {
        EXPECT_EQ(w.fScene->Links().size(), 1u);
        if (w.fScene->Links().empty())
            return;
        // The double click goes to the halfway point of the drawn path, which lies on the line
        // itself whatever course it takes between the boxes.
        const QPainterPath& path = w.fScene->Links().front()->path();
        const QPoint at = w.gvDiagram->mapFromScene(path.pointAtPercent(0.5));
        QTest::mouseDClick(w.gvDiagram->viewport(), Qt::LeftButton, {}, at);
    };
    for (const auto& [caption, type] : {std::pair{"LEFT OUTER JOIN", TJoinType::Left},
                                        std::pair{"FULL OUTER JOIN", TJoinType::Full},
                                        std::pair{"RIGHT OUTER JOIN", TJoinType::Right}}) {
        // The helper must be waiting before the double click, as it acts on the popup that the
        // click opens.
        const auto chosen = ChooseInNextMenu(QString::fromLatin1(caption));
        openMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return *chosen; }, 60000)) << caption;
        // The choice and the edit are awaited separately, since the new text may arrive only after
        // the menu has closed.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.EditorText().contains(QLatin1String(caption)); }, 60000))
            << w.EditorText().toStdString();
        EXPECT_EQ(w.EditorText().toStdString(),
                  std::string("SELECT a.x, b.y FROM a ") + caption + " b ON a.x = b.y");
        ASSERT_EQ(w.fScene->Links().size(), 1u);
        EXPECT_EQ(w.fScene->Links().front()->Link().Type, type);
    }
    const auto removed = ChooseInNextMenu(QStringLiteral("Remove Link"));
    openMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *removed; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.fScene->Links().empty(); }, 60000));
    EXPECT_FALSE(w.EditorText().contains(QLatin1String("JOIN")));
}

// "Query Properties" of the active part: DISTINCT, its union operator (not
// for the first part) and the row limit; Cancel changes nothing.
TEST_F(QueryBuilderOffline, QueryPropertiesSetDistinctTheUnionOperatorAndTheRowLimit) {
    TfmAQBuilder w(nullptr, 40, nullptr);
    testing::ActivateWindow(w);
    w.SetGeneratorOptions(Flat());
    w.SetSQL(QStringLiteral("SELECT a.x FROM a UNION SELECT b.y FROM b"));
    w.SetActiveUnionPart(1);
    auto answered = AnswerNextModal([](QWidget* dialog) {
        auto* d = qobject_cast<TQueryPropertiesDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->cbUnionOperator->isEnabled());
        // The number can be entered only after the row limit is ticked, so the box starts
        // disabled; the check further down sees it enabled by the Space key.
        EXPECT_FALSE(d->seRowLimit->isEnabled());
        d->cbDistinct->setFocus();
        QTest::keyClick(d->cbDistinct, Qt::Key_Space);
        d->cbUnionOperator->setFocus();
        QTest::keyClick(d->cbUnionOperator, Qt::Key_Down);  // UNION ALL
        d->cbRowLimit->setFocus();
        QTest::keyClick(d->cbRowLimit, Qt::Key_Space);
        EXPECT_TRUE(d->seRowLimit->isEnabled());
        // The old number is selected so that the typed 5 replaces it and is not added to its
        // digits.
        d->seRowLimit->selectAll();
        QTest::keyClicks(d->seRowLimit, QStringLiteral("5"));
        testing::Screenshot(d, QStringLiteral("query-builder-query-properties"));
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    w.btnQueryProperties->click();
    ASSERT_TRUE(*answered);
    // UNION ALL and DISTINCT belong to the second part. The row limit belongs to the query as a
    // whole and is written once, after the last part.
    EXPECT_EQ(w.EditorText().toStdString(),
              "SELECT a.x FROM a\nUNION ALL\nSELECT DISTINCT b.y FROM b LIMIT 5");
    EXPECT_EQ(ParsedQuery(w.EditorText()), w.Query());

    w.SetActiveUnionPart(0);
    const QString before = w.EditorText();
    answered = AnswerNextModal([](QWidget* dialog) {
        auto* d = qobject_cast<TQueryPropertiesDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->cbUnionOperator->isEnabled());
        // The limit was set while part 1 was active and shows again for part 0, because the parts
        // share it.
        EXPECT_TRUE(d->cbRowLimit->isChecked());
        EXPECT_EQ(d->seRowLimit->value(), 5);
        QTest::mouseClick(d->cbDistinct, Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.btnQueryProperties->click();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(w.EditorText(), before);
}

// The columns pane edits the select list as a person types into it: an
// alias, the sort type, grouping, and a new expression in the last row.
TEST_F(QueryBuilderOffline, TheColumnsPaneEditsAliasSortGroupingAndNewExpressions) {
    TfmAQBuilder w(nullptr, 40, nullptr);
    testing::ActivateWindow(w);
    w.SetGeneratorOptions(Flat());
    w.SetSQL(QStringLiteral("SELECT a.x, a.y FROM a"));
    QTableView* view = w.tvColumns;
    ASSERT_TRUE(view->isVisible());
    // Two select items give three rows: the last row is empty and takes a new expression.
    ASSERT_EQ(view->model()->rowCount(), 3);
    // Types into a cell as a user would: F2 opens the editor, the keys go to the widget that then
    // has the focus, and Return commits. If no editor opened, the focus would still be on the view
    // and the keys would go astray, hence the check.
    const auto type = [&](int row, int column, const QString& text) {
        const QModelIndex index = view->model()->index(row, column);
        view->scrollTo(index);
        view->setCurrentIndex(index);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, view);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    type(1, TColumnsModel::cAlias, QStringLiteral("why"));
    // The test waits for the text because the edit may reach the query after the Return key has
    // been handled, when the event loop runs.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.EditorText() == "SELECT a.x, a.y AS why FROM a"; }, 60000))
        << w.EditorText().toStdString();
    type(0, TColumnsModel::cSortType, QStringLiteral("Descending"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.EditorText().endsWith("ORDER BY a.x DESC"); }, 60000))
        << w.EditorText().toStdString();
    const QModelIndex group = view->model()->index(0, TColumnsModel::cGrouping);
    view->setCurrentIndex(group);
    view->setFocus();
    // The grouping cell is a check box, so Space toggles it directly and no editor is opened.
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.EditorText().contains("GROUP BY a.x"); }, 60000))
        << w.EditorText().toStdString();
    type(2, TColumnsModel::cExpression, QStringLiteral("a.z + 1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Query().Parts[0].Items.size() == 3; }, 60000))
        << w.EditorText().toStdString();
    EXPECT_EQ(w.EditorText().toStdString(),
              "SELECT a.x, a.y AS why, a.z + 1 FROM a GROUP BY a.x ORDER BY a.x DESC");
    // The former empty row now holds a.z + 1, and a new empty row follows it: three items and four
    // rows.
    EXPECT_EQ(view->model()->rowCount(), 4);
    testing::Screenshot(&w, QStringLiteral("query-builder-columns-pane"));
}

// The visual options shape the window: the columns pane, the splitter
// positions in tenths, the box borders and background, the union tabs and
// the "Add Object" window's style.
TEST_F(QueryBuilderOffline, TheVisualOptionsShapeTheWindow) {
    QTemporaryDir host;
    SetQueryBuilderOptionsHostFolder(host.path());
    TQueryBuilderStoredOptions stored;
    // The splitter positions are tenths: 4 gives the metadata tree 0.4 of the width and 5 gives
    // the diagram half of the height. The checks allow 0.05 either way for handles and rounding.
    stored.Builder.Common.SplitVertical = 4;
    stored.Builder.Common.SplitHorizontal = 5;
    stored.Builder.Common.BorderWidth = 6;
    stored.Builder.Common.BorderStyle = 1;
    stored.Builder.Common.BkDarkness = 2;
    stored.Builder.Common.TabStyle = 1;
    stored.Builder.Common.AddObjectStyle = 3;
    ASSERT_TRUE(SaveQueryBuilderOptions(stored).Saved);
    {
        TfmAQBuilder w(nullptr, 40, nullptr);
        w.resize(1000, 700);
        testing::ActivateWindow(w);
        w.SetSQL(QStringLiteral(
            "SELECT a.x, b.y FROM a INNER JOIN b ON a.x = b.y UNION SELECT c.z FROM c"));
        const QList<int> panes = w.splPanes->sizes();
        const double tree = double(panes[0]) / (panes[0] + panes[1] + panes[2]);
        EXPECT_NEAR(tree, 0.4, 0.05);
        const QList<int> diagram = w.splDiagram->sizes();
        EXPECT_NEAR(double(diagram[0]) / (diagram[0] + diagram[1]), 0.5, 0.05);
        EXPECT_EQ(w.fScene->Look().Frame(), 6);
        EXPECT_EQ(w.fScene->Box(QStringLiteral("a"))->Frame(), 6);
        EXPECT_EQ(w.fScene->backgroundBrush().color(), QColor(0x5a, 0x5a, 0x5a));
        EXPECT_FALSE(w.tbUnions->drawBase());
        EXPECT_FALSE(w.tbUnions->styleSheet().isEmpty());
        testing::Screenshot(&w, QStringLiteral("query-builder-visual-options"));
        const auto answered = AnswerNextModal([](QWidget* dialog) {
            auto* d = qobject_cast<TAddObjectDialog*>(dialog);
            ASSERT_NE(d, nullptr);
            // Style 3 shows the objects in a tree in place of the flat list, so exactly one of the
            // two views may be visible.
            EXPECT_TRUE(d->tvObjects->isVisible());
            EXPECT_FALSE(d->lbObjects->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w.btnAddObject->click();
        EXPECT_TRUE(*answered);
    }
    // No border, and no columns pane; "No border" draws no frame.
    stored.Builder.Common.BorderStyle = 3;
    // The border width in the stored options is still 6. The frame of 0 expected below therefore
    // comes from the border style alone, which must win over the width.
    stored.Builder.Common.ShowColumnsPane = false;
    ASSERT_TRUE(SaveQueryBuilderOptions(stored).Saved);
    TfmAQBuilder w(nullptr, 40, nullptr);
    testing::ActivateWindow(w);
    w.SetSQL(QStringLiteral("SELECT a.x FROM a"));
    EXPECT_FALSE(w.tvColumns->isVisible());
    EXPECT_EQ(w.fScene->Box(QStringLiteral("a"))->Frame(), 0);
    SetQueryBuilderOptionsHostFolder(QString());
}

// The "Add Object" window in each style finds and adds by typing.
TEST_F(QueryBuilderOffline, EveryAddObjectStyleFindsByTyping) {
    std::vector<TMetadataObject> objects(3);
    objects[0].NameParts = {QStringLiteral("main"), QStringLiteral("orders")};
    objects[1].NameParts = {QStringLiteral("main"), QStringLiteral("customers")};
    // The one object that fits the search is a view, so the search has to cover more than one kind
    // of object in each style.
    objects[1].Kind = TMetadataObject::TKind::View;
    objects[2].NameParts = {QStringLiteral("main"), QStringLiteral("order_lines")};
    for (int style = 0; style < 4; ++style) {
        TAddObjectDialog d(objects, style);
        d.show();
        QTest::keyClicks(d.edSearch, QStringLiteral("CUST"));
        testing::Screenshot(&d, QStringLiteral("query-builder-add-object-style-%1").arg(style));
        QTest::keyClick(d.edSearch, Qt::Key_Return);
        ASSERT_EQ(d.Chosen().size(), 1u) << style;
        EXPECT_EQ(d.Chosen()[0].NameParts.last(), "customers") << style;
    }
}

// A provider that lists fixed objects.
class TFixedMetadata final : public TQueryMetadataProvider {
  public:
    bool Connected() const override { return connected_; }
    void Connect() override { connected_ = true; }
    void Disconnect() override { connected_ = false; }
    // The names cover what grouping must handle: two databases, two schemas in one of them, three
    // kinds, a name without database or schema, and a system object that has to stay out of the
    // tree.
    std::vector<TMetadataObject> Objects() override {
        using K = TMetadataObject::TKind;
        TMetadataObject system = MetadataObjectNamed(K::Table, "db1.sys.catalogue");
        system.System = true;
        return {MetadataObjectNamed(K::Table, "db1.s1.orders"),
                MetadataObjectNamed(K::View, "db1.s1.big_orders"),
                MetadataObjectNamed(K::Table, "db1.s2.items"),
                MetadataObjectNamed(K::Procedure, "db2.s1.refill"),
                MetadataObjectNamed(K::Table, "loose"),
                system};
    }
    QStringList Fields(const TMetadataObject&) override { return {QStringLiteral("id")}; }

  private:
    bool connected_ = false;
};

// Writes the tree as text, one line per item with two spaces for each level, children directly
// below their parent. One string then shows the order and the nesting of the whole tree.
QString TreeText(const QTreeWidget& tree) {
    QString text;
    const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item,
                                                                      int depth) {
        text += QString(depth * 2, u' ') + item->text(0) + u'\n';
        for (int c = 0; c < item->childCount(); ++c)
            walk(item->child(c), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return text;
}

// The metadata tree groups its objects by database, schema and object type
// in the order GroupingType names; a name without such a part sits one
// level up.
TEST_F(QueryBuilderOffline, TheMetadataTreeGroupsAsTheOptionsSay) {
    TfmAQBuilder w(nullptr, 4, std::make_unique<TFixedMetadata>());
    w.show();
    // The provider is handed over without a connection, so being online here shows that the window
    // has connected it.
    ASSERT_TRUE(w.Online());
    // Under 6 the groups are database, schema and type, and under 8 the type comes first. The
    // object "loose" has neither database nor schema: under 6 its Tables group stands at the top
    // level, and under 8 it sits directly below Tables.
    const struct {
        int grouping;
        const char* tree;
    } cases[] = {
        {0, "db1.s1.orders\ndb1.s2.items\nloose\ndb1.s1.big_orders\ndb2.s1.refill\n"},
        {2,
         "Tables\n  db1.s1.orders\n  db1.s2.items\n  loose\nViews\n  db1.s1.big_orders\n"
         "Procedures\n  db2.s1.refill\n"},
        {6,
         "db1\n  s1\n    Tables\n      db1.s1.orders\n    Views\n      db1.s1.big_orders\n"
         "  s2\n    Tables\n      db1.s2.items\nTables\n  loose\n"
         "db2\n  s1\n    Procedures\n      db2.s1.refill\n"},
        {8,
         "Tables\n  db1\n    s1\n      db1.s1.orders\n    s2\n      db1.s2.items\n  loose\n"
         "Views\n  db1\n    s1\n      db1.s1.big_orders\nProcedures\n  db2\n    s1\n      "
         "db2.s1.refill\n"},
    };
    for (const auto& c : cases) {
        TQueryBuilderOptions o = w.BuilderOptions();
        o.MetadataTreePane.GroupingType = c.grouping;
        w.SetBuilderOptions(o);
        EXPECT_EQ(TreeText(*w.tvMetadata).toStdString(), c.tree) << c.grouping;
    }
    // An object inside the groups is added as before.
    const auto found = w.tvMetadata->findItems(QStringLiteral("db1.s2.items"),
                                               Qt::MatchExactly | Qt::MatchRecursive);
    // The tree is still grouped by the last case, so this object lies three levels deep and is
    // found by the recursive search only.
    ASSERT_EQ(found.size(), 1);
    w.tvMetadata->setCurrentItem(found.front());
    w.tvMetadata->setFocus();
    QTest::keyClick(w.tvMetadata, Qt::Key_Return);
    EXPECT_NE(w.fScene->Box(QStringLiteral("db1.s2.items")), nullptr);
}

// The metadata container's editor: objects and fields typed in offline
// become the tree's objects and the boxes' columns; Cancel keeps the
// container as it was.
TEST_F(QueryBuilderOffline, TheMetadataEditorAddsObjectsAndFieldsForOfflineWork) {
    TfmAQBuilder w(nullptr, 40, nullptr);
    testing::ActivateWindow(w);
    w.SetGeneratorOptions(Flat());
    // Replaces the text of the open item editor. The result of the wait is dropped because the
    // check behind it reports a missing editor, and that check must come before the cast.
    const auto typeInto = [](const QString& text) {
        // The item editor opens from the event loop, later on a loaded machine.
        (void)QTest::qWaitFor(
            [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 60000);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
        static_cast<QLineEdit*>(editor)->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    auto answered = AnswerNextModal([&](QWidget* dialog) {
        auto* d = qobject_cast<TMetadataEditorDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->btnAddObject, Qt::LeftButton);
        typeInto(QStringLiteral("people"));
        QTest::mouseClick(d->btnAddField, Qt::LeftButton);
        typeInto(QStringLiteral("id"));
        QTest::mouseClick(d->btnAddField, Qt::LeftButton);
        typeInto(QStringLiteral("full name"));
        QTest::mouseClick(d->btnAddObject, Qt::LeftButton);
        typeInto(QStringLiteral("gone"));
        // The object just typed is the current one, so Delete removes "gone" and leaves "people"
        // with its fields.
        QTest::mouseClick(d->btnDelete, Qt::LeftButton);
        testing::Screenshot(d, QStringLiteral("query-builder-metadata-editor"));
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    w.btnMetadata->click();
    ASSERT_TRUE(*answered);
    ASSERT_EQ(w.Metadata().Objects().size(), 1u);
    EXPECT_EQ(w.Metadata().Objects()[0].ListedName, "people");
    EXPECT_EQ(
        w.tvMetadata->findItems(QStringLiteral("people"), Qt::MatchExactly | Qt::MatchRecursive)
            .size(),
        1);
    w.AddObjectByName(QStringLiteral("people"));
    ASSERT_NE(w.fScene->Box(QStringLiteral("people")), nullptr);
    EXPECT_EQ(w.fScene->Box(QStringLiteral("people"))->Fields(), QStringList({"id", "full name"}));
    w.ToggleColumn(QStringLiteral("people"), QStringLiteral("full name"), true);
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT people.\"full name\" FROM people");

    answered = AnswerNextModal([](QWidget* dialog) {
        auto* d = qobject_cast<TMetadataEditorDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        // The deletion is made inside the dialog and then cancelled. The container still holds its
        // object afterwards, so the dialog's edits reach it on OK only.
        d->tvObjects->setCurrentItem(d->tvObjects->topLevelItem(0));
        QTest::mouseClick(d->btnDelete, Qt::LeftButton);
        QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
    });
    w.btnMetadata->click();
    ASSERT_TRUE(*answered);
    EXPECT_EQ(w.Metadata().Objects().size(), 1u);
}

TEST_F(QueryBuilderOffline, SplittersAreKeptAndTabWalksThePanes) {
    QList<int> sizes;
    {
        TfmAQBuilder w(nullptr, 4, nullptr);
        w.show();
        // The window must be laid out before the splitter is moved; sizes set earlier could be
        // changed again by the first layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.splQuery->setSizes({300, 200});
        // The splitter fits the wanted 300 and 200 to the height it has, so the sizes it really
        // took are kept for the comparison.
        sizes = w.splQuery->sizes();
        // Closing by Cancel must keep the splitter as well. The block then destroys this window
        // before the second one is made from the stored state.
        w.reject();
    }
    TfmAQBuilder w(nullptr, 4, nullptr);
    testing::ActivateWindow(w);
    EXPECT_EQ(w.splQuery->sizes(), sizes);

    w.tvMetadata->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.gvDiagram);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.tvColumns);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.editSQL->smEditor);
    // In the editor Tab moves on to the next widget and must not type a tab character, or keyboard
    // users could not leave it; the last check looks for such a character.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), w.editSQL->smEditor);
    EXPECT_FALSE(w.editSQL->smEditor->text().contains(u'\t'));
}

}  // namespace
}  // namespace kestrava::shell
