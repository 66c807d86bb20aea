/*
 * Drives the writer connection dialog through its widgets and compares the TWriterConnection
 * records that go in with those that come out. A typical test clicks a kind button, types into the
 * controls, then reads Connection() or presses OK, while a RecordingPrompter collects messages and
 * hands out prepared file choices. The parameterised suites run their bodies on SQLite and again
 * on PostgreSQL, and several later tests aim the lists at a server that stays silent. Listings
 * finish on their own schedule, so those tests wait for Running() to turn false before they judge
 * a box or its label. Modal browsers need their answering handler armed before the button that
 * opens them is triggered.
 */
#include "editor/connections/writer_prop_frm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "core/connection/settings_line.h"
#include "core/tools/paths.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/masked_value_delegate.h"
#include "editor/connections/table_browser.h"
#include "engine/metadata/timp_dm.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "platform/net/testing/silent_server.h"
#include "testing/db/private_database.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/workbench/sql_frm.h"

namespace kestrava::editor {
namespace {

using DT = TDataTargetType;
using net::testing::SilentServer;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// Selects a kind as a user does, by clicking the button whose object name is `name`. The ASSERTs
// return from this helper alone, so a caller carries on after a failure here.
void ChooseKind(TWriterPropPanel& panel, const char* name) {
    auto* button = panel.gbKinds->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    // The kind buttons are clicked on page 0, whatever page the previous step left open. Callers
    // that need another page have to select it again afterwards.
    panel.PC->setCurrentIndex(0);
    // Eight pixels from the left edge at mid-height hits the indicator or the start of the label.
    // A radio button stretched wider than its text can ignore a click in the blank space at its
    // centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    ASSERT_TRUE(button->isChecked()) << name;
}

// Replaces the content of a line edit, an editable combo box or a spin box with key events, so the
// signals of real typing are sent too. An empty `text` just clears the control. A combo box must
// be editable, because lineEdit() is null otherwise.
void Type(QWidget* edit, const QString& text) {
    // From here on the combo's inner line edit stands in for it, so the next branch clears that as
    // well.
    if (auto* combo = qobject_cast<QComboBox*>(edit))
        edit = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->clear();
    // The line edit inside a spin box is not publicly accessible, so the old digits are selected
    // and deleted. Without this, typing a port would add to the number already there.
    if (auto* spin = qobject_cast<QSpinBox*>(edit)) {
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
    }
    QTest::keyClicks(edit, text);
}

// A record whose every field survives its control for `kind`.
TWriterConnection FilledTarget(DT kind) {
    TWriterConnection c;
    c.ConnectionType = kind;
    c.Description = "Weekly orders";
    c.ConnectionID = 11;
    c.ServerName = "db.example";
    c.Database = "sales";
    c.UserName = "loader";
    c.Password = "secret";
    c.TargetTable = "orders";
    c.BatchSize = 250;
    c.TargetDirectory = "/data/out";
    // Differs from Database above, so the round trip can tell which of the two a kind's Database
    // was read back from.
    c.TargetFile = "/data/out/orders.dat";
    c.CreateHeader = true;
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    c.Delimited = true;
    // The delimiter is stored as the word shown in the combo box, not as a tab character.
    c.Delimiter = "TAB";
    c.Quote = "\"";
    c.Overwrite = false;
    c.SQL_SEPARATOR = "GO";
    c.SqlInsert = "kept";
    // The parameter grid's rows, a name with a blank among them.
    c.BDEParameters = "PATH=/data/bde,\"USER NAME=loader\"";
    c.Header = "kept";
    c.ExcelVersion = TExcelVersion::Excel2007;
    c.AccessVersion = TAccessVersion::Access2007;
    c.Port = 5433;
    // KeepNulls is not set here and is expected to read back false, so a check box wired to the
    // wrong neighbour shows up against the two true values.
    c.KeepIdentity = true;
    c.CheckConstraints = true;
    c.ClearArea = 1;
    c.InsertFrom = 2;
    c.Area = "A1:D4";
    c.TopCell = "B2";
    c.XMLTableTag = "orders";
    c.XMLRecordTag = "order";
    c.SSLKey = "key.pem";
    c.Environment = "Twilio";
    c.Client_id = "id";
    c.Client_Secret = "shh";
    c.Security_Token = "token";
    c.QueueName = "queue";
    c.UseUserDefinedSQL = true;
    // The round trip does not compare this field with the input, because a kind can force its own
    // value, as Excel does with ttADD.
    c.TransformationType = TTransformationType::ttUPDATE;
    return c;
}

// Each field the layout reads from a control of its own comes back as set;
// reading twice gives the same record.
TEST(WriterPropFrm, EveryKindRoundTripsThroughTheDialog) {
    // Declared before the dialog and so destroyed after it, which keeps the recorder in place for
    // as long as the dialog can raise a message.
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    // One dialog serves all the kinds in turn, so a value left over from the previous kind would
    // surface as a mismatch.
    for (const TTargetKindButton& b : TargetKindButtons()) {
        // An entry without a kind gives nothing to build a record from, and *b.kind below needs a
        // value.
        if (!b.kind)
            continue;
        SCOPED_TRACE(b.name);
        const TWriterConnection in = FilledTarget(*b.kind);
        dialog.SetConnection(in);
        const TWriterConnection out = dialog.Connection();
        EXPECT_EQ(out.ConnectionType, *b.kind);
        EXPECT_EQ(out.Description, in.Description);
        EXPECT_EQ(out.ConnectionID, in.ConnectionID);
        EXPECT_EQ(out.UserName, in.UserName);
        EXPECT_EQ(out.Password, in.Password);
        EXPECT_EQ(out.TargetTable, in.TargetTable);
        EXPECT_EQ(out.TargetFile, in.TargetFile);
        EXPECT_EQ(out.TargetDirectory, in.TargetDirectory);
        EXPECT_EQ(out.SQL_SEPARATOR, in.SQL_SEPARATOR);
        EXPECT_EQ(out.FileEncoding, in.FileEncoding);
        EXPECT_EQ(out.Delimiter, in.Delimiter);
        EXPECT_EQ(out.Port, in.Port);
        EXPECT_EQ(out.ExcelVersion, in.ExcelVersion);
        EXPECT_EQ(out.AccessVersion, in.AccessVersion);
        EXPECT_EQ(out.XMLTableTag, in.XMLTableTag);
        EXPECT_EQ(out.KeepIdentity, true);
        EXPECT_EQ(out.KeepNulls, false);
        EXPECT_EQ(out.CheckConstraints, true);
        EXPECT_EQ(out.Overwrite, false);
        EXPECT_EQ(out.UseUserDefinedSQL, true);
        EXPECT_EQ(out.SqlInsert, "kept");
        EXPECT_EQ(out.BDEParameters, in.BDEParameters);
        EXPECT_EQ(out.Header, "kept");
        EXPECT_EQ(out.Client_id, in.Client_id);
        EXPECT_EQ(out.Security_Token, in.Security_Token);
        EXPECT_EQ(out.Environment, in.Environment);
        EXPECT_EQ(out.ServerName, in.ServerName);
        // A kind whose layout takes the database from the file box reads back /data/out/orders.dat
        // here, the others "sales".
        EXPECT_EQ(out.Database,
                  WriterPropLayout(*b.kind, TTargetTableType::ttTable).DatabaseFromFile
                      ? in.TargetFile
                      : in.Database);
        // The first pass may have changed fields, such as Database above. From then on writing and
        // reading must be stable, so the whole record is compared instead of single fields.
        dialog.SetConnection(out);
        EXPECT_EQ(dialog.Connection(), out);
    }
}

// A file database known by its Database alone (no TargetFile) shows in the
// file box and comes back on OK; a record with both keeps its own file.
TEST(WriterPropFrm, FileDatabaseNamedOnlyByDatabaseSurvivesTheDialog) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;
    struct Case {
        TDataTargetType kind;
        QString targetFile;
        QString shown;  // file box, and Database read back
    };
    // The first three rows have no file, so Database fills the file box. In the last row both are
    // set: /data/other.db wins and also replaces /data/orders.db as the Database read back.
    const Case cases[] = {
        {DT::dtSqLite, "", "/data/orders.db"},
        {DT::dtSqlServerCE, "", "/data/orders.db"},
        {DT::dtInterbase, "", "/data/orders.db"},
        {DT::dtSqLite, "/data/other.db", "/data/other.db"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(int(tc.kind)).arg(tc.targetFile).toStdString());
        TWriterConnection in;
        in.ConnectionType = tc.kind;
        in.Database = "/data/orders.db";
        in.TargetFile = tc.targetFile;
        in.TargetTable = "orders";
        // Works on the panel directly, without pressing OK, so the checks that run on OK play no
        // part.
        p.SetConnection(in);
        EXPECT_EQ(p.fe->text(), tc.shown);
        const TWriterConnection out = p.Connection();
        EXPECT_EQ(out.Database, tc.shown);
        EXPECT_EQ(out.TargetFile, tc.shown);
    }
    // A server kind leaves the file box as the record has it.
    TWriterConnection pg;
    pg.ConnectionType = DT::dtPostgreSQL;
    pg.Database = "orders";
    // The file box still holds the last case's path at this point, so the empty text below also
    // shows that SetConnection clears it.
    p.SetConnection(pg);
    EXPECT_EQ(p.fe->text(), "");
    EXPECT_EQ(p.Connection().Database, "orders");
}

// Checks captions, visible pages and enabled options after each kind change. The order matters:
// Oracle leaves the procedure option chosen and Excel hides a page, and the kind that follows has
// to undo it.
TEST(WriterPropFrm, KindChangeAppliesTheKindsLayout) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;
    // A new panel starts as a text file target on the first page, with tab 3 hidden.
    EXPECT_EQ(p.SelectedTargetType(), DT::dtText);
    EXPECT_EQ(p.PC->currentIndex(), 0);
    EXPECT_FALSE(p.PC->isTabVisible(3));

