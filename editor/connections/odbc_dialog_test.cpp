/*
 * Runs the ODBC string helpers and both dialogs against tables of strings and, where a test needs
 * one, an installed driver. The string and grid tests work on plain values. The builder tests
 * drive real modal windows: a handler is queued with AnswerNextModal, then the call that opens the
 * window blocks until that handler has closed it, and an inner handler answers the keyword grid
 * opened from the builder. Message boxes land in a RecordingPrompter, so texts and their absence
 * can be compared. Two builder tests finish by connecting with the built string, which shows that
 * what was taken out of it is enough to log in again.
 */
#include "editor/connections/odbc_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/testing/odbc_test_env.h"
#include "testing/scoped_env.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"

namespace kestrava::editor {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

TEST(ODBCStringParts, CredentialsLeaveAndDriverAnswersBecomeStorable) {
    struct Case {
        const char* text;
        const char* kept;
        const char* user;
        const char* password;
    };
    // In the second case the "}}" does not end the braces, so the value of pwd runs to the "}"
    // before ";Database" and comes out as "a;b}c". The last case covers blanks around key and
    // value (" uid = u " gives "u") and an empty PWD, which leaves the string but sets nothing.
    const Case cases[] = {
        {"DRIVER={PostgreSQL Unicode};SERVER=h;UID=kestrava;PWD=secret",
         "DRIVER={PostgreSQL Unicode};SERVER=h", "kestrava", "secret"},
        // A braced value keeps its ";" and "}}" and loses the braces.
        {"DRIVER={x};pwd={a;b}}c};Database={d;e}", "DRIVER={x};Database={d;e}", "", "a;b}c"},
        // A data source name has neither and stays as it is.
        {"kestrava_sqlite", "kestrava_sqlite", "", ""},
        {"DSN=dsn; uid = u ;PWD=", "DSN=dsn", "u", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case: a missing or empty entry leaves its field alone, so a shared object
        // would still hold "secret" from the first case where later ones expect "".
        TODBCCredentials credentials;
        EXPECT_EQ(TakeODBCCredentials(c.text, credentials), c.kept);
        EXPECT_EQ(credentials.UserName, c.user);
        EXPECT_EQ(credentials.Password, c.password);
    }

    // The SQLite driver's answer names no driver and lists its defaults empty.
    TODBCCredentials credentials{"kept", "kept"};
    // The empty DSN turns into "DRIVER={SQLite3}" in front, StepAPI and NoTXN go because they are
    // empty, and Timeout=100 stays. The empty PWD must not overwrite the "kept" set above.
    EXPECT_EQ(
        StorableODBCString(
            "SQLite3", "DSN=;Database=/tmp/a b.db;StepAPI=;Timeout=100;NoTXN=;PWD=", credentials),
        "DRIVER={SQLite3};Database=/tmp/a b.db;Timeout=100");
    EXPECT_EQ(credentials.Password, "kept");
    // The same credentials object again, now with values to take, so both fields are replaced and
    // lose their braces. This answer names its driver and has no DSN, so nothing is put in front.
    EXPECT_EQ(
        StorableODBCString("MariaDB Unicode", "DRIVER={MariaDB Unicode};Server=h;UID={u};PWD={p;q}",
                           credentials),
        "DRIVER={MariaDB Unicode};Server=h");
    EXPECT_EQ(credentials.UserName, "u");
    EXPECT_EQ(credentials.Password, "p;q");
}

// Double-clicks `text` in `list`.
void DoubleClick(QListWidget* list, const QString& text) {
    // Exact match, and one hit only. A failed ASSERT returns from this helper alone; the calling
    // test goes on.
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    list->setCurrentItem(items.first());
    // The rectangle is in viewport coordinates, so both clicks go to the viewport and not to the
    // list widget itself.
    const QRect rect = list->visualItemRect(items.first());
    // The view takes a double click only on the entry that the press before it hit.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // On a driver this opens the keyword grid and comes back only once that is closed, so its
    // AnswerNextModal has to be queued before the call.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Column 0 holds the key, column 1 the value. The comparison is case-sensitive: "DATABASE" does
// not find a row "Database". An unknown key is a non-fatal failure, so a modal handler still goes
// on to close its window.
void SetKeyword(QTableWidget* grid, const QString& key, const QString& value) {
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->text() == key) {
            grid->item(row, 1)->setText(value);
            return;
        }
    ADD_FAILURE() << "no keyword " << key.toStdString();
}

// Keeps the row order, so the comparisons below also pin the order of the rows.
QStringList Keywords(QTableWidget* grid) {
    QStringList keys;
    for (int row = 0; row < grid->rowCount(); ++row)
        keys << grid->item(row, 0)->text();
    return keys;
}

TEST(ODBCKeywordGrid, DriverKeysAndTheCurrentStringFillItAndThePasswordIsMasked) {
    // A registration with keys of its own besides the driver manager's.
    const QStringList attributes{"Description=Demo", "Driver=/usr/lib/demo.so", "DontDLClose=1",
                                 "Servername=localhost", "Protocol=7.4"};
    TODBCKeywordsDlgFrm grid("Demo", attributes,
                             "DRIVER={Demo};Servername=db;Extra={a;b};UID=typed",
                             TODBCCredentials{"", "se;cret"});
    EXPECT_EQ(grid.windowTitle(), "Demo");
    // Description, Driver and DontDLClose are dropped as registration keys. The driver's own keys
    // come first, then Extra, which only the current string has, then the five fixed ones.
    EXPECT_EQ(Keywords(grid.KeywordsGrid), (QStringList{"Servername", "Protocol", "Extra", "SERVER",
                                                        "DATABASE", "PORT", "UID", "PWD"}));
    QStringList values;
    for (int row = 0; row < grid.KeywordsGrid->rowCount(); ++row)
        values << grid.KeywordsGrid->item(row, 1)->text();
    // "db" from the string wins over the registered default "localhost", while Protocol keeps its
    // default. The user name in the credentials is empty, so UID keeps "typed" from the string.
    // The PWD item holds the plain text; masking concerns only how it is drawn.
    EXPECT_EQ(values, (QStringList{"db", "7.4", "a;b", "", "", "", "typed", "se;cret"}));
    // The credentials stay out; a value with ";" is braced.
    SetKeyword(grid.KeywordsGrid, "PORT", "5432");
    // SERVER and DATABASE are still empty and therefore left out. Extra was shown as "a;b" and
    // gets its braces back, or its ";" would split the entry.
    EXPECT_EQ(grid.InputString(), "DRIVER={Demo};Servername=db;Protocol=7.4;Extra={a;b};PORT=5432");

    // The password cell shows dots (looked at in the screenshot).
    grid.KeywordsGrid->scrollToBottom();
    Screenshot(&grid, "odbc_keywords_masked");

    // Another driver's string fills nothing.
    TODBCKeywordsDlgFrm other("Other", {}, "DRIVER={Demo};Servername=db", {});
    EXPECT_EQ(Keywords(other.KeywordsGrid),
              (QStringList{"SERVER", "DATABASE", "PORT", "UID", "PWD"}));
}

TEST(ODBCBuilder, BuildsAndTestsASQLiteStringFromTheInstalledDriver) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    RecordingPrompter prompter;
    TODBCCredentials credentials;
    // Starts non-empty so that the check after the dialog fails if the handler never ran.
    QString memoBefore = "not empty";
    QStringList keys;
    AnswerNextModal([&](QWidget* modal) {
        auto* builder = qobject_cast<TODBCDlgFrm*>(modal);
        ASSERT_NE(builder, nullptr);
        EXPECT_EQ(builder->windowTitle(), "ODBC Connection Builder");
        EXPECT_EQ(builder->DriversLbl->text(), "&Instaled ODBC Drivers:");
        EXPECT_EQ(builder->DriversLb->toolTip(), "Double click to create a connection string");
        // Tied to the drivers registered on the test machine: registering one more changes this
        // count and possibly entry 0.
        EXPECT_EQ(builder->DriversLb->count(), 4);  // SQLite, PostgreSQL, MariaDB, mdbtools
        EXPECT_EQ(builder->DriversLb->item(0)->text(), sqlite.driver);
        EXPECT_FALSE(builder->DataSourcesLb->findItems(sqlite.dsn, Qt::MatchExactly).isEmpty());
        memoBefore = builder->ConnectionMemo->toPlainText();

        // Queued from inside the builder's handler, since the grid opens while the builder is
        // still running.
        AnswerNextModal([&](QWidget* grid) {
            auto* keywords = qobject_cast<TODBCKeywordsDlgFrm*>(grid);
            ASSERT_NE(keywords, nullptr);
            keys = Keywords(keywords->KeywordsGrid);
            SetKeyword(keywords->KeywordsGrid, "DATABASE",
                       qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE"));
            Screenshot(keywords, "odbc_keywords");
            keywords->OKBtn->click();
        });
        DoubleClick(builder->DriversLb, sqlite.driver);
        // The driver answers with its own spelling of the keys.
        EXPECT_EQ(builder->ConnectionMemo->toPlainText(),
                  "DRIVER={SQLite3};Database=" + qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE"));
        builder->TestBtn->click();
        EXPECT_EQ(prompter.Texts(PromptKind::Information),
                  QStringList{"The connection succeeded."});
        Screenshot(builder, "odbc_builder");
        builder->OKBtn->click();
    });
    // Blocks until the handler above has clicked OK; the checks that follow use what it captured.
    const QString built = BuildODBCConnectionString("DSN=old", credentials);
    EXPECT_TRUE(memoBefore.isEmpty()) << "the given text is not shown";
    EXPECT_EQ(keys, (QStringList{"SERVER", "DATABASE", "PORT", "UID", "PWD"}));
    EXPECT_EQ(built,
              "DRIVER={SQLite3};Database=" + qEnvironmentVariable("KESTRAVA_ODBC_SQLITE_FILE"));
    EXPECT_TRUE(prompter.Texts(PromptKind::Error).isEmpty())
        << prompter.Texts(PromptKind::Error).join("\n").toStdString();

    // The built string connects through the engine's ODBC layer as it is.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    // EXPECT and not ASSERT, so that the handles are freed below even when connecting fails.
    EXPECT_TRUE(ODBCConnect(env, dbc, built, {}, {}, error)) << error.toStdString();
    FreeODBCHandles(env, dbc);
}

TEST(ODBCBuilder, CancelAndAnOKWithNothingBuiltKeepTheCallersText) {
    KESTRAVA_REQUIRE_ODBC_SQLITE(sqlite);
    RecordingPrompter prompter;
    TODBCCredentials credentials{"u", "p"};
    AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(BuildODBCConnectionString("DSN=old", credentials), "DSN=old");
    EXPECT_EQ(credentials.UserName, "u");

    AnswerNextModal([](QWidget* modal) { static_cast<TODBCDlgFrm*>(modal)->OKBtn->click(); });
    // An empty memo on OK gives back the caller's string, not an empty one.
    EXPECT_EQ(BuildODBCConnectionString("DSN=old", credentials), "DSN=old");
    EXPECT_TRUE(prompter.prompts.empty());
}

// Gives a default source when none is named "pg"; the callers see that by its empty dataSourceName
// and skip.
testing::ODBCTestSource PostgreSQLSource() {
    for (const testing::ODBCTestSource& source : testing::ODBCTestSources())
        if (source.name == "pg")
            return source;
    return {};
}

// The PostgreSQL source here: the SQLite driver leaks a little on every
// connect by data source name, which the sanitized build would report.
TEST(ODBCBuilder, ADataSourceNameIsTakenAndTestedWithTheCallersCredentials) {
    const testing::ODBCTestSource pg = PostgreSQLSource();
    if (pg.dataSourceName.isEmpty())
        GTEST_SKIP() << "no PostgreSQL data source";
    RecordingPrompter prompter;
    TODBCCredentials credentials{pg.userName, pg.password};
    AnswerNextModal([&](QWidget* modal) {
        auto* builder = static_cast<TODBCDlgFrm*>(modal);
        DoubleClick(builder->DataSourcesLb, pg.dataSourceName);
        builder->TestBtn->click();
        builder->OKBtn->click();
    });
    // The name has no UID or PWD entry to take, so it comes back as it is and the caller's
    // password survives.
    EXPECT_EQ(BuildODBCConnectionString("DSN=old", credentials), pg.dataSourceName);
    EXPECT_EQ(prompter.Texts(PromptKind::Information), QStringList{"The connection succeeded."});
    EXPECT_EQ(credentials.Password, pg.password);
}

TEST(ODBCBuilder, PostgreSQLCredentialsLeaveTheStringAndAFailureKeepsTheGrid) {
    const testing::ODBCTestSource pg = PostgreSQLSource();
    if (pg.dataSourceName.isEmpty())
        GTEST_SKIP() << "no PostgreSQL data source";
    RecordingPrompter prompter;
    TODBCCredentials credentials;
    QString afterCancel;
    // Fills the five fixed keywords and returns the typed grid, so that each handler differs only
    // in the password and the button it presses.
    const auto fill = [&](QWidget* grid, const QString& password) {
        auto* keywords = static_cast<TODBCKeywordsDlgFrm*>(grid);
        SetKeyword(keywords->KeywordsGrid, "SERVER", qEnvironmentVariable("KESTRAVA_PG_HOST"));
        SetKeyword(keywords->KeywordsGrid, "PORT", qEnvironmentVariable("KESTRAVA_PG_PORT"));
        SetKeyword(keywords->KeywordsGrid, "DATABASE", qEnvironmentVariable("KESTRAVA_PG_DB"));
        SetKeyword(keywords->KeywordsGrid, "UID", pg.userName);
        SetKeyword(keywords->KeywordsGrid, "PWD", password);
        return keywords;
    };
    AnswerNextModal([&](QWidget* modal) {
        auto* builder = static_cast<TODBCDlgFrm*>(modal);
        // A marker: cancelling the grid must leave the memo's text as it was.
        builder->ConnectionMemo->setPlainText("typed");
        // A wrong password: the message, the grid stays open, then Cancel.
        AnswerNextModal([&](QWidget* grid) {
            auto* keywords = fill(grid, "wrong");
            keywords->OKBtn->click();
            EXPECT_TRUE(keywords->isVisible());
            const QStringList errors = prompter.Texts(PromptKind::Error);
            // Fatal because errors[0] is read next.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith("SQLDriverConnect Failed:"))
                << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains("password authentication failed"));
            // The failed OK left the grid open, so it has to be closed here before DoubleClick can
            // return.
            keywords->CancelBtn->click();
        });
        DoubleClick(builder->DriversLb, pg.driver);
        afterCancel = builder->ConnectionMemo->toPlainText();

        AnswerNextModal([&](QWidget* grid) {
            auto* keywords = fill(grid, pg.password);
            Screenshot(keywords, "odbc_keywords_postgresql");
            keywords->OKBtn->click();
        });
        DoubleClick(builder->DriversLb, pg.driver);
        EXPECT_FALSE(builder->ConnectionMemo->toPlainText().contains("PWD=", Qt::CaseInsensitive))
            << builder->ConnectionMemo->toPlainText().toStdString();
        // The memo holds no password by now, so this succeeds only with the credentials the
        // builder took over from the grid.
        builder->TestBtn->click();
        builder->OKBtn->click();
    });
    const QString built = BuildODBCConnectionString({}, credentials);
    EXPECT_EQ(afterCancel, "typed");
    EXPECT_TRUE(built.startsWith("DRIVER={PostgreSQL Unicode};")) << built.toStdString();
    EXPECT_FALSE(built.contains("PWD", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_FALSE(built.contains("UID", Qt::CaseInsensitive)) << built.toStdString();
    EXPECT_EQ(credentials.UserName, pg.userName);
    EXPECT_EQ(credentials.Password, pg.password);
    EXPECT_EQ(prompter.Texts(PromptKind::Information), QStringList{"The connection succeeded."});

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    // The credentials go in beside the string, as they were handed back.
    EXPECT_TRUE(ODBCConnect(env, dbc, built, credentials.UserName, credentials.Password, error))
        << error.toStdString();
    FreeODBCHandles(env, dbc);
}

TEST(ODBCAdministrator, OpensTheUsersOdbcIniCreatedPrivateWhenMissing) {
    RecordingPrompter prompter;
    // Declared before the environment override and the opener, so it is destroyed after them. The
    // path inside it does not exist yet, which makes the first run create the file.
    QTemporaryDir dir;
    const QString ini = dir.filePath("odbc.ini");
    const kestrava::testing::ScopedEnv odbcIni("ODBCINI", ini.toUtf8());
    QList<QUrl> opened;
    // Captured by reference: setting it to false later makes the same opener refuse.
    bool opens = true;
    const kestrava::testing::ScopedShellOpener opener([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    RunODBCAdministrator();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(ini)});
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_TRUE(QFile::exists(ini));
    // Data source files can hold passwords, so neither group nor others may read or write the new
    // file.
    EXPECT_FALSE(QFile::permissions(ini) & others);
    opens = false;
    // The file exists this time; only the refused opening leads to the error box.
    RunODBCAdministrator();
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              QStringList{"Cannot open the ODBC data source file " + ini});
}

}  // namespace
}  // namespace kestrava::editor
