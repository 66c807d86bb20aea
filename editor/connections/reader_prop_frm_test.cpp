/*
 * Drives the source connection dialog through its public widgets and compares what comes back.
 * Records go in through SetConnection and are read back with Connection, so a field the panel
 * drops or mixes up shows as a named difference; other tests click kind buttons, tool-bar actions
 * and OK as a user would. Prompts are recorded by the fixture, and modal windows are answered by a
 * callback queued before the action that opens them. Listings run off the window's thread, so a
 * test that needs their result spins the event loop until the list stops running. Database tests
 * create their own tables and are skipped, or failed on request, when no database is at hand.
 */
#include "editor/connections/reader_prop_frm.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QtTest/QTest>

#include "editor/connections/connection_list.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/delimited_text.h"
#include "editor/connections/table_browser.h"
#include "platform/net/testing/silent_server.h"
#include "reader/data_reader.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "services/google/google_dm.h"
#include "services/slemma/slemma_rest_dm.h"
#include "testing/db/private_database.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/workbench/sql_frm.h"

namespace kestrava::editor {
namespace {

using K = TDataSourceType;
using net::testing::SilentServer;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// Declares `var` as a const record in the caller's scope, so it can't be wrapped in a block of its
// own. FAIL and GTEST_SKIP return from the enclosing function, which must therefore return void:
// use it straight in a test body, before anything that needs the database. With
// KESTRAVA_REQUIRE_SERVERS set, a missing database fails the test instead of skipping it, so a run
// meant to cover the servers can't pass without them. The last line has no semicolon; the caller
// writes it.
#define DATABASE_OR_SKIP(var, which)                               \
    const auto var##Maybe = testing::TestDatabaseSource(which);    \
    if (!var##Maybe) {                                             \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) \
            FAIL() << testing::kNoTestDatabase;                    \
        GTEST_SKIP() << testing::kNoTestDatabase;                  \
    }                                                              \
    const TReaderConnection var = *var##Maybe

// Texts in row order, so comparing the result with a QStringList checks the order and the
// duplicates of a list as well as its names.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Looks the button up by its object name below gbKinds. A name that doesn't exist gives null,
// which the callers dereference without a check, so a renamed button crashes its tests rather than
// failing them.
QAbstractButton* KindButton(TReaderPropPanel& panel, const char* name) {
    return panel.gbKinds->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Every field with a value that survives its control, as written by the
// controls (delimited texts in their own form, counts at least 1).
TReaderConnection Filled(K kind) {
    TReaderConnection c;
    c.ConnectionType = kind;
    c.Description = "Orders of the week";
    c.ConnectionID = 17;
    c.ReaderID = 3;
    // A ticked mask would refill the selection after the refresh on show.
    c.UseTablesMask = false;
    c.TablesMask = "Ord*";
    c.UseFilesMask = true;
    c.FilesMask = "*.csv";
    c.SourceFile = "/data/in.dat";
    c.Directory = "/data";
    c.SearchInSubdirectories = true;
    c.ReadFileContent = true;
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    c.Delimited = true;
    c.Delimiter = "TAB";
    // Two terminators joined by a comma, unlike "{CR}+{LF}", which is one terminator made of two
    // characters.
    c.LineTerminator = "{CR},{LF}";
    c.Quote = "\"";
    c.HeaderLines = 2;
    c.FooterLines = 1;
    // The fields set to "kept" must come back unchanged whatever the kind; Normalised leaves them
    // alone. They catch a read that starts from a fresh record instead of the one last set.
    c.OdbcDsnName = "kept";
    // The loopback address, with port 1 below, keeps a listing started by showing the record on
    // this machine.
    c.Server = "127.0.0.1";
    c.DataBase = "sales";
    c.UserName = "reader";
    c.Password = "secret";
    c.IsTable = true;
    // Must be one of the names in Tables: reading keeps a stored table that is among the selection
    // and otherwise takes the first selected one. The blank and the quotes make it go through the
    // quoting, where it is written as """order lines""" after orders and the semicolon.
    c.Table = "\"order lines\"";
    c.Tables = JoinDelimitedText({"orders", "\"order lines\""}, ';');
    c.SelectStatement = "select 1";
    c.ShowSystemTables = true;
    c.DisableBulkFetch = true;
    c.CrossTable = true;
    c.FirstField = 2;
    c.Blocks = 3;
    c.BlockLength = 4;
    c.RejectedFile = "kept.txt";
    c.RDelimiter = ";";
    c.RQuote = "'";
    c.RIncludeReaderName = true;
    c.AccessVersion = TAccessVersion::Access2007;
    c.SqlBefore = "kept";
    c.Port = 1;
    c.ReadAllTables = false;
    c.ReadAllData = false;
    c.NoOfTablesToRead = 5;
    c.NoOfRecordsToRead = 6;
    // A value the encryption list can give (its index 3 reads as 4) but which "Use SSL" can't,
    // since that box reads as 0 or 1. Normalised relies on this difference.
    c.TLS = 4;
    c.TimeOut = 30;
    c.XMLTableTag = "orders";
    c.XMLRecordTag = "order";
    c.XMLTransformationType = TXMLTransformationType::xttXSLT;
    c.XMLTransformation = "kept";
    c.XMLIgnoreTags = true;
    c.SSLCACert = "ca.pem";
    c.SSLCert = "cert.pem";
    c.SSLKey = "key.pem";
    c.UseUnicode = true;
    c.Compress = true;
    c.GoogleSpreadSheetNo = 2;
    c.Client_id = "client";
    c.Client_Secret = "client secret";
    c.Security_Token = "token";
    c.Environment = "https://127.0.0.1:1";
    c.UseQueryAll = true;
    c.Email = "a@b.c";
    c.SearchString = "x";
    c.ResponseFile = "answer.txt";
    c.BDEDriver = "";
    c.BDEParameters = JoinDelimitedText({"PATH=/data", "USER NAME=x"}, ',');
    c.BasicAuthentication = true;
    c.ProxyPort = 8080;
    c.ProxyServer = "proxy";
    c.ProxyUserName = "pu";
    c.ProxyPassword = "pp";
    c.QueueName = "queue";
    c.ADSource = 1;
    c.ADUseMask = true;
    c.ADMask = "a*";
    c.ReduceMemory = true;
    return c;
}

// What reading gives back for `filled` of its kind.
TReaderConnection Normalised(TReaderConnection c) {
    // Needs a kind that has a layout row, as the pointer is used unchecked. The adjustments below
    // follow the flags of that row, so a changed row moves the expectation along with the panel.
    const TReaderKindLayout& row = *ReaderKindLayout(c.ConnectionType);
    // A kind that reads subdirectories from no page gives false, not the stored value; this field
    // isn't carried over the way an unshown mask is.
    if (row.SubdirectoriesFrom == TReadFrom::None)
        c.SearchInSubdirectories = false;
    if (row.TLSFromUseSSL)
        c.TLS = 0;  // 4 does not tick "Use SSL"
    // The Unicode flag has two possible boxes, one on the file page and one on the server page.
    // Where the kind shows neither, it reads as false although the record said true.
    if (!row.Shows(TReaderControl::FileUnicode) && !row.Shows(TReaderControl::ServerUnicodeAndSSL))
        c.UseUnicode = false;
    // Kinds whose database is a file take its path from the file page, so "sales" gives way to
    // "/data/in.dat".
    if (row.DatabaseFrom == TReadFrom::FilePage)
        c.DataBase = c.SourceFile;
    // These kinds have one combo box for the source, so the selection read back is that single
    // name. It is the bare name, not a delimited list: "order lines" keeps its own quotes without
    // being quoted again.
    if (c.ConnectionType == K::dsGoogleSpreadsheet || c.ConnectionType == K::dsSlemma)
        c.Tables = c.Table;
    return c;
}

// The names of the fields that differ between `a` and `b`.
std::string Differences(const TReaderConnection& a, const TReaderConnection& b) {
    // Collects names rather than stopping at the first mismatch, so one failure message such as
    // "Port TLS " tells everything that was lost. An empty string means the records agree.
    std::string out;
// Compares one field and appends its name, taken from the macro argument itself. A field added to
// TReaderConnection needs a line below, since a field without one can be lost in the round trip
// and no test here would notice.
#define KX_FIELD(f) \
    if (!(a.f == b.f))   \
        out += std::string(#f) + " ";
    KX_FIELD(Description)
    KX_FIELD(ConnectionID)
    KX_FIELD(ReaderID)
    KX_FIELD(ConnectionType)
    KX_FIELD(UseTablesMask)
    KX_FIELD(TablesMask)
    KX_FIELD(UseFilesMask)
    KX_FIELD(FilesMask)
    KX_FIELD(SourceFile)
    KX_FIELD(Directory)
    KX_FIELD(SearchInSubdirectories)
    KX_FIELD(ReadFileContent)
    KX_FIELD(FileEncoding)
    KX_FIELD(Delimited)
    KX_FIELD(Delimiter)
    KX_FIELD(LineTerminator)
    KX_FIELD(Quote)
    KX_FIELD(HeaderLines)
    KX_FIELD(FooterLines)
    KX_FIELD(OdbcDsnName)
    KX_FIELD(Server)
    KX_FIELD(DataBase)
    KX_FIELD(UserName)
    KX_FIELD(Password)
    KX_FIELD(IsTable)
    KX_FIELD(Table)
    KX_FIELD(Tables)
    KX_FIELD(SelectStatement)
    KX_FIELD(ShowSystemTables)
    KX_FIELD(DisableBulkFetch)
    KX_FIELD(CrossTable)
    KX_FIELD(FirstField)
    KX_FIELD(Blocks)
    KX_FIELD(BlockLength)
    KX_FIELD(RejectedFile)
    KX_FIELD(RDelimiter)
    KX_FIELD(RQuote)
    KX_FIELD(RIncludeReaderName)
    KX_FIELD(ExcelVersion)
    KX_FIELD(AccessVersion)
    KX_FIELD(SQL_SEPARATOR)
    KX_FIELD(SqlBefore)
    KX_FIELD(SqlAfter)
    KX_FIELD(Port)
    KX_FIELD(DataPort)
    KX_FIELD(DataPortFrom)
    KX_FIELD(DataPortTo)
    KX_FIELD(ReadAllTables)
    KX_FIELD(ReadAllData)
    KX_FIELD(NoOfTablesToRead)
    KX_FIELD(NoOfRecordsToRead)
    KX_FIELD(TLS)
    KX_FIELD(TimeOut)
    KX_FIELD(XMLTableTag)
    KX_FIELD(XMLRecordTag)
    KX_FIELD(XMLTransformationType)
    KX_FIELD(XMLTransformation)
    KX_FIELD(XMLIgnoreTags)
    KX_FIELD(SSLCACert)
    KX_FIELD(SSLCert)
    KX_FIELD(SSLKey)
    KX_FIELD(LoginRequired)
    KX_FIELD(Passive)
    KX_FIELD(UseHostCommand)
    KX_FIELD(AutoLogin)
    KX_FIELD(UseUnicode)
    KX_FIELD(Compress)
    KX_FIELD(TextMode)
    KX_FIELD(SourceFileCreationDate)
    KX_FIELD(SourceFileSize)
    KX_FIELD(RecordNo)
    KX_FIELD(FirstRecord)
    KX_FIELD(LastRecord)
    KX_FIELD(FirstRecordFile)
    KX_FIELD(LastRecordFile)
    KX_FIELD(OraConnectAs)
    KX_FIELD(GoogleSpreadSheetNo)
    KX_FIELD(Client_id)
    KX_FIELD(Client_Secret)
    KX_FIELD(Security_Token)
    KX_FIELD(Environment)
    KX_FIELD(UseQueryAll)
    KX_FIELD(Email)
    KX_FIELD(SearchString)
    KX_FIELD(ResponseFile)
    KX_FIELD(TransformationName)
    KX_FIELD(PackageName)
    KX_FIELD(TableType)
    KX_FIELD(BDEDriver)
    KX_FIELD(BDEParameters)
    KX_FIELD(AskForPassword)
    KX_FIELD(BasicAuthentication)
    KX_FIELD(ProxyPort)
    KX_FIELD(ProxyServer)
    KX_FIELD(ProxyUserName)
    KX_FIELD(ProxyPassword)
    KX_FIELD(QueueName)
    KX_FIELD(ADSource)
    KX_FIELD(ADUseMask)
    KX_FIELD(ADMask)
    KX_FIELD(ReduceMemory)
#undef KX_FIELD
    return out;
}

// Clicks a kind button on its indicator: the button spans its grid cell,
// wider than its text.
void ClickKind(TReaderPropPanel& panel, const char* name) {
    QAbstractButton* button = KindButton(panel, name);
    // The x of 8 falls on the indicator at the left edge, and half the height is the vertical
    // middle. A click at the centre of the widget could land beyond the text, where a radio button
    // doesn't react.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

class ReaderPropFrm : public ::testing::Test {
  protected:
    // Declared in the fixture because dmTools has to exist before a panel is built and until it is
    // gone: the test's dialogs are locals of its body, so they are destroyed before this member.
    shell::TdmTools tools;
    // Takes the message boxes and file choices that would otherwise wait for a user, and keeps
    // their texts. It is new for each test, so counts of errors and information texts start at
    // zero.
    RecordingPrompter prompter;
};

// Checks the state of a fresh dialog first, then the effect of a kind change. The caption of page
// 1 follows the kind: "Text File(s)" for the kind selected at the start, "PostgreSQL" after the
// click.
TEST_F(ReaderPropFrm, SixPagesAndTheKindButtonsInOneGroup) {
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    EXPECT_EQ(dialog.windowTitle(), "Data Reader Properties");
    ASSERT_EQ(panel.PageControl1->count(), 6);
    const QStringList captions{"General", "Text File(s)", "Source Data", "Text",
                               "Data Reading Restrictions", "Rejected File"};
    dialog.show();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(panel.PageControl1->tabText(i), captions[i]) << i;
    EXPECT_EQ(panel.PageControl1->widget(1), panel.tsODBC);

    const auto buttons = panel.KindButtons->buttons();
    // Counts the disabled and the hidden buttons as well; the group holds them whether or not they
    // can be picked.
    ASSERT_EQ(buttons.size(), 37);
    EXPECT_EQ(panel.SelectedKind(), K::dsText);
    EXPECT_FALSE(KindButton(panel, "rbTwitter")->isEnabled());
    EXPECT_FALSE(KindButton(panel, "rbSugarCRM")->isEnabled());
    EXPECT_TRUE(KindButton(panel, "rbUser")->isHidden());
    EXPECT_TRUE(KindButton(panel, "rbApplication")->isHidden());

    // A click runs the kind change: tab caption, tabs, sub-page, labels.
    ClickKind(panel, "rbPostgreSQL");
    EXPECT_EQ(panel.SelectedKind(), K::dsPostgreSQL);
    EXPECT_EQ(panel.PageControl1->tabText(1), "PostgreSQL");
    EXPECT_FALSE(panel.PageControl1->isTabVisible(3));
    EXPECT_TRUE(panel.PageControl1->isTabVisible(2));
    EXPECT_EQ(panel.pcConnection->currentIndex(), int(TConnectionPage::Server));
    EXPECT_EQ(panel.Label9->text(), "Host Name:");
    // Picking a kind rearranges the tabs but must leave the user on the page with the buttons.
    EXPECT_EQ(panel.PageControl1->currentIndex(), 0);

    ClickKind(panel, "rbText");
    EXPECT_TRUE(panel.PageControl1->isTabVisible(3));
    EXPECT_FALSE(panel.PageControl1->isTabVisible(1));

    // A kind without a button leaves none selected and reads back as ODBC.
    TReaderConnection none;
    // Reading has to give some kind even with no button selected, so this one doesn't survive a
    // round trip.
    none.ConnectionType = K::dsNone;
    panel.SetConnection(none);
    EXPECT_EQ(panel.KindButtons->checkedButton(), nullptr);
    EXPECT_EQ(panel.Connection().ConnectionType, K::dsODBC);
}

// Building the dialog never shows a kind button as a window of its own (on a
// real display each would flash up for a moment).
TEST_F(ReaderPropFrm, NoKindButtonShowsAsAWindowWhileTheDialogIsBuilt) {
    // An application-wide filter that counts Show events of buttons which are windows at that
    // moment. A widget shown before it has a parent is a top-level window, which is the case being
    // ruled out; buttons shown inside the dialog don't count. Returning false lets each event go
    // on to its receiver.
    struct WindowShows : QObject {
        int buttons = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QAbstractButton*>(o);
            if (e->type() == QEvent::Show && w && w->isWindow())
                ++buttons;
            return false;
        }
    } shows;
    // Installed before the dialog is constructed, since the shows in question happen while the
    // pages are being built. It is removed again before `shows` goes out of scope.
    qApp->installEventFilter(&shows);
    TReaderPropFrm dialog;
    dialog.show();
    qApp->removeEventFilter(&shows);
    EXPECT_EQ(shows.buttons, 0);
}

// Every kind with a button: a filled record shown, then read, comes back
// apart from what its kind reads from elsewhere.
TEST_F(ReaderPropFrm, EveryKindRoundTripsAFilledRecord) {
    // The refresh on show must not leave the machine.
    GoogleModule().TokenAddress = "http://127.0.0.1:1/token";
    SlemmaModule().BaseAddress = "http://127.0.0.1:1";
    // One dialog serves all the kinds in turn, so values left in the controls by one kind would
    // show up as differences in the next.
    TReaderPropFrm dialog;
    for (const TReaderKindButton& button : ReaderKindButtons()) {
        // Some buttons stand for no kind and have nothing to store in a record.
        if (!button.Kind)
            continue;
        SCOPED_TRACE(button.Name);
        const TReaderConnection filled = Filled(*button.Kind);
        dialog.SetConnection(filled);
        EXPECT_EQ(dialog.Panel->SelectedKind(), *button.Kind);
        const TReaderConnection read = dialog.Connection();
        const TReaderConnection expected = Normalised(filled);
        EXPECT_EQ(Differences(read, expected), "");
        // A second showing changes nothing more.
        dialog.SetConnection(read);
        EXPECT_EQ(Differences(dialog.Connection(), expected), "");
    }
}

// Several pages have boxes for the same field, and the kind decides which one is read. Each box
// gets a text of its own, so the value read back tells which page it came from.
TEST_F(ReaderPropFrm, KindDependentFieldsReadFromTheirOwnBoxes) {
    TReaderPropPanel panel;
    struct Case {
        K kind;
        QString mask;
        bool subdirectories;
    };
    // The text page says m1 and ticks, the file page m2, the directory page m3.
    const Case cases[] = {{K::dsText, "m1", true},        {K::dsExcel, "m2", true},
                          {K::dsFileSystem, "m3", true},  {K::dsODBC, "stored", false},
                          {K::dsSqLite, "stored", false}, {K::dsXML, "m2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TReaderConnection record;
        record.ConnectionType = c.kind;
        record.FilesMask = "stored";
        // Has to come before the boxes are filled, as showing a record writes them. For the two
        // kinds without a mask box the record's "stored" must survive, while the subdirectories
        // flag reads false despite three ticked boxes.
        panel.SetConnection(record);
        panel.edTextMask->setText("m1");
        panel.edFileMask->setText("m2");
        panel.edDirMask->setText("m3");
        panel.cbTextSubdirectories->setChecked(true);
        panel.cbFileSubdirectories->setChecked(true);
        panel.cbDirSubdirectories->setChecked(true);
        const TReaderConnection read = panel.Connection();
        EXPECT_EQ(read.FilesMask, c.mask);
        EXPECT_EQ(read.SearchInSubdirectories, c.subdirectories);
    }

    // Table: a stored table among the selection stays, else the first selected.
    TReaderConnection record;
    record.ConnectionType = K::dsText;
    record.Table = "B";
    // The stored table is "B" each time. In "A;B" it is selected and stays; in "A;C" it isn't, so
    // the first name, "A", takes over; with nothing selected the table comes back empty.
    for (const auto& [tables, table] : std::vector<std::pair<QString, QString>>{
             {"A;B", "B"}, {"A;C", "A"}, {"", ""}}) {
        record.Tables = tables;
        panel.SetConnection(record);
        EXPECT_EQ(panel.Connection().Table, table) << tables.toStdString();
    }

    // TLS: the encryption list for mail, "Use SSL" for MySQL and PostgreSQL.
    record = {};
    record.ConnectionType = K::dsEmail;
    record.TLS = 1;
    panel.SetConnection(record);
    EXPECT_TRUE(panel.cbUseSSL->isChecked());  // hidden, and not read for POP3
    // The list's index and the stored number differ: index 3 reads back as 4. The ticked "Use SSL"
    // box would have given 1, so a 4 shows that the list was read.
    panel.cbEncryption->setCurrentIndex(3);
    EXPECT_EQ(panel.Connection().TLS, 4);
    // The record still holds TLS 1 from the mail case, but for this kind the box alone decides:
    // ticked gives 1 and unticked gives 0.
    record.ConnectionType = K::dsMySql;
    panel.SetConnection(record);
    panel.cbUseSSL->setChecked(true);
    EXPECT_EQ(panel.Connection().TLS, 1);
    panel.cbUseSSL->setChecked(false);
    EXPECT_EQ(panel.Connection().TLS, 0);
}

// An item with a blank, the delimiter or a quote in it is put in quotes, and its own quotes are
// doubled, so say "hi" becomes "say ""hi""". An empty item is written as "", which keeps it apart
// from no item at all. Splitting the joined text must give the same items back.
TEST_F(ReaderPropFrm, DelimitedTextsQuoteWhatWouldSplit) {
    EXPECT_EQ(JoinDelimitedText({"a", "b c", "d;e", "say \"hi\"", ""}, ';'),
              "a;\"b c\";\"d;e\";\"say \"\"hi\"\"\";\"\"");
    EXPECT_EQ(SplitDelimitedText("a;\"b c\";\"d;e\";\"say \"\"hi\"\"\";\"\"", ';'),
              QStringList({"a", "b c", "d;e", "say \"hi\"", ""}));
    // Unquoted blanks separate as well.
    EXPECT_EQ(SplitDelimitedText("a b;c", ';'), QStringList({"a", "b", "c"}));
    // Braces and the plus sign don't separate, so a CR+LF pair remains one terminator beside {LF}.
    EXPECT_EQ(SplitDelimitedText("{CR}+{LF},{LF}", ','), QStringList({"{CR}+{LF}", "{LF}"}));
    EXPECT_TRUE(SplitDelimitedText("", ';').isEmpty());
}

// Repairs one fault at a time and expects the next check to speak, which pins down their order:
// description, then source table, then database. Each failing check also brings its own page to
// the front, here 0, 2 and 1.
TEST_F(ReaderPropFrm, OkShowsTheFirstFailingCheckOnItsPage) {
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    dialog.OKBtn->click();
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{connmsg::kNoDescription});
    EXPECT_EQ(panel.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(dialog.isVisible());

    panel.DescriptionEdt->setText("Orders");
    ClickKind(panel, "rbSQLite");
    dialog.OKBtn->click();
    EXPECT_EQ(prompter.Texts(PromptKind::Error).last(), connmsg::kNoSourceTable);
    EXPECT_EQ(panel.PageControl1->currentIndex(), 2);

    panel.lbSourceTables->addItem("orders");
    dialog.OKBtn->click();
    EXPECT_EQ(prompter.Texts(PromptKind::Error).last(), connmsg::kNoDatabase);
    EXPECT_EQ(panel.PageControl1->currentIndex(), 1);
    Screenshot(&dialog, "reader_prop_check_failed");

    panel.fe->setText("/data/orders.sqlite");
    dialog.OKBtn->click();
    // Still the three errors from before: an accepted OK adds no message.
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 3u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Salesforce takes one table only.
    TReaderPropFrm salesforce;
    salesforce.show();
    // With the description left out of the checks, the empty box no longer fails first and the
    // table count is reached.
    salesforce.Panel->DescriptionIsMandatory = false;
    ClickKind(*salesforce.Panel, "rbSalesForce");
    salesforce.Panel->lbSourceTables->addItems({"Account", "Contact"});
    salesforce.OKBtn->click();
    EXPECT_EQ(prompter.Texts(PromptKind::Error).last(), connmsg::kJustOneTable);
    EXPECT_EQ(salesforce.Panel->PageControl1->currentIndex(), 2);
}

// A star stands for any run of characters, the empty one included, and a question mark for exactly
// one. So "Order?" takes "Orders", with the mark standing for the s, but not "OrderLines", and
// "a?c" rejects "ab". Upper and lower case differ, and the mask has to cover the whole text:
// "*ORD*" needs its stars to find ORD in the middle.
TEST_F(ReaderPropFrm, WildcardRuleOfSearchAndMask) {
    struct Case {
        const char* text;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {{"Orders", "Ord*", true},      {"orders", "Ord*", false},
                          {"Orders", "Order?", true},    {"OrderLines", "Order?", false},
                          {"anything", "*", true},       {"", "*", true},
                          {"ORDERS", "*ORD*", true},     {"CUSTOMERS", "*ORD*", false},
                          {"a*b", "a*b", true},          {"abc", "a?c", true},
                          {"ab", "a?c", false},          {"aXbXc", "a*b*c", true}};
    for (const Case& c : cases)
        EXPECT_EQ(MatchesTableMask(c.text, c.mask), c.matches) << c.text << " " << c.mask;
}

// The text file source chosen by its button and filled through the
// controls, as a user does.
TEST_F(ReaderPropFrm, ATextSourceFilledThroughTheControls) {
    QTemporaryDir dir;
    const QString file = dir.filePath("orders.csv");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("id;name\r\n1;x\r\n");
    }
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    // Text is already selected in a new dialog, so clicking it alone would change nothing. Going
    // by way of Excel makes the kind change run and shows that it leads back to the text layout.
    ClickKind(panel, "rbExcel");
    ClickKind(panel, "rbText");
    QTest::keyClicks(panel.DescriptionEdt, "Weekly orders");
    // Queued before the click, because the browse button asks for the file within its handler.
    prompter.fileAnswers.push_back(shell::FileChoice{file, 1});
    panel.PageControl1->setCurrentIndex(1);
    panel.feBrowse->click();
    EXPECT_EQ(panel.fe->text(), file);
    panel.PageControl1->setCurrentIndex(3);
    panel.rbDelimited->click();
    panel.cbDataDelimeter->setCurrentText(";");
    panel.seHeader->setValue(1);
    // A new panel may have terminators selected already; without this the result would hold more
    // than the one picked below.
    panel.lbSelTerminators->clear();
    panel.lbAllTerminators->setCurrentRow(3);  // {LF}
    panel.lbAllTerminators->item(3)->setSelected(true);
    panel.btnAddTerminator->click();
    panel.btnAddTerminator->click();  // already there: nothing
    Screenshot(&dialog, "reader_prop_text_format");
    dialog.OKBtn->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << prompter.Texts(PromptKind::Error).join("|").toStdString();
    const TReaderConnection c = dialog.Connection();
    EXPECT_EQ(c.ConnectionType, K::dsText);
    EXPECT_EQ(c.Description, "Weekly orders");
    EXPECT_EQ(c.SourceFile, file);
    EXPECT_TRUE(c.Delimited);
    EXPECT_EQ(c.Delimiter, ";");
    EXPECT_EQ(c.HeaderLines, 1u);
    EXPECT_EQ(c.LineTerminator, "{LF}");
    EXPECT_TRUE(c.ReadAllTables);
    EXPECT_TRUE(c.ReadAllData);
    // Nothing above touches the quote box, so this is the value a new panel starts with.
    EXPECT_EQ(c.Quote, "'");

    // Shown again, an empty terminator list becomes CR+LF.
    dialog.hide();
    TReaderConnection empty = c;
    empty.LineTerminator.clear();
    dialog.SetConnection(empty);
    dialog.show();
    EXPECT_EQ(Items(panel.lbSelTerminators), QStringList{"{CR}+{LF}"});
}

// Whether the table list's listing ended, waited for off the window's thread.
bool Listed(TReaderPropPanel& panel) {
    // Waiting runs the event loop, which lets the end of the listing reach the panel. The limit is
    // two minutes; false means it was still running by then. True says that the listing ended, not
    // that it succeeded, so callers look at the label or at lb afterwards.
    return QTest::qWaitFor([&] { return !panel.TablesList->Running(); }, 120000);
}

// The table lists of a database: the refresh, the incremental search, the
// mask and the move buttons.
void CheckTableLists(TReaderPropPanel& panel, const QString& orders, const QString& orderLines,
                     const QString& customers, const QString& mask, RecordingPrompter& prompter) {
    // The count before the refresh, to show that a finished listing doesn't announce itself in a
    // message box. The asserts here leave this helper and not the calling test, which goes on
    // after a failure.
    const qsizetype informed = prompter.Texts(PromptKind::Information).size();
    panel.tbODBCTools.UpdateList->trigger();
    ASSERT_TRUE(Listed(panel)) << "the table list";
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_FALSE(panel.lblTablesList->isVisible()) << panel.lblTablesList->text().toStdString();
    EXPECT_EQ(prompter.Texts(PromptKind::Information).size(), informed);
    // Looks for the three names rather than comparing the whole list, which may hold other tables.
    for (const QString& name : {orders, orderLines, customers})
        EXPECT_TRUE(panel.lb.contains(name)) << name.toStdString();

    // The search ignores case and finds the text inside a name: "ord" matches both order tables
    // although their names begin with a quote or a schema. It narrows lbAlTables, while lb keeps
    // the full result and refills the list once the box is empty.
    QTest::keyClicks(panel.JvIncSearch, "ord");
    QStringList shown = Items(panel.lbAlTables);
    EXPECT_TRUE(shown.contains(orders) && shown.contains(orderLines));
    EXPECT_FALSE(shown.contains(customers));
    panel.JvIncSearch->clear();
    EXPECT_EQ(Items(panel.lbAlTables), panel.lb);

    // The mask keeps Orders but not OrderLines.
    panel.lbSourceTables->clear();
    // Ticking the box hands the selection to the mask, which is applied as it is typed. The
    // question mark takes the one letter s before the closing quote, so "Orders" fits and
    // "OrderLines" is too long.
    panel.cbUseTablesMask->click();
    QTest::keyClicks(panel.edTablesMask, mask);
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList{orders});
    // Unticked before the buttons are tried, so that what follows is a selection made by hand.
    panel.cbUseTablesMask->click();

    // Moves.
    panel.btnRemoveAllTables->click();
    EXPECT_EQ(panel.lbSourceTables->count(), 0);
    // An index in lb serves as a row of lbAlTables because the search box is empty again and the
    // two were just found equal.
    const int customersRow = int(panel.lb.indexOf(customers));
    panel.lbAlTables->setCurrentRow(customersRow);
    panel.btnAddTable->click();
    panel.btnAddTable->click();
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList{customers});
    // A double click on "orders": the first click makes it current.
    const QPoint at = panel.lbAlTables
                          ->visualItemRect(panel.lbAlTables->item(int(panel.lb.indexOf(orders))))
                          .center();
    // visualItemRect gives viewport coordinates, hence the clicks go to the viewport and not to
    // the list widget.
    QTest::mouseClick(panel.lbAlTables->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(panel.lbAlTables->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList({customers, orders}));
    panel.lbSourceTables->setCurrentRow(0);
    panel.btnRemoveTable->click();
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList{orders});
    panel.btnAddAllTables->click();
    // Orders was selected already and must not appear twice: the whole selection has to equal lb,
    // in its order.
    EXPECT_EQ(Items(panel.lbSourceTables), panel.lb);
    EXPECT_EQ(panel.Connection().Tables, JoinDelimitedText(panel.lb, ';'));
}

// "Browse Data" of a database kind: the browser lists the panel's names
// (refreshed first when there are none, the browser opening once they
// arrive); Cancel changes nothing, OK takes the one table picked and the
// SQL text.
void CheckBrowseData(TReaderPropPanel& panel, const QString& table, RecordingPrompter& prompter,
                     const QString& screenshot) {
    // With no names the action must refresh first. The two odd names and the statement below can't
    // come from the database, so any change made by Cancel would be noticed.
    panel.lb.clear();
    panel.lbSourceTables->clear();
    panel.lbSourceTables->addItems({"kept 1", "kept 2"});
    panel.rbOdbcStatemet->setChecked(true);
    panel.SqlEditorFrm->smEditor->setText("select 'mine'");
    // Registered before the trigger and run on the next modal window. The handle it returns tells
    // whether that window has been answered. The callback picks a row and changes the SQL before
    // it presses Escape, so there is something for Cancel to discard.
    const auto cancelled = testing::AnswerNextModal([](QWidget* window) {
        auto* browser = qobject_cast<TTableBrowserFrm*>(window);
        ASSERT_NE(browser, nullptr);
        browser->sql->lbTablesList->setCurrentRow(0);
        browser->SetSqlText("select 'dropped'");
        QTest::keyClick(browser, Qt::Key_Escape);
    });
    panel.atb1Tools.BrowseData->trigger();
    // The trigger returns while the names are still being read, and the browser opens later from
    // the event loop, so the answer has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *cancelled; }, 120000)) << "the browser";
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_TRUE(panel.lb.contains(table));
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList({"kept 1", "kept 2"}));
    EXPECT_EQ(panel.SqlEditorFrm->smEditor->text(), "select 'mine'");

    QStringList listed;
    const auto picked = testing::AnswerNextModal([&](QWidget* window) {
        auto* browser = static_cast<TTableBrowserFrm*>(window);
        QListWidget* list = browser->sql->lbTablesList;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        // An exact match, as a partial one could also find names that contain this one.
        const QList<QListWidgetItem*> found = list->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.first());
        browser->SetSqlText("select a from " + table);
        browser->resize(browser->sizeHint());
        Screenshot(browser, screenshot);
        QTest::mouseClick(browser->OKBtn, Qt::LeftButton);
    });
    // The names are there by now, so the browser opens and closes within the trigger, and no wait
    // is needed before looking at the answer. The other tool bar's action is used this time, since
    // both run the same handler.
    panel.tbODBCTools.BrowseData->trigger();
    ASSERT_TRUE(*picked);
    EXPECT_EQ(listed, panel.lb);
    // OK replaces the selection: the two kept names are gone and the single table picked remains.
    EXPECT_EQ(Items(panel.lbSourceTables), QStringList{table});
    const TReaderConnection c = panel.Connection();
    EXPECT_EQ(c.SelectStatement, "select a from " + table);
    EXPECT_EQ(c.Tables, JoinDelimitedText({table}, ';'));
}

// Works on real tables, dropped first because an earlier run may have left them in the same
// database. The names are chosen for the mask and the search: two share the beginning "Order", the
// third doesn't.
TEST_F(ReaderPropFrm, SQLiteTableLists) {
    DATABASE_OR_SKIP(lite, testing::TestDatabase::SQLite);
    testing::ExecOn(lite, {"DROP TABLE IF EXISTS Orders", "DROP TABLE IF EXISTS OrderLines",
                           "DROP TABLE IF EXISTS Customers", "CREATE TABLE Orders (a INTEGER)",
                           "CREATE TABLE OrderLines (a INTEGER)",
                           "CREATE TABLE Customers (a INTEGER)"});
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    ClickKind(panel, "rbSQLite");
    panel.fe->setText(lite.DataBase);
    panel.PageControl1->setCurrentIndex(2);
    // SQLite lists its names double-quoted, and the mask sees them so, as
    // the reader does when it runs the job.
    CheckTableLists(panel, "\"Orders\"", "\"OrderLines\"", "\"Customers\"", "\"Order?\"",
                    prompter);
    Screenshot(&dialog, "reader_prop_sqlite_tables");
    CheckBrowseData(panel, "\"Orders\"", prompter, "reader_prop_sqlite_browser");

    // Without names and with a refresh that fails, no browser opens and the
    // failure is said under the list.
    panel.lb.clear();
    // Sits in a folder that doesn't exist, so the database can't be opened there.
    panel.fe->setText(QDir(QDir::tempPath()).filePath("no/such/folder/x.db"));
    panel.tbODBCTools.BrowseData->trigger();
    ASSERT_TRUE(Listed(panel)) << "the failing table list";
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_TRUE(panel.lblTablesList->isVisible());
    EXPECT_FALSE(panel.lblTablesList->text().isEmpty());
    EXPECT_TRUE(panel.lb.isEmpty());
}

// Fills the server page by hand, reads the databases and then the tables. PostgreSQL folds
// unquoted names to lower case, so the mixed-case tables are created and listed with quotes while
// customers goes without; the names and the mask passed on below are spelled accordingly.
TEST_F(ReaderPropFrm, PostgreSQLTableListsAndDatabases) {
    DATABASE_OR_SKIP(shared, testing::TestDatabase::PostgreSql);
    // The lists are compared whole: a database of the test's own.
    const testing::PrivateDatabase own(testing::SharedServer::PostgreSql);
    TReaderConnection pg = shared;
    pg.DataBase = own.Name();
    testing::ExecOn(pg, {"DROP SCHEMA IF EXISTS kx_rp CASCADE", "CREATE SCHEMA kx_rp",
                         "CREATE TABLE kx_rp.\"Orders\" (a INTEGER)",
                         "CREATE TABLE kx_rp.\"OrderLines\" (a INTEGER)",
                         "CREATE TABLE kx_rp.customers (a INTEGER)"});
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    ClickKind(panel, "rbPostgreSQL");
    panel.PageControl1->setCurrentIndex(1);
    panel.cbODBC->setCurrentText(pg.Server);
    panel.sePort->setValue(pg.Port);
    panel.edUserName->setText(pg.UserName);
    panel.edPassword->setText(pg.Password);
    panel.sbRefresh->click();
    // The list is read off the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.DatabaseList->Running(); }, 120000))
        << "the database list";
    ASSERT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_FALSE(panel.lblDatabaseList->isVisible()) << panel.lblDatabaseList->text().toStdString();
    // The box has to offer the test's database on the strength of server, port and login alone; it
    // is selected only afterwards.
    EXPECT_GE(panel.DatabaseEd->findText(pg.DataBase), 0);
    panel.DatabaseEd->setCurrentText(pg.DataBase);
    Screenshot(&dialog, "reader_prop_postgresql");
    panel.PageControl1->setCurrentIndex(2);
    CheckTableLists(panel, "kx_rp.\"Orders\"", "kx_rp.\"OrderLines\"", "kx_rp.customers",
                    "kx_rp.\"Order?\"", prompter);
    CheckBrowseData(panel, "kx_rp.\"Orders\"", prompter, "reader_prop_postgresql_browser");
    testing::ExecOn(pg, {"DROP SCHEMA kx_rp CASCADE"});

    // A metadata error is said under the list, which keeps its names.
    const QStringList before = panel.lb;
    // Breaks the connection while the names from the good listing are still in place, so a refresh
    // that cleared lb before it succeeded would be caught.
    panel.sePort->setValue(1);
    panel.tbODBCTools.UpdateList->trigger();
    ASSERT_TRUE(Listed(panel)) << "the failing table list";
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{});
    EXPECT_TRUE(panel.lblTablesList->isVisible());
    // The message may come from the driver, and the label is on screen, so the password must not
    // appear in it.
    EXPECT_FALSE(panel.lblTablesList->text().contains(pg.Password));
    EXPECT_EQ(panel.lb, before);
    Screenshot(&dialog, "reader_prop_table_list_failed");
}