    ChooseKind(p, "rbOracle");
    EXPECT_EQ(p.PC->tabText(1), "Oracle Database");
    // The caption may carry a mnemonic marker at some letter, so ampersands are removed before
    // comparing.
    EXPECT_EQ(p.Label17->text().remove(u'&'), "Tns Name:");
    EXPECT_EQ(p.pcAdv->currentIndex(), 0);
    EXPECT_EQ(p.cbSqlDelimiter->currentText(), "/");
    EXPECT_TRUE(p.rbProcedure->isEnabled());
    // click() needs an enabled button but not a visible one, so the connection page does not have
    // to be opened. Choosing a procedure rules out direct path, whose option must go grey.
    p.rbProcedure->click();
    EXPECT_FALSE(p.rbDirectPath->isEnabled());

    // A kind without procedures goes back to "a Table".
    ChooseKind(p, "rbSQLite");
    EXPECT_TRUE(p.rbTable->isChecked());
    EXPECT_FALSE(p.rbProcedure->isEnabled());
    EXPECT_EQ(p.pcConnection->currentIndex(), int(TWriterConnectionPage::File));
    EXPECT_TRUE(p.Layout().FileUnicode);
    EXPECT_FALSE(p.Layout().PortPanel);

    ChooseKind(p, "rbExcel");
    EXPECT_EQ(p.TargetLbl->text().remove(u'&'), "Sheet Name:");
    EXPECT_TRUE(p.Layout().Version == TVersionList::Excel);
    EXPECT_FALSE(p.PC->isTabVisible(2));
    EXPECT_EQ(p.pcAdv->currentIndex(), 4);

    ChooseKind(p, "rbPostgreSQL");
    EXPECT_EQ(p.Label17->text().remove(u'&'), "Host Name:");
    // Excel hid this tab just before, so this also proves that a later kind brings it back.
    EXPECT_TRUE(p.PC->isTabVisible(2));
    p.PC->setCurrentIndex(2);
    EXPECT_EQ(p.rgTransformation->count(), 5);
    EXPECT_EQ(p.rgTransformation->item(0)->text(), "Add All Records");
}

// Covers rules Connection() applies while reading, where the record differs from what one control
// alone would suggest. The blocks share one panel, so a choice made for one kind can still be in
// force when the next is selected.
TEST(WriterPropFrm, ReadRulesThroughTheControls) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;

    // Excel only adds, whatever the list says.
    ChooseKind(p, "rbExcel");
    // With the list emptied, SetConnection has no row to select for ttUPDATE, so the ttADD read
    // back cannot come from a selected row.
    p.rgTransformation->clear();
    TWriterConnection c = p.Connection();
    c.TransformationType = TTransformationType::ttUPDATE;
    p.SetConnection(c);
    EXPECT_EQ(p.Connection().TransformationType, TTransformationType::ttADD);

    // Oracle: direct path with "Update Records", not with "Add New Records"
    // nor for a procedure.
    ChooseKind(p, "rbOracle");
    p.PC->setCurrentIndex(2);
    p.rbDirectPath->setChecked(true);
    // The enumerators double as row numbers of this list, so a cast is enough to pick the row.
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttUPDATE));
    EXPECT_TRUE(p.Connection().USEDpl);
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttADDONLY));
    EXPECT_FALSE(p.Connection().USEDpl);
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttUPDATE));
    // The row was just set back to ttUPDATE, which allowed direct path a moment ago. The false
    // USEDpl and the ttADD below therefore come from choosing a procedure.
    p.rbProcedure->click();
    c = p.Connection();
    EXPECT_FALSE(c.USEDpl);
    EXPECT_EQ(c.TransformationType, TTransformationType::ttADD);
    EXPECT_EQ(c.TableType, TTargetTableType::ttStoredProcedure);

    ChooseKind(p, "rbOdbc");
    // The Oracle block ended with a procedure chosen, so a table is selected again before the
    // commit choice is tested.
    p.rbTable->click();
    // Committing once at the end is stored as CommitData false.
    p.rbOnceCompleted->setChecked(true);
    EXPECT_FALSE(p.Connection().CommitData);
    // OLE DB's pages show no commit choice: the record's value stays.
    ChooseKind(p, "rbOleDB");
    EXPECT_FALSE(p.Connection().CommitData);

    // The key hint is for the transformations that find existing rows.
    ChooseKind(p, "rbSQLite");
    // The page has to be the current one: the clicks below use item rectangles of a laid-out list,
    // and isVisible() on the hint is false while its page is hidden.
    p.PC->setCurrentWidget(p.findChild<QWidget*>(QStringLiteral("tsTransformation")));
    QListWidget* list = p.rgTransformation;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(p.lbUpdateKeyHint->isVisible());
    // Row 0 adds all records and needs no key, while row 3 has to find existing rows and so brings
    // up the hint.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(3)).center());
    EXPECT_TRUE(p.lbUpdateKeyHint->isVisible());
    list->setCurrentRow(0);

    // The encryption list is stored as its index.
    ChooseKind(p, "rbSMTP");
    p.cbEncryption->setCurrentIndex(0);
    EXPECT_EQ(p.Connection().TLS, 0);
    p.cbEncryption->setCurrentIndex(3);
    EXPECT_EQ(p.Connection().TLS, 3);
    // Free text would have no index to store, so the box must not accept any.
    EXPECT_FALSE(p.cbEncryption->isEditable());
}

