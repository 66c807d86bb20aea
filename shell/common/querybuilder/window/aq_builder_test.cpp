/*
 * Tests the query builder from single edits of a query part up to the whole window. The first
 * tests call the diagram functions directly and compare the generated text. The window tests build
 * a join of two small tables by simulated mouse and keyboard input on SQLite and PostgreSQL, then
 * check the text, the diagram and the rows; others check an ODBC source's metadata and windows
 * without a provider. A modal dialog blocks its caller, so its answer is set up before the call
 * that opens it. A recording prompter collects message boxes and supplies the answers to
 * confirmations.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <ostream>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include "reader/odbc/testing/odbc_test_env.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "shell/common/editors/sql_editor_frm.h"
#include "shell/common/grid/mem_table.h"
#include "shell/common/querybuilder/data_page.h"
#include "shell/common/querybuilder/options/aqb_options_frm.h"
#include "shell/common/querybuilder/options/options_store.h"
#include "shell/common/querybuilder/edit_sql_with_query_builder.h"
#include "shell/common/querybuilder/query_parser.h"
#include "shell/common/querybuilder/window/add_object_dialog.h"
#include "shell/common/querybuilder/window/aq_builder.h"
#include "shell/common/querybuilder/window/diagram_editing.h"
#include "shell/common/tools/dm_tools.h"
#include "testing/ui/modal_dialog.h"
#include "testing/ui/recording_prompter.h"
#include "testing/ui/screenshot.h"

namespace kestrava::shell {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::TestDatabase;

// Reports a failed parse with the parser's own text but still returns, because ASSERT cannot be
// used in a function that returns a value.
TQuery Parse(const QString& sql) {
    const TQueryParseResult r = ParseSelectQuery(sql);
    EXPECT_EQ(r.Status, TQueryParseResult::TStatus::Parsed) << r.ErrorText.toStdString();
    return r.Query;
}

// Turns off the line breaks of all three layouts and the wrapping, so that the text of a single
// SELECT can be compared as one line. The parts of a UNION still go on lines of their own.
TSQLGeneratorOptions Flat() {
    TSQLGeneratorOptions o;
    for (TStatementLayout* l : {&o.MainQuery, &o.Subqueries, &o.DerivedQueries}) {
        l->MainPartNewLine = false;
        l->KeywordsNewLine = false;
        l->SelectItemNewLine = false;
        l->FromJoinNewLine = false;
        l->WhereNewLine = 0;
        l->HavingNewLine = 0;
    }
    o.RightMargin = 0;
    return o;
}

// --- The diagram's edits of a part ---------------------------------------

TEST(QueryBuilderDiagram, EditsWriteTheExpectedText) {
    const TSyntaxProvider sqlite = SyntaxProviderOfDialect(40);
    // Puts a copy of the part into a new query, so looking at the text does not change the part
    // being edited.
    const auto text = [&](const TUnionPart& part) {
        TQuery q;
        q.Parts = {part};
        return GenerateSql(q, sqlite, Flat());
    };
    TUnionPart p;
    // A part with objects but no selected column is written with a star.
    AddDiagramObject(p, QStringLiteral("a"), sqlite, false);
    EXPECT_EQ(text(p), "SELECT * FROM a");
    AddDiagramObject(p, QStringLiteral("b"), sqlite, false);
    // The same object twice gets an alias.
    EXPECT_EQ(AddDiagramObject(p, QStringLiteral("a"), sqlite, false), "a1");
    SetColumnSelected(p, QStringLiteral("a"), QStringLiteral("x"), true, sqlite, false);
    // Only the name with a blank needs quotes here: x stays bare, my col is quoted.
    SetColumnSelected(p, QStringLiteral("b"), QStringLiteral("my col"), true, sqlite, false);
    EXPECT_EQ(text(p), "SELECT a.x, b.\"my col\" FROM a, b, a a1");
    // The first link turns the comma between a and b into a join. The ON condition keeps the order
    // of the arguments: b.id = a.id.
    LinkColumns(p, QStringLiteral("b"), QStringLiteral("id"), QStringLiteral("a"), QStringLiteral("id"), sqlite, false);
    LinkColumns(p, QStringLiteral("a1"), QStringLiteral("k"), QStringLiteral("b"), QStringLiteral("k"), sqlite, false);
    // A second link between the same pair joins the ON with AND.
    LinkColumns(p, QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("b"), QStringLiteral("n"), sqlite, false);
    EXPECT_EQ(text(p), "SELECT a.x, b.\"my col\" FROM a INNER JOIN b ON b.id = a.id AND a.n = b.n "
                       "INNER JOIN a a1 ON a1.k = b.k");
    // The links come back in the order of the text: 0 is b.id = a.id, 1 is a.n = b.n and 2 is a1.k
    // = b.k.
    std::vector<TDiagramLink> links = DiagramLinks(p);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1].LeftReference, "a");
    EXPECT_EQ(links[1].RightField, "n");
    EXPECT_EQ(links[2].JoinedReference, "a1");
    // Link 2 is the only condition on the join of a1, so just that join becomes LEFT OUTER.
    SetLinkType(p, links[2], TJoinType::Left);
    // Link 0 was read before the type change and must still find its condition. The join of b
    // survives because a.n = b.n is left.
    RemoveLink(p, links[0]);
    EXPECT_EQ(text(p), "SELECT a.x, b.\"my col\" FROM a INNER JOIN b ON a.n = b.n LEFT OUTER JOIN a a1 ON a1.k = b.k");
    // Removing b drops its column, its criteria and so the joins it held.
    RemoveDiagramObject(p, QStringLiteral("b"));
    // Both joins had conditions on b, so a and a1 fall back to a plain list separated by a comma.
    EXPECT_EQ(text(p), "SELECT a.x FROM a, a a1");
    SetColumnSelected(p, QStringLiteral("a"), QStringLiteral("x"), false, sqlite, false);
    // Taking away the last selected column brings the star back.
    EXPECT_EQ(text(p), "SELECT * FROM a, a a1");
    // A derived table starts with an empty inner query and gets a name at once, which is also the
    // return value.
    EXPECT_EQ(AddDerivedTable(p), "SubQuery");
    EXPECT_EQ(text(p), "SELECT * FROM a, a a1, (SELECT *) SubQuery");
}

TEST(QueryBuilderDiagram, LinksAndChecksAreReadFromParsedText) {
    const TQuery q = Parse("SELECT \"Cust\".name, o.total, count(*) FROM main.\"Cust\" JOIN orders o ON "
                           "o.cid = \"Cust\".id AND o.k > 1 LEFT JOIN x ON x.a = o.a");
    const TUnionPart& p = q.Parts.front();
    const std::vector<TDiagramLink> links = DiagramLinks(p);
    // There are three conditions but two links: o.k > 1 compares a column with a constant and
    // connects nothing.
    ASSERT_EQ(links.size(), 2u);
    // The sides stay as written, so o is on the left although it is the table being joined.
    EXPECT_EQ(links[0].LeftReference, "o");
    // The condition says only "Cust", but the link names the object as the FROM clause does, with
    // its schema.
    EXPECT_EQ(links[0].RightReference, "main.\"Cust\"");
    EXPECT_EQ(links[1].Type, TJoinType::Left);
    // Either spelling of the reference may find the column; the test does not settle on one.
    EXPECT_TRUE(IsColumnSelected(p, QStringLiteral("main.\"Cust\""), QStringLiteral("name")) ||
                IsColumnSelected(p, QStringLiteral("\"Cust\""), QStringLiteral("name")));
    EXPECT_TRUE(IsColumnSelected(p, QStringLiteral("o"), QStringLiteral("total")));
    EXPECT_FALSE(IsColumnSelected(p, QStringLiteral("o"), QStringLiteral("cid")));
    // The selected field comes first, then the fields of the join conditions. Field k, which is
    // compared with a constant only, is not in the list.
    EXPECT_EQ(ReferencedFields(p, QStringLiteral("o")), QStringList({"total", "cid", "a"}));
    // Covers three ways of quoting. A doubled closing sign stands for one such sign, so [c]].d]
    // gives c].d, and the dot inside the brackets does not split the name.
    EXPECT_EQ(SplitQualifiedName(QStringLiteral("\"a \"\"b\"\"\".[c]].d].`e`")),
              QStringList({"a \"b\"", "c].d", "e"}));
}

// --- The window on a connection --------------------------------------------

struct Backend {
    // Database picks the connection of the test, Dialect the number passed to the builder window;
    // the two must fit together.
    TestDatabase Database;
    int Dialect;
};

// PostgreSQL test programs share one database: each process has a schema
// of its own.
QString Schema(const Backend& b) {
    return b.Database == TestDatabase::PostgreSql
               ? QStringLiteral("kx_qb%1").arg(QCoreApplication::applicationPid())
               : QString();
}
// The object names as the builder writes them.
QString Qualified(const Backend& b, const char* table) {
    // On SQLite the schema is empty and the bare table name is used.
    const QString schema = Schema(b);
    return schema.isEmpty() ? QString::fromUtf8(table) : schema + u'.' + QString::fromUtf8(table);
}

// GoogleTest finds this function by the argument's type and uses it to print the parameter in its
// messages.
void PrintTo(const Backend& b, std::ostream* os) {
    *os << testing::TestDatabaseName(b.Database);
}

// Shows `w` as the active window, so focus changes reach it.
void Activate(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

class QueryBuilderWindow : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        const auto c = testing::TestDatabaseSource(GetParam().Database);
        if (!c) {
            // With the variable set, a missing database fails the case where it would otherwise be
            // skipped.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) FAIL() << testing::kNoTestDatabase;
            GTEST_SKIP() << testing::kNoTestDatabase;
        }
        connection_ = *c;
        const QString schema = Schema(GetParam());
        const QString s = schema.isEmpty() ? QString() : schema + u'.';
        QStringList fixture;
        // With a schema, one cascading drop clears everything an earlier run left there. Without
        // one, the two tables are dropped by name.
        if (!schema.isEmpty()) {
            fixture << "DROP SCHEMA IF EXISTS " + schema + " CASCADE" << "CREATE SCHEMA " + schema;
        }
        else fixture << "DROP TABLE IF EXISTS orders" << "DROP TABLE IF EXISTS customers";
        // Customer 1 has the orders of 250 and 7, customer 2 the one of 40, so the join gives
        // three rows: Ada twice and Bob once.
        fixture << "CREATE TABLE " + s + "customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"
                << "CREATE TABLE " + s + "orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total INTEGER)"
                << "INSERT INTO " + s + "customers VALUES (1, 'Ada'), (2, 'Bob')"
                << "INSERT INTO " + s + "orders VALUES (10, 1, 250), (11, 2, 40), (12, 1, 7)";
        testing::ExecOn(connection_, fixture);
        customers_ = Qualified(GetParam(), "customers");
        orders_ = Qualified(GetParam(), "orders");
        // The helpers below take const char*, which a QByteArray converts to by itself.
        customersRef_ = customers_.toUtf8();
        ordersRef_ = orders_.toUtf8();
    }

    void TearDown() override {
        const QString schema = Schema(GetParam());
        // After a skipped SetUp the connection is still empty, and there is no server to drop the
        // schema on.
        if (!schema.isEmpty() && !connection_.Server.isEmpty()) {
            testing::ExecOn(connection_, {"DROP SCHEMA IF EXISTS " + schema + " CASCADE"});
        }
    }

    std::unique_ptr<TfmAQBuilder> Window() {
        auto provider = CreateQueryMetadataProvider(connection_, TMetadataProviderKind::mpPlatformDb);
        // The provider is connected before the window takes it over, so the window starts online.
        provider->Connect();
        auto w = std::make_unique<TfmAQBuilder>(nullptr, GetParam().Dialect, std::move(provider));
        w->resize(1000, 700);
        // The schema names of the test differ in length; word wrap would
        // break the lines at different places.
        TSQLGeneratorOptions unwrapped;
        unwrapped.RightMargin = 0;
        w->SetGeneratorOptions(unwrapped);
        Activate(*w);
        return w;
    }

    static QPoint At(TfmAQBuilder& w, TDiagramBox* box, int row, bool check) {
        // The rectangles are in the box's own coordinates. They go to the scene first and from
        // there to the viewport, which is why the mouse events are sent to the viewport and not to
        // the view.
        const QRectF r = check ? box->CheckRect(row) : box->RowRect(row);
        return w.gvDiagram->mapFromScene(box->mapToScene(r.center()));
    }
    // A missing box is reported here, but null is still returned, so callers check the result
    // before using it.
    static TDiagramBox* Box(TfmAQBuilder& w, const char* reference) {
        TDiagramBox* box = w.fScene->Box(QString::fromUtf8(reference));
        EXPECT_NE(box, nullptr) << reference;
        return box;
    }
    static void ClickCheck(TfmAQBuilder& w, const char* reference, const char* field) {
        TDiagramBox* box = Box(w, reference);
        ASSERT_NE(box, nullptr);
        const int row = int(box->Fields().indexOf(QString::fromUtf8(field)));
        // indexOf gives -1 for a field the box does not show; no click is made then.
        ASSERT_GE(row, 0) << field;
        QTest::mouseClick(w.gvDiagram->viewport(), Qt::LeftButton, {}, At(w, box, row, true));
        // Lets events posted by the click run before the next step looks at the window.
        QCoreApplication::processEvents();
    }
    // Links two fields by a drag. The direction matters: the field where the drag begins becomes
    // the left side of the ON condition.
    static void Drag(TfmAQBuilder& w, const char* fromRef, const char* fromField, const char* toRef,
                     const char* toField) {
        TDiagramBox* from = Box(w, fromRef);
        TDiagramBox* to = Box(w, toRef);
        ASSERT_TRUE(from && to);
        // The press lands on the field's row, not on its check mark, which would select the
        // column.
        const QPoint a = At(w, from, int(from->Fields().indexOf(QString::fromUtf8(fromField))), false);
        const QPoint b = At(w, to, int(to->Fields().indexOf(QString::fromUtf8(toField))), false);
        QWidget* vp = w.gvDiagram->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, a);
        // The pointer moves in stages: a few pixels off the press point, then halfway, then onto
        // the target.
        QTest::mouseMove(vp, a + QPoint(12, 3));
        QTest::mouseMove(vp, (a + b) / 2);
        QTest::mouseMove(vp, b);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
        QCoreApplication::processEvents();
    }
    // Builds the join of the two tables by clicks and drags: customers
    // through "Add Object" (typed search), orders from the metadata tree.
    void BuildJoin(TfmAQBuilder& w) {
        const Backend& b = GetParam();
        // Set up before the click below, because that click returns only after the dialog has
        // closed.
        const auto answered = AnswerNextModal([&](QWidget* dialog) {
            auto* d = qobject_cast<TAddObjectDialog*>(dialog);
            ASSERT_NE(d, nullptr);
            // Typed in capitals: the search ignores letter case.
            QTest::keyClicks(d->edSearch, Qualified(b, "cust").toUpper());
            // The search text is CUST, after the schema name where there is one. It fits the
            // caption of customers but not that of orders, so one object is selected without
            // touching the list.
            ASSERT_EQ(d->Chosen().size(), 1u);
            EXPECT_EQ(MetadataObjectCaption(d->Chosen().front()), customers_);
            if (b.Database == TestDatabase::SQLite) testing::Screenshot(d, QStringLiteral("query-builder-add-object"));
            EXPECT_EQ(d->Chosen().size(), 1u);
            // Enter in the search box presses the default button, which closes the dialog with the
            // selected object.
            QTest::keyClick(d->edSearch, Qt::Key_Return);
        });
        QTest::mouseClick(w.btnAddObject, Qt::LeftButton);
        // Shows that the dialog really came up; otherwise the checks inside the answer would be
        // passed over unnoticed.
        EXPECT_TRUE(*answered);
        // The search is recursive because the objects may lie below other nodes of the tree. The
        // match is exact, so the name has to include the schema.
        const auto found = w.tvMetadata->findItems(orders_, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        w.tvMetadata->setFocus();
        w.tvMetadata->setCurrentItem(found.front());
        QTest::keyClick(w.tvMetadata, Qt::Key_Return);
        // The order of the clicks sets the order of the select list: name before total.
        ClickCheck(w, customersRef_, "name");
        ClickCheck(w, ordersRef_, "total");
        // Dragging from orders to customers gives the condition orders.customer_id = customers.id.
        Drag(w, ordersRef_, "customer_id", customersRef_, "id");
    }

    TdmTools tools_;
    RecordingPrompter prompter_;
    TReaderConnection connection_;
    QString customers_, orders_;
    QByteArray customersRef_, ordersRef_;
};

TEST_P(QueryBuilderWindow, AJoinBuiltByMouseGivesTheTextOfEachLayoutAndReadsBack) {
    const Backend& b = GetParam();
    auto w = Window();
    ASSERT_TRUE(w->Online());
    BuildJoin(*w);
    const QString c = customers_;
    const QString o = orders_;
    // %1 stands for customers and %2 for orders. Customers was added first, so it follows FROM and
    // orders is the joined table.
    EXPECT_EQ(w->EditorText().toStdString(),
              QStringLiteral("SELECT\n  %1.name,\n  %2.total\nFROM\n  %1\n  INNER JOIN %2 ON %2.customer_id = %1.id")
                  .arg(c, o)
                  .toStdString());
    ASSERT_EQ(w->fScene->Links().size(), 1u);
    testing::Screenshot(w.get(), QStringLiteral("query-builder-join-%1").arg(QString::fromStdString(
                                                                            testing::TestDatabaseName(b.Database))));

    // One layout to try: `change` works on fresh options, so the cases do not build on each other.
    // `name` appears in the message when a case fails.
    struct Layout {
        const char* name;
        std::function<void(TSQLGeneratorOptions&)> change;
        QString expected;
    };
    // In the case with indents, the global indent of 2 moves every line and the part indent of 4
    // is added for the items: SELECT starts after 2 blanks, its columns after 6.
    const std::vector<Layout> layouts = {
        {"flat", [](TSQLGeneratorOptions& x) { x = Flat(); },
         QStringLiteral("SELECT %1.name, %2.total FROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")},
        {"indents", [](TSQLGeneratorOptions& x) { x.MainQuery.PartIndent = 4; x.MainQuery.GlobalIndent = 2; },
         QStringLiteral("  SELECT\n      %1.name,\n      %2.total\n  FROM\n      %1\n      INNER JOIN %2 ON "
                        "%2.customer_id = %1.id")},
        {"no new lines after keywords",
         [](TSQLGeneratorOptions& x) { x.MainQuery.KeywordsNewLine = false; x.MainQuery.FromJoinNewLine = false; },
         QStringLiteral("SELECT %1.name,\n  %2.total\nFROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")},
        {"items on one line", [](TSQLGeneratorOptions& x) { x.MainQuery.SelectItemNewLine = false; },
         QStringLiteral("SELECT\n  %1.name, %2.total\nFROM\n  %1\n  INNER JOIN %2 ON %2.customer_id = %1.id")},
    };
    // The query as built by mouse. Each layout's text is parsed and compared with it, so a layout
    // may change the look of the text but not its meaning.
    const TQuery built = w->Query();
    for (const Layout& l : layouts) {
        TSQLGeneratorOptions options;
        // Wrapping is switched off before the change is applied; the flat case replaces the
        // options as a whole but sets the margin to 0 itself.
        options.RightMargin = 0;
        l.change(options);
        w->SetGeneratorOptions(options);
        EXPECT_EQ(w->EditorText().toStdString(), l.expected.arg(c, o).toStdString()) << l.name;
        // The text parses back into the same query and diagram.
        w->SetSQL(w->EditorText());
        EXPECT_EQ(w->Query(), built) << l.name;
        ASSERT_EQ(w->fScene->Links().size(), 1u) << l.name;
        // The left side is still orders after the text has been read back, as it was dragged.
        EXPECT_EQ(w->fScene->Links().front()->Link().LeftReference, o);
        TDiagramBox* customers = Box(*w, customersRef_);
        ASSERT_NE(customers, nullptr);
        EXPECT_TRUE(customers->IsChecked(int(customers->Fields().indexOf("name"))));
        // The id is used in the join only, and a join condition does not tick a column.
        EXPECT_FALSE(customers->IsChecked(int(customers->Fields().indexOf("id"))));
    }
}

TEST_P(QueryBuilderWindow, EditSqlWithQueryBuilderReturnsTheTextOnOKAndTheOldSqlOnCancel) {
    // This runs while the call further down is blocked in the window, so a failed ASSERT here
    // leaves the answer and not the test.
    auto answered = AnswerNextModal([&](QWidget* dialog) {
        auto* w = qobject_cast<TfmAQBuilder*>(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "SQL Query Builder");
        BuildJoin(*w);
        // The layout is set in the open window, and the text returned on OK follows it.
        w->SetGeneratorOptions(Flat());
        // The Data page runs the text and shows the rows.
        QSignalSpy finished(w->tsData, &TQueryDataPage::Finished);
        w->pcMain->setCurrentWidget(w->tsData);
        EXPECT_TRUE(w->IsRun());
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_TRUE(finished.first().first().toBool()) << w->tsData->StatusText().toStdString();
        TMemTable& rows = w->tsData->Table();
        ASSERT_EQ(rows.RecordCount(), 3);
        QStringList seen;
        for (int r = 0; r < 3; ++r) seen << rows.Value(r, 0).toString() + u'=' + rows.Value(r, 1).toString();
        // The query has no ORDER BY, so the rows may come in any order. They are sorted as text,
        // which puts Ada=250 before Ada=7.
        seen.sort();
        EXPECT_EQ(seen, QStringList({"Ada=250", "Ada=7", "Bob=40"}));
        testing::Screenshot(w, QStringLiteral("query-builder-data-%1")
                                   .arg(QString::fromStdString(testing::TestDatabaseName(GetParam().Database))));
        w->pcMain->setCurrentWidget(w->tsQuery);
        QTest::mouseClick(w->OKBtn, Qt::LeftButton);
    });
    // Called without a text to start from, so everything in the result comes from the window.
    EXPECT_EQ(EditSqlWithQueryBuilder(connection_, QString()).toStdString(),
              QStringLiteral("SELECT %1.name, %2.total FROM %1 INNER JOIN %2 ON %2.customer_id = %1.id")
                  .arg(customers_, orders_)
                  .toStdString());
    EXPECT_TRUE(*answered);

    const QString old = QStringLiteral("SELECT name FROM %1").arg(customers_);
    answered = AnswerNextModal([&](QWidget* dialog) {
        auto* w = qobject_cast<TfmAQBuilder*>(dialog);
        ASSERT_NE(w, nullptr);
        // The handed-in text is in the diagram, with the table's columns.
        TDiagramBox* box = w->fScene->Box(customers_);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Fields(), QStringList({"id", "name"}));
        // Row 1 is name, the column selected by the text that was passed in.
        EXPECT_TRUE(box->IsChecked(1));
        // This change must be lost: Escape closes the window and the caller gets its old text
        // back, not the editor's.
        w->editSQL->smEditor->setText(QStringLiteral("SELECT 1"));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(EditSqlWithQueryBuilder(connection_, old), old);
    EXPECT_TRUE(*answered);
}

TEST_P(QueryBuilderWindow, AConnectionThatFailsRaisesBeforeTheWindowShows) {
    TReaderConnection bad = connection_;
    // PostgreSQL is refused by a wrong password. The other backend, SQLite, gets a path in a
    // folder that does not exist, where it cannot create a new file.
    if (GetParam().Database == TestDatabase::PostgreSql) bad.Password += QStringLiteral("-wrong");
    else bad.DataBase += QStringLiteral(".missing/none.db");
    // Should a window open after all, it is closed so the test ends.
    QTimer::singleShot(5000, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    bool shown = false;
    // The timer fires as soon as an event loop turns: inside the window if one opens, which sets
    // the flag, or else in processEvents below.
    QTimer::singleShot(0, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    EXPECT_ANY_THROW(EditSqlWithQueryBuilder(bad, QStringLiteral("SELECT 1")));
    // Also uses up the timer while `shown` still exists, since its function refers to that local
    // variable.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_P(QueryBuilderWindow, OfflineWorkKeepsEveryFieldListAfterTheProviderIsGone) {
    auto w = Window();
    // The button is a toggle that starts checked while connected, so this click goes offline.
    w->btnConnect->click();
    EXPECT_FALSE(w->btnConnect->isChecked());
    EXPECT_FALSE(w->Online());
    EXPECT_EQ(prompter_.Texts(PromptKind::Information),
              QStringList({"Offline Mode On (Now QueryBuilder works without Database connection)"}));
    // Offline, the diagram still knows the columns of both tables.
    w->AddObjectByName(orders_);
    // Neither table was on the diagram before the connection was dropped, so the columns must have
    // been loaded when going offline.
    EXPECT_EQ(w->fScene->Box(orders_)->Fields(), QStringList({"id", "customer_id", "total"}));
    // With the option on, a name the metadata lacks is a parse error.
    TQueryBuilderOptions strict = w->BuilderOptions();
    strict.Behavior.ParsingErrorOnUnknownObjects = true;
    w->SetBuilderOptions(strict);
    w->SetSQL(QStringLiteral("SELECT * FROM ") + orders_ + QStringLiteral(" JOIN nowhere ON 1 = 1"));
    EXPECT_EQ(prompter_.Texts(PromptKind::Error), QStringList({"Unknown object: nowhere"}));
    // Text with an unknown object is refused, and no box is made for that name.
    EXPECT_EQ(w->fScene->Box(QStringLiteral("nowhere")), nullptr);
    // Back online and offline again: no second loading, no second message.
    w->btnConnect->click();
    EXPECT_TRUE(w->Online());
    w->btnConnect->click();
    // The count is still 1: the message belongs to the first change to offline work, not to each
    // one.
    EXPECT_EQ(prompter_.Texts(PromptKind::Information).size(), 1);
}

// Deletes in two steps: the link alone, which leaves both tables in the query, and then a table
// with what belongs to it.
TEST_P(QueryBuilderWindow, DeleteRemovesTheSelectedLinkThenTheObject) {
    const Backend& b = GetParam();
    auto w = Window();
    BuildJoin(*w);
    const QString customers = customers_;
    // Each link style draws the join; screenshots of the other two.
    for (TLinkPainter p : {TLinkPainter::lpSimple, TLinkPainter::lpEnterpriseManager}) {
        // A new style redraws the join but must not lose it, hence the checks for one link and a
        // path that is not empty.
        w->SetLinkPainter(p);
        ASSERT_EQ(w->fScene->Links().size(), 1u);
        EXPECT_FALSE(w->fScene->Links().front()->path().isEmpty());
        if (b.Database == TestDatabase::SQLite) {
            testing::Screenshot(w->gvDiagram, QStringLiteral("query-builder-links-%1").arg(int(p)));
        }
    }
    // The Delete key works on the diagram's selection, so the diagram needs the focus and the link
    // has to be selected.
    w->gvDiagram->setFocus();
    w->fScene->Links().front()->setSelected(true);
    QTest::keyClick(w->gvDiagram, Qt::Key_Delete);
    EXPECT_TRUE(w->fScene->Links().empty());
    EXPECT_FALSE(w->EditorText().contains("JOIN"));
    // Leaves the box of customers as the only selected item for the second Delete.
    w->fScene->clearSelection();
    w->fScene->Box(customers)->setSelected(true);
    QTest::keyClick(w->gvDiagram, Qt::Key_Delete);
    EXPECT_EQ(w->fScene->Box(customers), nullptr);
    // The name column goes together with its table; total stays because it belongs to orders.
    EXPECT_EQ(w->EditorText().toStdString(),
              QStringLiteral("SELECT\n  %1.total\nFROM\n  %1").arg(orders_).toStdString());
}

// Pairs each database with its dialect number. The function at the end makes the database name
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, QueryBuilderWindow,
                         ::testing::Values(Backend{TestDatabase::SQLite, 40}, Backend{TestDatabase::PostgreSql, 30}),
                         [](const auto& info) { return testing::TestDatabaseName(info.param.Database); });

// An ODBC data source goes through the SQL access: tables listed by the
// metadata module, columns from a result without rows.
TEST(QueryBuilderMetadata, AnOdbcSourceListsItsTablesAndTheirColumns) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(source);
    testing::ExecODBC(source, {"DROP TABLE IF EXISTS qb_items", "CREATE TABLE qb_items (id INTEGER, label TEXT)"});
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsODBC;
    c.Server = source.dsn;
    // The kind of provider is asked for and not written down here, so the choice for an ODBC
    // connection is tested along with the listing.
    const TQueryBuilderProviderChoice choice = QueryBuilderProviderFor(c.ConnectionType, QString());
    auto provider = CreateQueryMetadataProvider(c, choice.Metadata);
    provider->Connect();
    TMetadataContainer metadata;
    metadata.Refresh(*provider);
    // The table was created as qb_items; finding it in capitals shows that the search ignores
    // letter case.
    const TMetadataObject* items = metadata.Find(QStringLiteral("QB_ITEMS"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->Kind, TMetadataObject::TKind::Table);
    // This call has to come while the source is connected: it reads the columns that the same call
    // after Disconnect must still return.
    EXPECT_EQ(metadata.Fields(*items, provider.get()), QStringList({"id", "label"}));
    provider->Disconnect();
    EXPECT_FALSE(provider->Connected());
    // Read before: kept without the connection.
    EXPECT_EQ(metadata.Fields(*items, provider.get()), QStringList({"id", "label"}));
}

// --- Without a connection ----------------------------------------------------

class QueryBuilderOffline : public ::testing::Test {
  protected:
    // These tests need no database, so there is nothing to set up or to skip.
    TdmTools tools_;
    RecordingPrompter prompter_;
};

TEST_F(QueryBuilderOffline, TextThatIsNotASelectSleepsAndAParseErrorPutsTheCaretThere) {
    // Null in place of a provider: the window works from the text alone.
    TfmAQBuilder w(nullptr, 4, nullptr);
    Activate(w);
    w.SetSQL(QStringLiteral("UPDATE t SET a = 1"));
    EXPECT_TRUE(w.SleepMode());
    // The text is handed back unchanged although the builder cannot show it as a diagram.
    EXPECT_EQ(w.SQL(), "UPDATE t SET a = 1");
    EXPECT_FALSE(w.gvDiagram->isEnabled());
    // A diagram edit asks first; No keeps the loaded text.
    prompter_.confirmAnswers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
    w.AddObjectByName(QStringLiteral("t"));
    EXPECT_EQ(w.EditorText().toStdString(), "UPDATE t SET a = 1");
    // The prepared answers are used in turn: the first edit got No and changed nothing, this one
    // gets Yes and starts a new query with t.
    w.AddObjectByName(QStringLiteral("t"));
    EXPECT_EQ(prompter_.Texts(PromptKind::Confirm),
              QStringList(2, QStringLiteral("Replace Loaded SQL by the new SELECT query?")));
    EXPECT_FALSE(w.SleepMode());
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT\n  *\nFROM\n  t");

    // Typing and leaving the editor parses; a fault shows the parser's text.
    w.editSQL->smEditor->setFocus();
    w.editSQL->smEditor->setText(QStringLiteral("SELECT a\nFROM t WHERE"));
    w.btnAddObject->setFocus();
    ASSERT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).front(),
              ParseSelectQuery(QStringLiteral("SELECT a\nFROM t WHERE")).ErrorText);
    int line = 0;
    int index = 0;
    w.editSQL->smEditor->getCursorPosition(&line, &index);
    // Lines and columns count from 0. FROM t WHERE has 12 characters, so the caret stands right
    // after WHERE, where the condition is missing.
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 12);
}

TEST_F(QueryBuilderOffline, WithoutAProviderTheConnectToggleSaysSoAndExcelQuotesAll) {
    TfmAQBuilder w(nullptr, 0, nullptr);
    w.show();
    EXPECT_FALSE(w.Online());
    w.btnConnect->click();
    // The toggle goes back by itself, since there is no provider to connect.
    EXPECT_FALSE(w.btnConnect->isChecked());
    EXPECT_EQ(prompter_.Texts(PromptKind::Information),
              QStringList({"You have no Database Connection (Metadata was loaded from XML file)"}));
    w.SetQuoteAllIdentifiers(true);
    // Flat returns new options, so the quoting flag is set on them as well as on the window.
    w.SetGeneratorOptions([] {
        TSQLGeneratorOptions o = Flat();
        o.QuoteAllIdentifiers = true;
        return o;
    }());
    // The name is passed with its quotes on. The expected text has one pair around it, so quoting
    // everything does not quote it a second time.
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
    // This dialect has no version box to show, so the whole panel is hidden.
    EXPECT_FALSE(w.pnlVersion->isVisible());
    // The row limit is read from TOP here and written again as LIMIT 3 once MySQL is chosen below:
    // the window keeps the query's meaning and writes it in the new dialect.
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
    w.btnCopyUnionSubquery->click();
    // Parts count from 0, and a copied or added part becomes the active one.
    EXPECT_EQ(w.ActiveUnionPart(), 1);
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a");
    w.btnAddUnionSubquery->click();
    EXPECT_EQ(w.ActiveUnionPart(), 2);
    // The empty part stays out of the text until it has an object.
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a");
    // The object goes to the active part, the third, which thereby appears in the text.
    w.AddObjectByName(QStringLiteral("b"));
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a\nUNION\nSELECT a.x FROM a\nUNION\nSELECT * FROM b");
    EXPECT_EQ(w.tbUnions->count(), 3);
    w.SetActiveUnionPart(0);
    // The diagram shows the boxes of the active part only, so b, which belongs to the third part,
    // is gone.
    EXPECT_NE(w.fScene->Box(QStringLiteral("a")), nullptr);
    EXPECT_EQ(w.fScene->Box(QStringLiteral("b")), nullptr);
    w.btnAddDerivedTable->click();
    // Only the first part, active again, gets the derived table; the copy made from it earlier is
    // independent and stays as it was.
    EXPECT_EQ(w.EditorText().toStdString(), "SELECT a.x FROM a, (SELECT *) SubQuery\nUNION\nSELECT a.x FROM a\nUNION\nSELECT * FROM b");
}

TEST_F(QueryBuilderOffline, TheStoredOptionsShapeANewWindowAndPropertiesKeepThemOnOK) {
    QTemporaryDir host;
    // Points the options store at a temporary folder for this test.
    SetQueryBuilderOptionsHostFolder(host.path());
    TQueryBuilderStoredOptions stored;
    stored.WordWrap = false;
    stored.Builder.Common.ShowTreePane = true;
    stored.Builder.Common.LinkPainter = 2;
    stored.Builder.TreePane.UnionsCaption = QStringLiteral("Parts");
    stored.MainQuery.SelectItemNewLine = false;
    // Saved before the window is made, because the window takes up the stored options when it is
    // constructed.
    ASSERT_TRUE(SaveQueryBuilderOptions(stored).Saved);

    TfmAQBuilder w(nullptr, 40, nullptr);
    w.show();
    // Word wrap turned off in the stored options arrives in the generator as a right margin of 0.
    EXPECT_EQ(w.GeneratorOptions().RightMargin, 0);
    // The stored style is a plain number; 2 stands for this painter.
    EXPECT_EQ(w.LinkPainter(), TLinkPainter::lpEnterpriseManager);
    EXPECT_TRUE(w.tvQuery->isVisible());
    EXPECT_TRUE(w.btnShowTreePane->isChecked());
    w.SetSQL(QStringLiteral("SELECT a, b FROM t"));
    // The items share a line because of the stored layout, while the other line breaks keep their
    // defaults.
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
    // Going through the dialog and back must lose nothing, neither the layout nor the builder's
    // own options.
    EXPECT_EQ(w.GeneratorOptions(), before);
    EXPECT_EQ(w.BuilderOptions(), stored.Builder);
    // The folder setting outlives this test but the temporary folder does not, so it is reset for
    // the tests that follow.
    SetQueryBuilderOptionsHostFolder(QString());
}

TEST_F(QueryBuilderOffline, SplittersAreKeptAndTabWalksThePanes) {
    QList<int> sizes;
    {
        // The inner block destroys the first window before the second one is made, so the sizes
        // can only reach the second through what was stored.
        TfmAQBuilder w(nullptr, 4, nullptr);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.splQuery->setSizes({300, 200});
        // Read back because a splitter scales the requested sizes to the space it has; 300 and 200
        // may not be what it ends up with.
        sizes = w.splQuery->sizes();
        w.reject();
    }
    TfmAQBuilder w(nullptr, 4, nullptr);
    // The Tab checks below need an active window, or the focus would not move.
    Activate(w);
    EXPECT_EQ(w.splQuery->sizes(), sizes);

    w.tvMetadata->setFocus();
    // Each key goes to the widget that has the focus at that moment, so every step starts where
    // the last one ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.gvDiagram);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.editSQL->smEditor);
    // Tab in the editor moves on to the next widget and must not type a tab character, which the
    // last check confirms.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), w.editSQL->smEditor);
    EXPECT_FALSE(w.editSQL->smEditor->text().contains(u'\t'));
}

}  // namespace
}  // namespace kestrava::shell