// Against a server that takes the connection and never answers, the table
// list is read while the window goes on taking events: "Update List", and
// "Browse Data" with no names yet. Each connect runs out at our limit and
// says why under the list, with no box of its own and no browser.
TEST_F(ReaderPropFrm, NoListHoldsTheWindowAndEachSaysItsFailureUnderItsBox) {
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    // Shortens the limit for the listings started below. SetDefaultTimeLimit returns the value it
    // replaces, and the destructor puts that back even when an assert leaves the test early, so
    // later tests keep the usual limit.
    const struct ShortLimit {
        int before = TConnectionList::SetDefaultTimeLimit(2);
        ~ShortLimit() { TConnectionList::SetDefaultTimeLimit(before); }
    } limit;
    struct Case {
        const char* kind;
        QAction* TConnectionTools::*tool;
    };
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    // Ticks only the window's thread can count, while the list waits.
    int ticksWhileListing = 0;
    QTimer timer;
    // Counts while a listing runs. The timer fires from this thread's event loop, so a connect
    // made on this thread would hold the loop and leave the count at zero.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (panel.TablesList->Running())
            ++ticksWhileListing;
    });
    timer.start(10);
    // The first case asks for the list directly, the second gets there through "Browse Data",
    // which must refresh because lb is cleared below.
    for (const Case& c : {Case{"rbPostgreSQL", &TConnectionTools::UpdateList},
                          Case{"rbMySql", &TConnectionTools::BrowseData}}) {
        SCOPED_TRACE(c.kind);
        ClickKind(panel, c.kind);
        panel.PageControl1->setCurrentIndex(1);
        panel.cbODBC->setCurrentText(QStringLiteral("127.0.0.1"));
        panel.sePort->setValue(silent.Port());
        panel.edUserName->setText(QStringLiteral("nobody"));
        panel.DatabaseEd->setCurrentText(QStringLiteral("none"));
        panel.lb.clear();
        // The label is on this page, and isVisible is true only for a widget whose page is on
        // screen.
        panel.PageControl1->setCurrentIndex(2);
        ticksWhileListing = 0;
        (panel.tbODBCTools.*c.tool)->trigger();
        // The click came back while the connect still waits.
        ASSERT_TRUE(panel.TablesList->Running()) << panel.lblTablesList->text().toStdString();
        EXPECT_TRUE(panel.lblTablesList->isVisible());
        // Makes sure the wait is really on the server: a connection that failed before reaching it
        // would pass the later checks without testing the limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Took(); }, 60000))
            << "the listing's connect to reach the server";
        Screenshot(&dialog, QStringLiteral("reader_prop_listing_%1").arg(c.kind));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.TablesList->Running(); }, 120000))
            << "the connect to run out at its limit";
        EXPECT_GT(ticksWhileListing, 0);
        EXPECT_TRUE(panel.lblTablesList->isVisible());
        // The label shows a text starting with "Listing" while the read is under way; the failure
        // has to replace it.
        EXPECT_FALSE(panel.lblTablesList->text().startsWith(QStringLiteral("Listing")))
            << panel.lblTablesList->text().toStdString();
        EXPECT_TRUE(prompter.prompts.empty());
        Screenshot(&dialog, QStringLiteral("reader_prop_list_failed_%1").arg(c.kind));
    }
}