// The checks run on OK: the dialog stays open with the check's page and text.
TEST(WriterPropFrm, FailingCheckShowsItsPageAndMessage) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;

    ChooseKind(p, "rbOdbc");
    // Starting from page 1 makes the jump back to the description's page observable.
    p.PC->setCurrentIndex(1);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{"Please provide the Description"});
    EXPECT_EQ(p.PC->currentIndex(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // With a description given, the checks get as far as the missing table name and bring page 1
    // forward. One press of OK reports one failure.
    Type(p.DescriptionEdt, "Orders");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error).last(), "Please provide table/sheet name");
    EXPECT_EQ(p.PC->currentIndex(), 1);

    // An SMS target needs a provider; Slemma needs neither table nor server.
    ChooseKind(p, "rbSMS");
    p.cbSmsProvider->setEditText(QString());
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error).last(), "Please provide SMS Server name");
    EXPECT_TRUE(dialog.isVisible());

    ChooseKind(p, "rbSlemma");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // Three refused presses gave three messages, so the accepted press for Slemma added none.
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 3);
}

// Fills a text target through its controls and reads the record after OK. Nothing is chosen on the
// transformation page, so the ttADD at the end is what a text target reads without a choice.
TEST(WriterPropFrm, TextFileTarget) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    dialog.resize(760, 640);
    TWriterPropPanel& p = *dialog.Panel;
    Type(p.DescriptionEdt, "Export");
    ChooseKind(p, "rbText");
    p.PC->setCurrentIndex(1);
    EXPECT_EQ(p.PC->tabText(1), "Text File");
    Type(p.fe, "/tmp/out.txt");
    p.rbDelimited->click();
    p.cbDelimiter->setCurrentIndex(p.cbDelimiter->findText("TAB"));
    // Index 1 of the encoding list is expected to read back as ftUTF8.
    p.cbFileEncoding->setCurrentIndex(1);
    // click() toggles, so this and the later click on cbNoEndOfLine rely on both boxes starting
    // unchecked in a new dialog.
    p.cbCreateHeader->click();
    p.rbAppend->click();
    p.cbNoEndOfLine->click();
    Screenshot(&dialog, "writer-prop-text-connection");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    // A refused OK leaves no accepted record to compare, so the test stops here.
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    const TWriterConnection c = dialog.Connection();
    EXPECT_EQ(c.ConnectionType, DT::dtText);
    EXPECT_EQ(c.TargetFile, "/tmp/out.txt");
    EXPECT_TRUE(c.Delimited);
    EXPECT_EQ(c.Delimiter, "TAB");
    EXPECT_EQ(c.FileEncoding, TZubFileEncoding::ftUTF8);
    EXPECT_TRUE(c.CreateHeader);
    EXPECT_FALSE(c.Overwrite);
    EXPECT_TRUE(c.NoEndOfLine);
    EXPECT_EQ(c.TransformationType, TTransformationType::ttADD);
}

// Fills the dialog through its controls as a user would, with the test
// database of `backend`; the connection read back opens that database.
class WriterPropDatabase : public ::testing::TestWithParam<unitest::Backend> {};

// Creates wp_orders, types the target into the dialog, then turns the accepted record into a
// reader connection and lists its tables. Finding wp_orders there shows that the record typed by
// hand is enough to connect.
TEST_P(WriterPropDatabase, ConnectionReadBackOpensTheDatabase) {
    using unitest::Backend;
    const Backend backend = GetParam();
    // QTemporaryDir deletes its folder when destroyed, so it is declared ahead of whatever may
    // keep files in it.
    QTemporaryDir dir;
    auto target = unitest::TestTarget(backend, dir);
    // The dereferences of target below rely on this line having ended the test when there is no
    // target.
    KESTRAVA_UNI_TARGET_OR_SKIP(target);
    // The table list read back is that of a database of the test's own.
    std::optional<testing::PrivateDatabase> own;
    if (backend == Backend::PostgreSql) {
        // The optional lives to the end of the test, and the private database with it. Redirecting
        // target makes the setup session, the typing and the expected record all refer to that
        // database.
        own.emplace(testing::SharedServer::PostgreSql);
        target = unitest::OnDatabase(*target, own->Name());
    }
    {
        // The inner scope ends this session before the dialog's record is used to connect.
        auto session = db::Session::open(target->settings);
        session->execute("drop table if exists wp_orders");
        session->execute("create table wp_orders (id integer, name varchar(20))");
    }

    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    dialog.resize(760, 640);
    TWriterPropPanel& p = *dialog.Panel;
    const QString shot = backend == Backend::SQLite ? "sqlite" : "postgresql";
    Type(p.DescriptionEdt, "Orders");
    ChooseKind(p, backend == Backend::SQLite ? "rbSQLite" : "rbPostgreSQL");
    Screenshot(&dialog, "writer-prop-" + shot + "-type");
    p.PC->setCurrentIndex(1);
    if (backend == Backend::SQLite) {
        Type(p.fe, target->database);
    } else {
        Type(p.cbTdServer, target->server);
        Type(p.sePort, target->port);
        Type(p.cbDatabase, target->database);
        Type(p.edUserName, target->user);
        Type(p.edPassword, target->password);
    }
    Type(p.cbtdTables, "wp_orders");
    Screenshot(&dialog, "writer-prop-" + shot + "-connection");
    p.PC->setCurrentIndex(2);
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttADDUPDATE));
    Screenshot(&dialog, "writer-prop-" + shot + "-transformation");
    // Tab 3 starts hidden, so it is switched on here just for its picture, and nothing is typed
    // into it.
    p.PC->setTabVisible(3, true);
    p.PC->setCurrentIndex(3);
    Screenshot(&dialog, "writer-prop-" + shot + "-error-handling");

    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const TWriterConnection c = dialog.Connection();
    // Built from the target without passing through a widget, which gives the dialog's record
    // something independent to be compared with.
    const TWriterConnection expected = unitest::WriterConnection(backend, *target);
    EXPECT_EQ(c.ConnectionType, expected.ConnectionType);
    EXPECT_EQ(c.Database, expected.Database);
    EXPECT_EQ(c.TargetTable, "wp_orders");
    EXPECT_EQ(c.TransformationType, TTransformationType::ttADDUPDATE);
    // SQLite has no server, port or login; its file is already covered by the Database comparison
    // above.
    if (backend == Backend::PostgreSql) {
        EXPECT_EQ(c.ServerName, expected.ServerName);
        EXPECT_EQ(c.Port, expected.Port);
        EXPECT_EQ(c.UserName, expected.UserName);
        EXPECT_EQ(c.Password, expected.Password);
        EXPECT_EQ(c.TLS, 0);
    }

    // The listing call takes a reader connection, so the writer's record has to be converted
    // first.
    TReaderConnection source;
    WConnectionToRConnection(c, source);
    TimpDM dm;
    QStringList tables;
    dm.GetTablesListR(source, tables, false, false);
    // Names may come back quoted or with a schema: "public"."wp_orders" becomes public.wp_orders,
    // which still ends in wp_orders. The lambda takes its argument by value because remove() edits
    // the string in place.
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](QString t) {
        return t.remove(QLatin1Char('"')).endsWith("wp_orders");
    })) << tables.join(',').toStdString();
}

