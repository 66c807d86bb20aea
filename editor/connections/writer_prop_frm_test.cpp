#include "editor/connections/writer_prop_frm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>

#include "core/connection/settings_line.h"
#include "engine/metadata/timp_dm.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "testing/ui/recording_prompter.h"
#include "testing/ui/screenshot.h"

namespace kestrava::editor {
namespace {

using K = TDataTargetType;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

void ChooseKind(TWriterPropPanel& panel, const char* name) {
    auto* button = panel.gbKinds->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    panel.PC->setCurrentIndex(0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    ASSERT_TRUE(button->isChecked()) << name;
}

void Type(QWidget* edit, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(edit))
        edit = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->clear();
    if (auto* spin = qobject_cast<QSpinBox*>(edit)) {
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
    }
    QTest::keyClicks(edit, text);
}

// A record whose every field survives its control for `kind`.
TWriterConnection Filled(K kind) {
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
    c.TargetFile = "/data/out/orders.dat";
    c.CreateHeader = true;
    c.FileEncoding = TZubFileEncoding::ftUTF8;
    c.Delimited = true;
    c.Delimiter = "TAB";
    c.Quote = "\"";
    c.Overwrite = false;
    c.SQL_SEPARATOR = "GO";
    c.SqlInsert = "kept";
    c.BDEParameters = "kept";
    c.Header = "kept";
    c.ExcelVersion = TExcelVersion::Excel2007;
    c.AccessVersion = TAccessVersion::Access2007;
    c.Port = 5433;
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
    c.TransformationType = TTransformationType::ttUPDATE;
    return c;
}

// Each field the layout reads from a control of its own comes back as set;
// reading twice gives the same record.
TEST(WriterPropFrm, EveryKindRoundTripsThroughTheDialog) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    for (const TTargetKindButton& b : TargetKindButtons()) {
        if (!b.kind)
            continue;
        SCOPED_TRACE(b.name);
        const TWriterConnection in = Filled(*b.kind);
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
        EXPECT_EQ(out.BDEParameters, "kept");
        EXPECT_EQ(out.Header, "kept");
        EXPECT_EQ(out.Client_id, in.Client_id);
        EXPECT_EQ(out.Security_Token, in.Security_Token);
        EXPECT_EQ(out.Environment, in.Environment);
        EXPECT_EQ(out.ServerName, in.ServerName);
        EXPECT_EQ(out.Database,
                  WriterPropLayout(*b.kind, TTargetTableType::ttTable).DatabaseFromFile
                      ? in.TargetFile
                      : in.Database);
        dialog.SetConnection(out);
        EXPECT_EQ(dialog.Connection(), out);
    }
}

TEST(WriterPropFrm, KindChangeAppliesTheKindsLayout) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;
    EXPECT_EQ(p.SelectedTargetType(), K::dtText);
    EXPECT_EQ(p.PC->currentIndex(), 0);
    EXPECT_FALSE(p.PC->isTabVisible(3));

    ChooseKind(p, "rbOracle");
    EXPECT_EQ(p.PC->tabText(1), "Oracle Database");
    EXPECT_EQ(p.Label17->text(), "Tns Name:");
    EXPECT_EQ(p.pcAdv->currentIndex(), 0);
    EXPECT_EQ(p.cbSqlDelimiter->currentText(), "/");
    EXPECT_TRUE(p.rbProcedure->isEnabled());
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
    EXPECT_EQ(p.TargetLbl->text(), "Sheet Name:");
    EXPECT_TRUE(p.Layout().Version == TVersionList::Excel);
    EXPECT_FALSE(p.PC->isTabVisible(2));
    EXPECT_EQ(p.pcAdv->currentIndex(), 4);

    ChooseKind(p, "rbPostgreSQL");
    EXPECT_EQ(p.Label17->text(), "Host Name:");
    EXPECT_TRUE(p.PC->isTabVisible(2));
    p.PC->setCurrentIndex(2);
    EXPECT_EQ(p.rgTransformation->count(), 5);
    EXPECT_EQ(p.rgTransformation->item(0)->text(), "Add All Records");
}