// A loaded connection is listed by itself only once it names where to list
// from: nothing connects for a server, file or folder left empty. A kind
// change drops a listing under way and its status.
TEST_F(ReaderPropFrm, AConnectionIsListedOnlyOnceItNamesWhereToListFrom) {
    SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    const struct ShortLimit {
        int before = TConnectionList::SetDefaultTimeLimit(2);
        ~ShortLimit() { TConnectionList::SetDefaultTimeLimit(before); }
    } limit;
    const QTemporaryDir dir;
    struct Case {
        K kind;
        QString place;  // the server, file or folder
        bool listed;
    };
    const Case cases[] = {
        {K::dsPostgreSQL, "", false},
        {K::dsPostgreSQL, "127.0.0.1", true},
        {K::dsSqLite, " ", false},
        {K::dsSqLite, dir.filePath("none.db"), true},
        {K::dsODBC, "", false},
        {K::dsDbf, "", false},
        {K::dsDbf, dir.path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + " " + c.place.toStdString());
        // A new dialog for each case, so a listing or a place left from the case before can't
        // decide the result.
        TReaderPropFrm dialog;
        TReaderPropPanel& panel = *dialog.Panel;
        TReaderConnection record;
        record.ConnectionType = c.kind;
        // The same text goes into every field that can name a place, and each kind looks at its
        // own. Thus a single space counts as no file for SQLite, while a path to a file that isn't
        // there is still a place to list from.
        record.Server = c.place;
        record.Port = silent.Port();
        record.SourceFile = record.DataBase = c.place;
        record.Directory = c.place;
        dialog.SetConnection(record);
        // Asked right after SetConnection, before the event loop runs again, so a listing that was
        // started can't have been reported as ended yet. The dialog isn't shown: setting the
        // record is enough to start it.
        EXPECT_EQ(panel.TablesList->Running(), c.listed);
        EXPECT_EQ(panel.CanListTables(), c.listed);
        // Success doesn't matter here; the wait lets the listing end before its dialog is
        // destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.TablesList->Running(); }, 120000))
            << "the table list";
    }

    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    ClickKind(panel, "rbPostgreSQL");
    panel.cbODBC->setCurrentText(QStringLiteral("127.0.0.1"));
    panel.sePort->setValue(silent.Port());
    panel.tbODBCTools.UpdateList->trigger();
    ASSERT_TRUE(panel.TablesList->Running());
    ClickKind(panel, "rbMySql");
    // No wait in between: the kind change ends the listing at once, although the server still
    // holds the connection open.
    EXPECT_FALSE(panel.TablesList->Running());
    EXPECT_FALSE(panel.lblTablesList->isVisible());
    EXPECT_TRUE(prompter.prompts.empty());
}