// A further backend would need more than a new value here: the test picks the kind button and the
// boxes to fill by asking whether it is SQLite, and treats the rest as PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Targets, WriterPropDatabase,
                         ::testing::Values(unitest::Backend::SQLite, unitest::Backend::PostgreSql),
                         unitest::BackendName);

// The lists and tools: the tool bar per kind, the pickers, the BDE grid,
// "Browse Data" and the user-defined statements, against real SQLite and
// PostgreSQL targets.

QStringList ComboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Makes a field definition for the statement builder. `mapped` decides whether the generated
// statements use the field, `key` whether it goes into their WHERE.
TZUBFieldDef Field(const QString& name, int no, bool mapped, bool key) {
    TZUBFieldDef f;
    f.FieldName = name;
    f.FieldNo = no;
    f.MappingType = mapped ? TFieldMapingType::fmtMappedTo : TFieldMapingType::fmtNotMapped;
    f.Key = key;
    return f;
}

// Fixture with a shown dialog, where `p` is shorthand for its panel. Member order is construction
// order: tools and prompter exist before the dialog and outlive it, and `p` comes last because it
// refers into the dialog.
class WriterPropTools : public ::testing::Test {
  protected:
    void SetUp() override {
        // Shown for each test, because isVisible() is false for a widget whose window is hidden
        // and many checks ask for it.
        dialog.show();
        // Offscreen, the first size is capped below the tool bar's width.
        dialog.resize(760, 640);
    }
    shell::TdmTools tools;
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    TWriterPropPanel& p = *dialog.Panel;
};

TEST_F(WriterPropTools, ToolBarFollowsTheKind) {
    // One row per kind with the tool bar actions expected to be visible. The rows run on the same
    // dialog, so an action left over from the row before fails: after rbOdbc, rbOleDB must drop
    // the ODBC administrator and keep the rest.
    struct Case {
        const char* button;
        bool build, odbcAdmin, update, browse, bdeAdmin;
    };
    const Case cases[] = {
        {"rbOdbc", true, true, true, true, false},
        {"rbOleDB", true, false, true, true, false},
        {"rbText", false, false, false, true, false},
        {"rbSMTP", false, false, false, false, false},
        {"rbXML", false, false, true, false, false},
        {"rbBDE", false, false, true, true, true},
        {"rbSQLite", false, false, true, true, false},
        {"rbFileSystem", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ChooseKind(p, c.button);
        EXPECT_EQ(p.Tools.BuildConnectionString->isVisible(), c.build);
        EXPECT_EQ(p.Tools.ODBCAdministrator->isVisible(), c.odbcAdmin);
        EXPECT_EQ(p.Tools.UpdateList->isVisible(), c.update);
        EXPECT_EQ(p.Tools.BrowseData->isVisible(), c.browse);
        EXPECT_EQ(p.Tools.BDEAdministrator->isVisible(), c.bdeAdmin);
    }

    // The statement buttons: all four for a table, "Insert" alone for a
    // procedure, none for Salesforce.
    ChooseKind(p, "rbOracle");
    // tbSQL counts as visible only while its page is shown, so page 2 is opened before asking.
    p.PC->setCurrentIndex(2);
    EXPECT_TRUE(p.tbSQL->isVisible());
    EXPECT_TRUE(p.tbCount->isVisible() && p.tbUpdate->isVisible() && p.tbDelete->isVisible());
    p.PC->setCurrentIndex(1);
    p.rbProcedure->click();
    p.PC->setCurrentIndex(2);
    EXPECT_TRUE(p.tbInsert->isVisible());
    EXPECT_FALSE(p.tbCount->isVisible() || p.tbUpdate->isVisible() || p.tbDelete->isVisible());
    ChooseKind(p, "rbSalesforce");
    p.PC->setCurrentIndex(2);
    EXPECT_FALSE(p.tbSQL->isVisible());
    EXPECT_FALSE(p.cbUseUserDefinedSQL->isVisible());
}

// Covers the three ways values arrive other than by plain typing: a picked file, a picked folder
// and the cells of the parameter grid.
TEST_F(WriterPropTools, PickersAndTheBDEGrid) {
    // A chosen XML file fills both tag lists; the filter is the kind's.
    ChooseKind(p, "rbXML");
    p.PC->setCurrentIndex(1);
    const QString xml = QStringLiteral(KESTRAVA_TESTDATA_DIR "/editor/xslt/orders.xml");
    // One queued answer serves one picker. The second click below finds the queue empty, which
    // acts as Cancel.
    prompter.fileAnswers.push_back(shell::FileChoice{xml, 1});
    QTest::mouseClick(p.feBrowse, Qt::LeftButton);
    ASSERT_EQ(prompter.prompts.back().kind, PromptKind::OpenFile);
    EXPECT_EQ(prompter.prompts.back().request.filter, "All files (*.*)|*.*");
    EXPECT_EQ(p.fe->text(), xml);
    // More than one entry shows that the tags were read out of the chosen file.
    EXPECT_GT(p.cbTableTag->count(), 1);
    EXPECT_EQ(ComboItems(p.cbRecordTag), ComboItems(p.cbTableTag));
    EXPECT_EQ(p.Connection().TargetFile, xml);
    // Cancel changes nothing.
    QTest::mouseClick(p.feBrowse, Qt::LeftButton);
    EXPECT_EQ(p.fe->text(), xml);

    // A DBF target is a folder, so its button asks for one and the answer ends up in
    // TargetDirectory, not in TargetFile.
    ChooseKind(p, "rbDBF");
    p.PC->setCurrentIndex(1);
    prompter.fileAnswers.push_back(shell::FileChoice{"/data/dbf", 1});
    QTest::mouseClick(p.deBrowse, Qt::LeftButton);
    EXPECT_EQ(prompter.prompts.back().kind, PromptKind::Folder);
    EXPECT_EQ(p.de->text(), "/data/dbf");
    EXPECT_EQ(p.Connection().TargetDirectory, "/data/dbf");

    // The BDE grid shows the stored parameters (a password masked) and
    // reads back what the user typed.
    TWriterConnection bde;
    bde.ConnectionType = DT::dtBDE;
    bde.BDEDriver = "PARADOX";
    // Two NAME=value pairs separated by a comma give two grid rows, with the values in column 1.
    // Row 0 is PATH and row 1 PASSWORD.
    bde.BDEParameters = "PATH=/data/px,PASSWORD=px-secret";
    p.SetConnection(bde);
    p.PC->setCurrentIndex(1);
    ASSERT_EQ(p.gBDEParameters->rowCount(), 2);
    // The item keeps the real text and the masking is left to the delegate, so reading the grid
    // back does not lose the password.
    EXPECT_EQ(p.gBDEParameters->item(1, 1)->text(), "px-secret");
    EXPECT_NE(dynamic_cast<TMaskedValueDelegate*>(p.gBDEParameters->itemDelegate()), nullptr);
    // The blank in the new value makes the reader quote the whole pair, as in "PATH=/data/new px",
    // while the PASSWORD pair has no blank and stays bare.
    p.gBDEParameters->item(0, 1)->setText("/data/new px");
    const TWriterConnection read = p.Connection();
    EXPECT_EQ(read.BDEDriver, "PARADOX");
    EXPECT_EQ(read.BDEParameters, "\"PATH=/data/new px\",PASSWORD=px-secret");
    Screenshot(&dialog, "writer-prop-bde-connection");
    p.Tools.BDEAdministrator->trigger();
    EXPECT_EQ(prompter.Texts(PromptKind::Information).last(),
              "The BDE Administrator is not available on this platform.");
}

TEST_F(WriterPropTools, BrowseDataOfFileKindsOpensTheFileOrFolder) {
    QStringList opened;
    // Takes the place of the system's opener while in scope. It notes the local path of the URL
    // and reports success, so no outside program starts.
    const kestrava::testing::ScopedShellOpener shellOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });
    ChooseKind(p, "rbText");
    p.PC->setCurrentIndex(1);
    // The quotes around the path are typed on purpose: the file opened must be the path without
    // them.
    Type(p.fe, "\"/data/out/orders.txt\"");
    p.Tools.BrowseData->trigger();
    ChooseKind(p, "rbFileSystem");
    p.PC->setCurrentIndex(1);
    // The placeholder has to be resolved before opening. The real folder depends on the machine,
    // so the expected value is worked out with ReplaceCommonDocumentsDir.
    Type(p.de, "<CommonDocumentsDir>/out");
    p.Tools.BrowseData->trigger();
    EXPECT_EQ(opened, QStringList({"/data/out/orders.txt",
                                   ReplaceCommonDocumentsDir("<CommonDocumentsDir>/out")}));
}