TEST(WriterPropFrm, ReadRulesThroughTheControls) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;

    // Excel only adds, whatever the list says.
    ChooseKind(p, "rbExcel");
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
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttUPDATE));
    EXPECT_TRUE(p.Connection().USEDpl);
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttADDONLY));
    EXPECT_FALSE(p.Connection().USEDpl);
    p.rgTransformation->setCurrentRow(int(TTransformationType::ttUPDATE));
    p.rbProcedure->click();
    c = p.Connection();
    EXPECT_FALSE(c.USEDpl);
    EXPECT_EQ(c.TransformationType, TTransformationType::ttADD);
    EXPECT_EQ(c.TableType, TTargetTableType::ttStoredProcedure);

    ChooseKind(p, "rbOdbc");
    p.rbTable->click();
    p.rbOnceCompleted->setChecked(true);
    EXPECT_FALSE(p.Connection().CommitData);
    ChooseKind(p, "rbOleDB");
    EXPECT_TRUE(p.Connection().CommitData);

    // The encryption list is stored as its index.
    ChooseKind(p, "rbSMTP");
    p.cbEncryption->setCurrentIndex(0);
    EXPECT_EQ(p.Connection().TLS, 0);
    p.cbEncryption->setCurrentIndex(3);
    EXPECT_EQ(p.Connection().TLS, 3);
    EXPECT_FALSE(p.cbEncryption->isEditable());
}

// The checks run on OK: the dialog stays open with the check's page and text.
TEST(WriterPropFrm, FailingCheckShowsItsPageAndMessage) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;

    ChooseKind(p, "rbOdbc");
    p.PC->setCurrentIndex(1);
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    EXPECT_EQ(prompter.Texts(PromptKind::Error), QStringList{"Please provide the Description"});
    EXPECT_EQ(p.PC->currentIndex(), 0);
    EXPECT_TRUE(dialog.isVisible());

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
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 3);
}

TEST(WriterPropFrm, TextFileTarget) {
    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
    TWriterPropPanel& p = *dialog.Panel;
    Type(p.DescriptionEdt, "Export");
    ChooseKind(p, "rbText");
    p.PC->setCurrentIndex(1);
    EXPECT_EQ(p.PC->tabText(1), "Text File");
    Type(p.fe, "/tmp/out.txt");
    p.rbDelimited->click();
    p.cbDelimiter->setCurrentIndex(p.cbDelimiter->findText("TAB"));
    p.cbFileEncoding->setCurrentIndex(1);
    p.cbCreateHeader->click();
    p.rbAppend->click();
    p.cbNoEndOfLine->click();
    Screenshot(&dialog, "writer-prop-text-connection");
    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    const TWriterConnection c = dialog.Connection();
    EXPECT_EQ(c.ConnectionType, K::dtText);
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

TEST_P(WriterPropDatabase, ConnectionReadBackOpensTheDatabase) {
    using unitest::Backend;
    const Backend backend = GetParam();
    QTemporaryDir dir;
    const auto target = unitest::TestTarget(backend, dir);
    KESTRAVA_UNI_TARGET_OR_SKIP(target);
    {
        auto session = db::Session::open(target->settings);
        session->execute("drop table if exists wp_orders");
        session->execute("create table wp_orders (id integer, name varchar(20))");
    }

    RecordingPrompter prompter;
    TWriterPropFrm dialog;
    dialog.show();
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
    p.PC->setTabVisible(3, true);
    p.PC->setCurrentIndex(3);
    Screenshot(&dialog, "writer-prop-" + shot + "-error-handling");

    QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const TWriterConnection c = dialog.Connection();
    const TWriterConnection expected = unitest::WriterConnection(backend, *target);
    EXPECT_EQ(c.ConnectionType, expected.ConnectionType);
    EXPECT_EQ(c.Database, expected.Database);
    EXPECT_EQ(c.TargetTable, "wp_orders");
    EXPECT_EQ(c.TransformationType, TTransformationType::ttADDUPDATE);
    if (backend == Backend::PostgreSql) {
        EXPECT_EQ(c.ServerName, expected.ServerName);
        EXPECT_EQ(c.Port, expected.Port);
        EXPECT_EQ(c.UserName, expected.UserName);
        EXPECT_EQ(c.Password, expected.Password);
        EXPECT_EQ(c.TLS, 0);
    }

    TReaderConnection source;
    WConnectionToRConnection(c, source);
    TimpDM dm;
    QStringList tables;
    dm.GetTablesListR(source, tables, false, false);
    EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](QString t) {
        return t.remove(QLatin1Char('"')).endsWith("wp_orders");
    })) << tables.join(',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, WriterPropDatabase,
                         ::testing::Values(unitest::Backend::SQLite, unitest::Backend::PostgreSql),
                         unitest::BackendName);

}  // namespace
}  // namespace kestrava::editor
