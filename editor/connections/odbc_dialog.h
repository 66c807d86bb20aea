// TODBCDlgFrm: the ODBC connection-string builder behind "Build Connection
// String" of the connection dialogs, and BuildODBCConnectionString, which runs
// it.
//
// unixODBC drivers bring no setup dialogs of their own, so a double click on
// a driver opens TODBCKeywordsDlgFrm, a grid of the driver's keywords; its OK
// completes the string through the driver (SQLDriverConnectW without
// prompting), which also tests it. A double click on a data source takes its
// name, which the connection dialogs connect to by name.
//
// User name and password never stay in a built string: they are taken out of
// the completed string and out of the memo's text on OK and handed back
// apart (TODBCCredentials), so that the dialogs can keep the password in
// their masked box; the password is never shown.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "widgets/dialogs/dlg_frm.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kestrava::editor {

struct TODBCCredentials {
    QString UserName;
    QString Password;
};

// One "key=value" entry of an ODBC connection string; the value as written
// (braces kept), so that entries join again unchanged.
struct TODBCStringEntry {
    QString Key;  // trimmed
    QString Value;
};

// Splits at ";" outside braces ("}}" inside braces is one "}"); empty parts
// are dropped; a part without "=" becomes a key with an empty value.
std::vector<TODBCStringEntry> SplitODBCString(const QString& text);
QString JoinODBCString(const std::vector<TODBCStringEntry>& entries);
// A value as written without its braces ("{a}}b}" gives "a}b").
QString UnbracedODBCValue(const QString& value);

// `text` without its UID and PWD entries (keys without case), whose values
// go to `credentials` when they are not empty; `text` itself when it has
// neither (a data source name stays as it is).
QString TakeODBCCredentials(const QString& text, TODBCCredentials& credentials);

// What a driver's completion returns, made storable: the credentials taken
// out, the entries the driver left empty dropped, and an empty DSN replaced
// by "DRIVER={driver}" in front (the SQLite driver answers without its
// DRIVER key).
QString StorableODBCString(const QString& driver, const QString& completed,
                           TODBCCredentials& credentials);

// Completes `input` through its driver without prompting. The answer is read
// by the length the driver reports, again with a larger buffer when it did
// not fit. The connection is closed and both handles freed. False with the
// driver manager's text (passwords masked) in `error` when it fails.
// Requires: the driver manager can be loaded (LoadODBC throws otherwise).
bool CompleteODBCString(const QString& input, QString& completed, QString& error);

// The keyword grid of one driver: its odbcinst.ini keys (those that are no
// registration keys of the driver manager) and SERVER, DATABASE, PORT, UID
// and PWD, filled from `current` when that string names the same driver and
// from `credentials`. The password is shown masked. OK completes the string
// (CompleteODBCString) and closes only when that succeeds; a failure shows
// its message and keeps the entries.
class TODBCKeywordsDlgFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    TODBCKeywordsDlgFrm(const QString& driver, const QStringList& driverAttributes,
                        const QString& current, const TODBCCredentials& credentials,
                        QWidget* parent = nullptr);

    QLabel* KeywordsLbl;
    QTableWidget* KeywordsGrid;

    // After OK: the completed, storable string and the credentials.
    const QString& CompletedString() const { return completed_; }
    const TODBCCredentials& Credentials() const { return credentials_; }

    // The string the grid stands for now, credentials left out.
    QString InputString() const;

  protected:
    bool OKBtnClick() override;

  private:
    QString ValueOf(const QString& key) const;

    QString driver_;
    QString completed_;
    TODBCCredentials credentials_;
};

class TODBCDlgFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TODBCDlgFrm(QWidget* parent = nullptr);

    QLabel* DriversLbl;
    QListWidget* DriversLb;
    QLabel* DataSourcesLbl;
    QListWidget* DataSourcesLb;
    QLabel* ConnectionLbl;
    QPlainTextEdit* ConnectionMemo;
    QPushButton* TestBtn;

    TODBCCredentials Credentials;

    // The double click on a driver; nothing happens without a current entry.
    void DriversLbChange();
    void DataSourcesLbChange();
    // Connects with the memo's text and the credentials, and says how it went.
    void TestConnectionClick();

  protected:
    void showEvent(QShowEvent* event) override;
    bool OKBtnClick() override;
};

// Shows the builder modally. On OK: the memo's text without UID and PWD,
// whose values replace `credentials`; otherwise `connectionString` unchanged
// and `credentials` untouched. The given string is not shown.
QString BuildODBCConnectionString(const QString& connectionString, TODBCCredentials& credentials);

// The stand-in of "ODBC Data Source Administrator": unixODBC has no window
// for it, so the user's odbc.ini (ODBCINI, else ~/.odbc.ini, created empty
// when missing) opens in the desktop's editor. An error box when it cannot.
void RunODBCAdministrator();

}  // namespace kestrava::editor