// The target of `backend` typed into the connection page.
void TypeDatabase(TWriterPropPanel& p, unitest::Backend backend, const unitest::Target& target) {
    ChooseKind(p, backend == unitest::Backend::SQLite ? "rbSQLite" : "rbPostgreSQL");
    p.PC->setCurrentIndex(1);
    // A SQLite target is complete with its file. Other backends go on to the server boxes, and
    // both ways leave page 1 open.
    if (backend == unitest::Backend::SQLite) {
        Type(p.fe, target.database);
        return;
    }
    Type(p.cbTdServer, target.server);
    Type(p.sePort, target.port);
    Type(p.cbDatabase, target.database);
    Type(p.edUserName, target.user);
    Type(p.edPassword, target.password);
}

// Presses a statement button; the browser's caption and text come back,
// and `answer` ends the browser.
std::pair<QString, QString> Statement(QAction* button,
                                      const std::function<void(TTableBrowserFrm*)>& answer) {
    // Filled by the handler while the browser is open, so it is ready when trigger() returns. Both
    // strings stay empty if no browser appeared.
    std::pair<QString, QString> seen;
    // Armed before trigger(), because that call does not return until the modal browser is closed.
    // `answer` therefore has to end the browser on every path.
    const auto shown = testing::AnswerNextModal([&](QWidget* window) {
        auto* browser = qobject_cast<TTableBrowserFrm*>(window);
        ASSERT_NE(browser, nullptr);
        // Taken before `answer` runs, since that may change the text or close the window.
        seen = {browser->windowTitle(), browser->SqlText()};
        answer(browser);
    });
    button->trigger();
    // A button that opens no window fails here, instead of just handing back empty strings.
    EXPECT_TRUE(*shown);
    return seen;
}

// Leaves the browser without taking over its text, for callers that only want to read the
// statement.
void Cancel(TTableBrowserFrm* browser) { QTest::keyClick(browser, Qt::Key_Escape); }

// Adds a backend parameter to the fixture. WithParamInterface is used because WriterPropTools
// already derives from ::testing::Test, which TestWithParam would bring in a second time.
class WriterPropToolsDatabase : public WriterPropTools,
                                public ::testing::WithParamInterface<unitest::Backend> {};