// Tags come from a local file and are read within the trigger, so the boxes can be checked right
// after it. Both get the same entries, since any tag may serve as table or as record.
TEST_F(ReaderPropFrm, XMLTagListsWithoutDone) {
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    ClickKind(panel, "rbXML");
    panel.fe->setText(QStringLiteral(KESTRAVA_TESTDATA_DIR "/editor/xslt/orders.xml"));
    panel.tbODBCTools.UpdateList->trigger();
    EXPECT_TRUE(prompter.Texts(PromptKind::Information).isEmpty());
    EXPECT_GT(panel.cbTableTag->count(), 1);
    EXPECT_EQ(panel.cbRecordTag->count(), panel.cbTableTag->count());
    panel.PageControl1->setCurrentIndex(1);
    Screenshot(&dialog, "reader_prop_xml");

    // A missing file leaves both lists empty.
    panel.fe->setText("/no/such/file.xml");
    panel.tbODBCTools.UpdateList->trigger();
    EXPECT_EQ(panel.cbTableTag->count(), 0);
    EXPECT_EQ(panel.cbRecordTag->count(), 0);
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty());
}

TEST_F(ReaderPropFrm, ToolsOfTheToolBars) {
    std::vector<QUrl> opened;
    // Catches the addresses that would go to the system's browser. Returning true reports them as
    // opened. The vector is declared first because the callback refers to it.
    const kestrava::testing::ScopedShellOpener shellOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();

    // "Browse Data" of a feed opens web addresses only.
    ClickKind(panel, "rbRSS");
    EXPECT_TRUE(panel.tbODBCTools.BrowseData->isVisible());
    EXPECT_FALSE(panel.tbODBCTools.UpdateList->isVisible());
    // Refused with one error and without a call to the opener, as the feed's address may be http
    // or https only.
    panel.edUrl->setText("file:///etc/passwd");
    panel.tbODBCTools.BrowseData->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 1u);
    panel.edUrl->setText("https://example.org/feed");
    panel.atb1Tools.BrowseData->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/feed"));

    // For XML it opens the XML editor on the file.
    ClickKind(panel, "rbXML");
    panel.fe->setText(QStringLiteral(KESTRAVA_TESTDATA_DIR "/editor/xslt/orders.xml"));
    QString caption;
    const auto answered = testing::AnswerNextModal([&caption](QWidget* window) {
        caption = window->windowTitle();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // The editor is modal and opens within the trigger, so by the next line it has been answered
    // and its caption recorded.
    panel.tbODBCTools.BrowseData->trigger();
    EXPECT_TRUE(*answered);
    EXPECT_EQ(caption, "Xml Editor");

    // "SQL Builder" follows the kind.
    ClickKind(panel, "rbSalesForce");
    EXPECT_FALSE(panel.SqlEditorFrm->tbSqlBuilder->isVisible());
    ClickKind(panel, "rbSQLite");
    EXPECT_TRUE(panel.SqlEditorFrm->tbSqlBuilder->isVisible());

    // The ODBC builder: Cancel leaves the server box as it was.
    ClickKind(panel, "rbOdbc");
    EXPECT_TRUE(panel.tbODBCTools.BuildConnectionString->isEnabled());
    panel.cbODBC->setCurrentText("DSN=kept");
    const auto cancelled = testing::AnswerNextModal(
        [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    panel.tbODBCTools.BuildConnectionString->trigger();
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(panel.cbODBC->currentText(), "DSN=kept");
    EXPECT_FALSE(panel.tbODBCTools.BDEAdministrator->isVisible());

    // No BDE is registered here: "BDE Administrator" says so.
    ClickKind(panel, "rbBDE");
    EXPECT_TRUE(panel.tbODBCTools.BDEAdministrator->isVisible());
    EXPECT_FALSE(panel.tbODBCTools.ODBCAdministrator->isVisible());
    panel.atb1Tools.BDEAdministrator->trigger();
    EXPECT_EQ(prompter.Texts(PromptKind::Information),
              QStringList{"The BDE Administrator is not available on this platform."});
    // Still just the feed's address: the message stands in place of opening anything.
    EXPECT_TRUE(opened.size() == 1u);
}

// The connection tab's page stands right above the user name, however tall
// the dialog; a page whose box grows (an OLE DB connection string) takes the room.
TEST_F(ReaderPropFrm, TheConnectionTabLeavesNoBandAboveTheUserName) {
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    const auto top = [&](QWidget* w) { return w->mapTo(&dialog, QPoint(0, 0)); };
    // The first row below the stack that shows.
    const auto gapAbove = [&](QWidget* w) {
        // The next row depends on the kind: where the user name panel is hidden, the timeout box
        // is the first one below the stack.
        QWidget* below = panel.PasswordPanel->isVisible() ? panel.PasswordPanel : panel.seTimeout;
        // From the bottom edge of `w` to the top of the next row, both in the dialog's
        // coordinates; they have different parents, so their own positions can't be compared.
        return top(below).y() - top(w).y() - w->height();
    };
    // Allows for the margins and spacings of the nested layouts in the style's own measure. With a
    // spacing of 6, for example, the limit is 3 * 6 + 12 = 30 pixels.
    const int band = 3 * dialog.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + 12;
    std::vector<int> memoHeights;
    // Both sizes are worked out before the first resize, so the second is the original height plus
    // 300.
    for (const QSize size : {dialog.size(), dialog.size() + QSize(0, 300)}) {
        dialog.resize(size);
        ClickKind(panel, "rbPostgreSQL");
        panel.PageControl1->setCurrentIndex(1);
        // Lets the pending layout requests run; without this the positions below could be those
        // from before the resize or the kind change.
        QCoreApplication::processEvents();
        EXPECT_LE(gapAbove(panel.cbServerUnicode), band) << "height " << size.height();
        EXPECT_EQ(top(panel.cbServerUnicode).x(), top(panel.PasswordPanel).x());
        Screenshot(&dialog, QStringLiteral("reader_prop_postgresql_connection_%1").arg(size.height()));

        ClickKind(panel, "rbOleDB");
        panel.PageControl1->setCurrentIndex(1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel.mOleDbConnection->isVisible());
        EXPECT_LE(gapAbove(panel.mOleDbConnection), band) << "height " << size.height();
        memoHeights.push_back(panel.mOleDbConnection->height());
        Screenshot(&dialog, QStringLiteral("reader_prop_oledb_connection_%1").arg(size.height()));
    }
    // Of the 300 pixels added to the dialog at least 250 must reach the connection string's box,
    // which leaves some play for rounding and for other rows.
    EXPECT_GE(memoHeights[1], memoHeights[0] + 250);
}

// Makes pictures and asserts nothing itself. The five kinds are shown with pages 1, 2 and 4, as
// far as each kind has them.
TEST_F(ReaderPropFrm, ScreenshotsOfThePagesByKind) {
    TReaderPropFrm dialog;
    TReaderPropPanel& panel = *dialog.Panel;
    dialog.show();
    Screenshot(&dialog, "reader_prop_general");
    for (const char* name : {"rbExcel", "rbOdbc", "rbXML", "rbPostgreSQL", "rbEventLog"}) {
        ClickKind(panel, name);
        for (int page : {1, 2, 4}) {
            // A kind hides the tabs it has no use for, and a picture of such a page would show
            // something a user can't reach.
            if (!panel.PageControl1->isTabVisible(page))
                continue;
            panel.PageControl1->setCurrentIndex(page);
            Screenshot(&dialog, QStringLiteral("reader_prop_%1_page%2").arg(name).arg(page));
        }
    }
    panel.PageControl1->setCurrentIndex(5);
    Screenshot(&dialog, "reader_prop_rejected");
}

}  // namespace
}  // namespace kestrava::editor