// Lists the tables, takes one through "Browse Data", then builds, edits and stores statements for
// it. The steps build on each other: the table name found in the first list is looked up in the
// browser and appears in the expected statements.
TEST_P(WriterPropToolsDatabase, TableListBrowseDataAndStatements) {
    const unitest::Backend backend = GetParam();
    const QString shot = backend == unitest::Backend::SQLite ? "sqlite" : "postgresql";
    QTemporaryDir dir;
    auto target = unitest::TestTarget(backend, dir);
    KESTRAVA_UNI_TARGET_OR_SKIP(target);
    // The table list is compared whole: on the server it is the list of a
    // database of the test's own.
    std::optional<testing::PrivateDatabase> own;
    if (backend == unitest::Backend::PostgreSql) {
        own.emplace(testing::SharedServer::PostgreSql);
        target = unitest::OnDatabase(*target, own->Name());
    }
    {
        auto session = db::Session::open(target->settings);
        session->execute("drop table if exists wp_tools");
        session->execute("create table wp_tools (id integer, name varchar(20), qty integer)");
    }
    Type(p.DescriptionEdt, "Tools");
    TypeDatabase(p, backend, *target);

    // The list is read off the window's thread when it opens empty.
    const auto listed = [this] {
        // qWaitFor goes on processing events, which a plain blocking wait would hold up along with
        // the window. It gives up after 120000 ms and returns false.
        return QTest::qWaitFor([this] { return !p.TablesList->Running(); }, 120000);
    };
    // The popup starts a listing only for an empty box, so this is the precondition of the next
    // line.
    ASSERT_EQ(p.cbtdTables->count(), 0);
    p.cbtdTables->showPopup();
    ASSERT_TRUE(listed()) << "the table list";
    p.cbtdTables->hidePopup();
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    // The label carries progress and failures, so it must be gone after a successful listing. If
    // it is not, its text explains the failure.
    EXPECT_FALSE(p.lblTablesList->isVisible()) << p.lblTablesList->text().toStdString();
    const QStringList tables = ComboItems(p.cbtdTables);
    const auto found = std::find_if(tables.begin(), tables.end(), [](QString t) {
        return t.remove(QLatin1Char('"')).endsWith("wp_tools");
    });
    ASSERT_NE(found, tables.end()) << tables.join(',').toStdString();
    // Kept exactly as listed, with any quotes and schema, because the browser's list and the
    // generated statements are compared with this spelling.
    const QString table = *found;
    // Later checks count from here: Update List must add no message, and the statement without
    // mapped fields exactly one.
    const qsizetype informed = prompter.Texts(PromptKind::Information).size();
    p.Tools.UpdateList->trigger();
    ASSERT_TRUE(listed()) << "the updated table list";
    EXPECT_EQ(prompter.Texts(PromptKind::Information).size(), informed);
    // A second listing replaces the entries instead of adding to them, so names and order must be
    // the same as before.
    EXPECT_EQ(ComboItems(p.cbtdTables), tables);

    // "Browse Data": the browser lists the target tables; OK takes one.
    const auto browsed = testing::AnswerNextModal([&](QWidget* window) {
        auto* browser = qobject_cast<TTableBrowserFrm*>(window);
        ASSERT_NE(browser, nullptr);
        QListWidget* list = browser->sql->lbTablesList;
        // An exact match, so the browser has to spell the table just as the combo box does, and
        // list it once.
        const QList<QListWidgetItem*> items = list->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        list->setCurrentItem(items.first());
        browser->resize(760, 520);
        Screenshot(browser, "writer-prop-" + shot + "-browse-data");
        QTest::mouseClick(browser->OKBtn, Qt::LeftButton);
    });
    p.Tools.BrowseData->trigger();
    ASSERT_TRUE(*browsed);
    EXPECT_EQ(p.cbtdTables->currentText(), table);
    Screenshot(&dialog, "writer-prop-" + shot + "-tools");

    // Statements from the fields: mapped ones only, the key in the WHERE.
    p.FieldDefs = {Field("id", 1, true, true), Field("name", 2, true, false),
                   Field("qty", 3, false, false)};
    p.PC->setCurrentIndex(2);
    ASSERT_TRUE(p.tbSQL->isVisible());
    Screenshot(&dialog, "writer-prop-" + shot + "-statements");
    const auto [insertCaption, insert] = Statement(p.tbInsert, [&](TTableBrowserFrm* browser) {
        browser->resize(760, 520);
        Screenshot(browser, "writer-prop-" + shot + "-insert-sql");
        Cancel(browser);
    });
    EXPECT_EQ(insertCaption, "Insert SQL");
    // simplified() folds line breaks and runs of blanks into single blanks, so the builder's
    // layout does not matter, only its words.
    EXPECT_EQ(insert.simplified(),
              "insert into " + table + " (\"id\",\"name\" ) values (:F1,:F2 )");
    const auto [updateCaption, update] = Statement(p.tbUpdate, Cancel);
    EXPECT_EQ(updateCaption, "Update SQL");
    // The key is searched for and not assigned: name is set from :F2, and the row is found by id
    // with :F1.
    EXPECT_EQ(update.simplified(), "update " + table + " SET \"name\"=:F2 Where \"id\"=:F1");
    const auto [countCaption, count] = Statement(p.tbCount, Cancel);
    EXPECT_EQ(countCaption, "Count SQL");
    EXPECT_EQ(count.simplified(),
              "select count(*) as rec_count from " + table + " where \"id\"=:F1");

    // An edit is kept only with "Use user defined SQL", trimmed.
    auto edit = [](TTableBrowserFrm* browser) {
        browser->SetSqlText("  insert into mine values (:F1)  \n");
        QTest::mouseClick(browser->OKBtn, Qt::LeftButton);
    };
    Statement(p.tbInsert, edit);
    EXPECT_TRUE(p.Connection().SqlInsert.isEmpty());
    // The box was off for the first edit, which was dropped. This click turns it on, and it stays
    // on for the rest of the test.
    p.cbUseUserDefinedSQL->click();
    Statement(p.tbInsert, edit);
    TWriterConnection c = p.Connection();
    EXPECT_EQ(c.SqlInsert, "insert into mine values (:F1)");
    EXPECT_TRUE(c.UseUserDefinedSQL);
    // With a statement stored, the button shows that text instead of building one from FieldDefs.
    EXPECT_EQ(Statement(p.tbInsert, Cancel).second, "insert into mine values (:F1)");

    // A stored statement of blanks is built again.
    c.SqlInsert = "   ";
    // The record still has UseUserDefinedSQL set, so it is the blank text alone that leads to a
    // new statement. FieldDefs must survive this call for the result to equal the first insert.
    p.SetConnection(c);
    p.PC->setCurrentIndex(2);
    EXPECT_EQ(Statement(p.tbInsert, Cancel).second.simplified(), insert.simplified());

    // No mapped field: an empty statement and a message.
    p.FieldDefs = {Field("qty", 3, false, false)};
    EXPECT_TRUE(Statement(p.tbCount, Cancel).second.isEmpty());
    EXPECT_EQ(prompter.Texts(PromptKind::Information).size(), informed + 1);
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    {
        auto session = db::Session::open(target->settings);
        session->execute("drop table wp_tools");
    }
}

// SQLite fails on its table list and returns early; PostgreSQL goes on to the database list and a
// browser's own list. In each case the reason has to appear in a label with no error prompt
// recorded.
TEST_P(WriterPropToolsDatabase, ListErrorsAreShown) {
    const unitest::Backend backend = GetParam();
    QTemporaryDir dir;
    const auto target = unitest::TestTarget(backend, dir);
    KESTRAVA_UNI_TARGET_OR_SKIP(target);
    TypeDatabase(p, backend, *target);
    if (backend == unitest::Backend::SQLite) {
        // A file in a folder that does not exist cannot be listed; the
        // failure is said under the box.
        Type(p.fe, QDir(dir.path()).filePath("no/such/folder/x.db"));
        p.Tools.UpdateList->trigger();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !p.TablesList->Running(); }, 120000))
            << "the table list";
        // Stricter than the checks for errors elsewhere: no prompt of any kind may have been
        // recorded.
        EXPECT_TRUE(prompter.prompts.empty());
        EXPECT_TRUE(p.lblTablesList->isVisible());
        EXPECT_FALSE(p.lblTablesList->text().isEmpty());
        return;
    }
    // The database list of the server, then a server that does not answer:
    // its failure is said beside the box, not in a box of its own.
    const auto listed = [this] {
        // The database list has a lister of its own, apart from TablesList, so this is the one to
        // wait for.
        return QTest::qWaitFor([this] { return !p.DatabaseList->Running(); }, 120000);
    };
    QTest::mouseClick(p.sbRefreshDatabases, Qt::LeftButton);
    ASSERT_TRUE(listed()) << "the database list";
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_TRUE(ComboItems(p.cbDatabase).contains(target->database));
    EXPECT_FALSE(p.lblDatabaseList->isVisible());
    // Kept for comparison, because a failed refresh must leave both the entries and the chosen
    // name as they were.
    const QStringList databases = ComboItems(p.cbDatabase);
    // Only the port changes, so the refresh that follows fails with the same server and login that
    // just worked.
    Type(p.sePort, "1");
    QTest::mouseClick(p.sbRefreshDatabases, Qt::LeftButton);
    ASSERT_TRUE(listed()) << "the failing database list";
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_TRUE(p.lblDatabaseList->isVisible());
    EXPECT_FALSE(p.lblDatabaseList->text().isEmpty());
    // A driver's message may repeat connection settings, and the password must not be among what
    // the label shows.
    EXPECT_FALSE(p.lblDatabaseList->text().contains(target->password));
    EXPECT_EQ(ComboItems(p.cbDatabase), databases);
    EXPECT_EQ(p.cbDatabase->currentText(), target->database);

    // A procedure target's browser lists the connection's tables itself:
    // it says the failure under its list.
    p.rbProcedure->click();
    p.PC->setCurrentIndex(2);
    QString said;
    Statement(p.tbInsert, [&](TTableBrowserFrm* browser) {
        // Before the listing ends the label could still show progress. On a timeout `said` stays
        // empty and the check after the browser fails.
        if (QTest::qWaitFor([&] { return !browser->TablesList->Running(); }, 120000) &&
            browser->lblTablesList->isVisible())
            said = browser->lblTablesList->text();
        // Reached whether or not the wait succeeded, because the statement button's trigger()
        // blocks until the browser is gone.
        Cancel(browser);
    });
    EXPECT_FALSE(said.isEmpty());
    EXPECT_FALSE(said.contains(target->password));
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
}

// A server that takes the connection and never answers: entering the box
// lists nothing, the list runs off the window's thread, and its connect
// runs out at its limit with the reason beside the box. A change of kind
// clears the database box of a kind whose box means something else.
TEST_F(WriterPropTools, TheDatabaseListNeverHoldsTheWindow) {
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    const int port = silent.Port();
    // SetDefaultTimeLimit returns the previous limit, so the initialiser sets 2 and remembers the
    // old value in one go. The limit is shared by the whole process; the destructor restores it
    // even when an ASSERT leaves the test early.
    struct RestoreLimit {
        int before = TConnectionList::SetDefaultTimeLimit(2);
        ~RestoreLimit() { TConnectionList::SetDefaultTimeLimit(before); }
    } limit;

    ChooseKind(p, "rbSQLite");
    p.PC->setCurrentIndex(1);
    Type(p.fe, "/data/orders.db");
    ChooseKind(p, "rbPostgreSQL");
    p.PC->setCurrentIndex(1);
    // The path typed for SQLite must not turn up as the name of a PostgreSQL database, neither in
    // the box nor in the record.
    EXPECT_EQ(p.cbDatabase->currentText(), QString());
    EXPECT_EQ(p.Connection().Database, QString());

    Type(p.cbTdServer, QStringLiteral("127.0.0.1"));
    p.cbTdServer->setFocus();
    // Keyboard focus belongs to the active window, and the Tab presses below depend on it.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Walks from the server box to the database box as a user would. The cap of 40 ends the walk
    // if the box is never reached, and so does losing the focus widget.
    for (int i = 0; i < 40 && !p.cbDatabase->hasFocus() && QApplication::focusWidget(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(p.cbDatabase->hasFocus());
    EXPECT_FALSE(p.DatabaseList->Running());
    Type(p.sePort, QString::number(port));
    Type(p.edUserName, QStringLiteral("nobody"));

    QTest::mouseClick(p.sbRefreshDatabases, Qt::LeftButton);
    // The click came back while the connect still waits.
    EXPECT_TRUE(p.DatabaseList->Running());
    EXPECT_TRUE(p.lblDatabaseList->isVisible());
    // Waiting for the server to take the connection makes sure that what follows is a connect
    // running out, not one that never got there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Took(); }, 60000))
        << "the listing's connect to reach the server";
    Screenshot(&dialog, "writer-prop-database-listing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.DatabaseList->Running(); }, 120000))
        << "the connect to run out at its limit";
    EXPECT_TRUE(p.lblDatabaseList->isVisible());
    // The same label shows progress and failure, so its being visible is not enough: the text must
    // have moved on from the progress message.
    EXPECT_NE(p.lblDatabaseList->text(), QStringLiteral("Listing the databases..."));
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
    Screenshot(&dialog, "writer-prop-database-list-failed");
}

// One list of a kind against a server that takes the connection and never
// answers; what went wrong, or nothing.
struct SilentList {
    const char* kind;
    // When `port` is false, this text carries the port itself, written as host,port for SQL
    // Server.
    QString server;
    bool port;  // the port in its own box, else in the server's
    // Starts the listing in the way under test: opening the popup, triggering the action or
    // pressing Refresh.
    std::function<void(TWriterPropPanel&)> list;
    // A pointer to member, like `status`, so one function can check the table list and the
    // database list, and the cases name a list without needing a panel object.
    TConnectionList* TWriterPropPanel::*lister;
    QLabel* TWriterPropPanel::*status;
};

// Returns the first fault as text, or an empty string if the listing started at once, left the
// window responsive, ran out and said so in its label. Returning text instead of asserting lets
// callers report it in their own way, including one that can pass on only a bool.
QString SilentListFault(TWriterPropPanel& p, const RecordingPrompter& prompter,
                        SilentServer& silent, const SilentList& c) {
    ChooseKind(p, c.kind);
    p.PC->setCurrentIndex(1);
    Type(p.cbTdServer, c.server);
    if (c.port)
        Type(p.sePort, QString::number(silent.Port()));
    Type(p.edUserName, QStringLiteral("nobody"));
    // Kinds that hide the database box get no name. The database "none" need not exist, as the
    // silent server never gets to look it up.
    if (p.cbDatabase->isVisible())
        Type(p.cbDatabase, QStringLiteral("none"));
    // Prompts recorded by earlier cases do not count against this one.
    const auto prompts = prompter.prompts.size();
    TConnectionList* lister = p.*c.lister;
    QLabel* status = p.*c.status;
    // Posted before the listing starts, so it comes before its result.
    std::optional<bool> listingWhenTaken;
    // A queued call waits for the window's event loop even when posted from the same thread. If
    // the listing held the window, the call would run only once it had ended and would find
    // Running() false.
    QMetaObject::invokeMethod(
        &p, [&] { listingWhenTaken = lister->Running(); }, Qt::QueuedConnection);
    c.list(p);
    // Asked before any event is processed, so the lister and its label must both have changed by
    // the time the starting call returns.
    if (!lister->Running() || !status->isVisible())
        return QStringLiteral("the listing did not start: ") + status->text();
    if (!QTest::qWaitFor([&] { return listingWhenTaken.has_value(); }, 60000))
        return QStringLiteral("the window took no event within 60 s");
    if (!*listingWhenTaken)
        return QStringLiteral("the window took its event only after the listing");
    if (!QTest::qWaitFor([&] { return silent.Took(); }, 60000))
        return QStringLiteral("the connect did not reach the server within 60 s: ") +
               status->text();
    if (!QTest::qWaitFor([&] { return !lister->Running(); }, 120000))
        return QStringLiteral("the connect did not run out at its limit within 120 s");
    if (!status->isVisible() || status->text().startsWith(QStringLiteral("Listing")))
        return QStringLiteral("no failure under the box: ") + status->text();
    // showPopup() was only a request for the list; with nothing to offer, the popup must stay
    // closed.
    if (p.cbtdTables->view()->isVisible())
        return QStringLiteral("the table box opened");
    if (prompter.prompts.size() != prompts)
        return QStringLiteral("a box opened: ") + prompter.prompts.back().text;
    Screenshot(p.window(), QStringLiteral("writer-prop-list-failed-") + c.kind);
    return {};
}

// Sets the short limit and restores the old one, as RestoreLimit does in the test above, but
// usable by several tests.
struct ShortListLimit {
    int before = TConnectionList::SetDefaultTimeLimit(2);
    ~ShortListLimit() { TConnectionList::SetDefaultTimeLimit(before); }
};

// Against a server that takes the connection and never answers, each list
// of the page is read while the window goes on taking events: the table box
// opened empty and Update List. Each connect runs out at our limit and says
// why under its box, with no box of its own.
TEST_F(WriterPropTools, NoListHoldsTheWindowAndEachSaysItsFailureUnderItsBox) {
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    // A named object, so the limit holds to the end of the test. An unnamed temporary would put
    // the old limit back at once.
    const ShortListLimit limit;
    // Two ways to ask for the same table list, on two kinds that have a port box of their own.
    const SilentList cases[] = {
        {"rbPostgreSQL", "127.0.0.1", true, [](auto& p) { p.cbtdTables->showPopup(); },
         &TWriterPropPanel::TablesList, &TWriterPropPanel::lblTablesList},
        {"rbMySql", "127.0.0.1", true, [](auto& p) { p.Tools.UpdateList->trigger(); },
         &TWriterPropPanel::TablesList, &TWriterPropPanel::lblTablesList},
    };
    for (const SilentList& c : cases)
        EXPECT_EQ(SilentListFault(p, prompter, silent, c), QString()) << c.kind;
}

// A procedure target's table browser lists the connection's tables off the
// window's thread: against a server that never answers it opens at once,
// takes events while the list waits and says the failure under its list.
TEST_F(WriterPropTools, TheBrowsersListHoldsNoWindowAndSaysItsFailureUnderTheList) {
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    const ShortListLimit limit;
    ChooseKind(p, "rbPostgreSQL");
    p.PC->setCurrentIndex(1);
    Type(p.cbTdServer, QStringLiteral("127.0.0.1"));
    Type(p.sePort, QString::number(silent.Port()));
    Type(p.edUserName, QStringLiteral("nobody"));
    Type(p.cbDatabase, QStringLiteral("none"));
    p.rbProcedure->click();
    p.PC->setCurrentIndex(2);
    // Starts as a fault, so the test also fails when the handler never runs. Success replaces it
    // with an empty string.
    QString fault = QStringLiteral("no browser opened");
    Statement(p.tbInsert, [&](TTableBrowserFrm* browser) {
        // Called on the spot, so an early return ends the checks but not the handler, and Cancel
        // below still closes the browser.
        fault = [&]() -> QString {
            TConnectionList* list = browser->TablesList;
            // Ticks only the window's thread can count, while the list waits.
            int ticksWhileListing = 0;
            QTimer timer;
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (list->Running())
                    ++ticksWhileListing;
            });
            timer.start(10);
            if (!list->Running() || !browser->lblTablesList->isVisible())
                return QStringLiteral("the listing did not start: ") +
                       browser->lblTablesList->text();
            // This wait and the one below process events, so the timer can tick during both while
            // the list is still running.
            if (!QTest::qWaitFor([&] { return silent.Took(); }, 60000))
                return QStringLiteral("the connect did not reach the server within 60 s");
            browser->resize(760, 520);
            Screenshot(browser, "writer-prop-browser-listing");
            if (!QTest::qWaitFor([&] { return !list->Running(); }, 120000))
                return QStringLiteral("the connect did not run out at its limit within 120 s");
            if (ticksWhileListing == 0)
                return QStringLiteral("the window took no event while the list waited");
            const QString said = browser->lblTablesList->text();
            if (!browser->lblTablesList->isVisible() || said.startsWith(QStringLiteral("Listing")))
                return QStringLiteral("no failure under the list: ") + said;
            Screenshot(browser, "writer-prop-browser-list-failed");
            return {};
        }();
        Cancel(browser);
    });
    EXPECT_EQ(fault, QString());
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
}

// SQL Server's database Refresh and its table box, through FreeTDS, run out
// at our limit as well.
TEST_F(WriterPropTools, SqlServerListsRunOutAtOurLimit) {
    const QString freeTDS = testing::FreeTDSLibrary();
    if (freeTDS.isEmpty()) {
        // The variable turns a missing driver from a skip into a failure, so a machine set up to
        // have the servers cannot pass by skipping.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))
            FAIL() << "KESTRAVA_ODBC_FREETDS_LIBRARY is not set";
        GTEST_SKIP() << "no FreeTDS driver (scripts/services.d/50-odbc)";
    }
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    const ShortListLimit limit;
    // SQL Server takes the port after a comma in the server name, which is why both cases below
    // pass false for `port`.
    const QString server = "127.0.0.1," + QString::number(silent.Port());
    const SilentList cases[] = {
        {"rbSqlServer", server, false,
         [](auto& p) { QTest::mouseClick(p.sbRefreshDatabases, Qt::LeftButton); },
         &TWriterPropPanel::DatabaseList, &TWriterPropPanel::lblDatabaseList},
        {"rbSqlServer", server, false, [](auto& p) { p.cbtdTables->showPopup(); },
         &TWriterPropPanel::TablesList, &TWriterPropPanel::lblTablesList},
    };
    // The callback hands back just a bool, so the wording of a fault goes to stderr or it would be
    // lost.
    testing::ExpectWithDrivers({{"FreeTDS", freeTDS}}, [&] {
        bool ok = true;
        for (const SilentList& c : cases) {
            const QString fault = SilentListFault(p, prompter, silent, c);
            if (!fault.isEmpty())
                std::fprintf(stderr, "%s: %s\n", c.kind, qPrintable(fault));
            // Once false, `ok` stays false while the loop goes on, so a fault in the first case
            // does not hide one in the second.
            ok = ok && fault.isEmpty();
        }
        return ok;
    });
}

// An ODBC target on the PostgreSQL data source: the data source list, the
// table list, and statements with "?" markers.
TEST_F(WriterPropTools, OdbcTargetListsTheDataSourceTables) {
    const std::vector<testing::ODBCTestSource> sources = testing::ODBCTestSources();
    const auto pg = std::find_if(sources.begin(), sources.end(),
                                 [](const testing::ODBCTestSource& s) { return s.name == "pg"; });
    if (pg == sources.end())
        GTEST_SKIP() << "no PostgreSQL ODBC data source";
    // The drop clears away a table left by a run that stopped before the final drop; the create
    // would fail on it.
    testing::ExecODBC(*pg, {"drop table if exists wp_odbc", "create table wp_odbc (id integer)"});
    Type(p.DescriptionEdt, "ODBC orders");
    ChooseKind(p, "rbOdbc");
    p.PC->setCurrentIndex(1);
    // For ODBC the server box offers data source names instead of hosts, under a matching caption.
    EXPECT_TRUE(ComboItems(p.cbTdServer).contains(pg->dataSourceName));
    EXPECT_EQ(p.Label17->text().remove(u'&'), "Data Source:");
    Type(p.cbTdServer, pg->dsn);
    Type(p.edUserName, pg->userName);
    Type(p.edPassword, pg->password);
    p.Tools.UpdateList->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !p.TablesList->Running(); }, 120000))
        << "the table list";
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_FALSE(p.lblTablesList->isVisible()) << p.lblTablesList->text().toStdString();
    const QStringList tables = ComboItems(p.cbtdTables);
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [](const QString& t) { return t.endsWith("wp_odbc"); });
    ASSERT_NE(table, tables.end()) << tables.join(',').toStdString();
    // `tables` was copied from the box in order, so the position found there is also the box's
    // index.
    p.cbtdTables->setCurrentIndex(int(table - tables.begin()));
    Screenshot(&dialog, "writer-prop-odbc-connection");

    // A single mapped field without a key is enough, since an insert has no WHERE.
    p.FieldDefs = {Field("id", 1, true, false)};
    p.PC->setCurrentIndex(2);
    // ODBC parameters go by position, so the value is a bare "?" where the SQLite and PostgreSQL
    // statements have :F1.
    EXPECT_EQ(Statement(p.tbInsert, Cancel).second.simplified(),
              "insert into " + *table + " (\"id\" ) values (? )");
    testing::ExecODBC(*pg, {"drop table wp_odbc"});
}

// Runs both tests of the fixture once per backend, with BackendName supplying the suffix of the
// test names.
INSTANTIATE_TEST_SUITE_P(Targets, WriterPropToolsDatabase,
                         ::testing::Values(unitest::Backend::SQLite, unitest::Backend::PostgreSql),
                         unitest::BackendName);

}  // namespace
}  // namespace kestrava::editor
