/*
 * Builds, tests and stores ODBC connection strings, keeping the user name and password apart from
 * the text. The string helpers cut a text into entries, take the credentials out and join the
 * rest. The keyword dialog turns a driver's attributes into a grid, connects once to let the
 * driver complete the string, and hands a storable form to the builder dialog. The builder's memo
 * and its credentials travel together until OK, when credentials typed into the memo are moved out
 * as well.
 */
#include "editor/connections/odbc_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/connection/connection_strings.h"
#include "dbclients/dbaccess/masked_text.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "dbclients/odbc/odbc_messages.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/masked_value_delegate.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

namespace {

constexpr SQLSMALLINT kFirstBufferChars = 1024;
// The largest SQLSMALLINT, the type in which the connect call takes the buffer's size.
constexpr SQLSMALLINT kLargestBufferChars = 32767;

// Keywords of a connection string are matched without regard to case, so "uid" and "UID" are the
// same key.
bool IsKey(const QString& key, const char* name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Keys of a driver's registration that belong to the driver manager, not to
// the connection string.
bool IsRegistrationKey(const QString& key) {
    static const char* const kKeys[] = {
        "Description",         "Driver",        "Driver64",      "Setup",      "Setup64",
        "UsageCount",          "CPTimeout",     "CPTimeToLive",  "CPReuse",    "DontDLClose",
        "FileUsage",           "FileExtns",     "Threading",     "APILevel",   "ConnectFunctions",
        "DriverODBCVer",       "SQLLevel",      "DMEnvAttr",     "DMConnAttr", "DMStmtAttr",
        "DisableGetFunctions", "IconvEncoding", "ExFetchMapping"};
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&key](const char* name) { return IsKey(key, name); });
}


}  // namespace

// Cuts at each ";" outside braces and keeps the braces in the value: "DRIVER={a;b};UID=x" gives
// DRIVER with "{a;b}" and UID with "x". Use UnbracedODBCValue for the bare value.
std::vector<TODBCStringEntry> SplitODBCString(const QString& text) {
    std::vector<TODBCStringEntry> entries;
    QString part;
    bool braced = false;
    const auto flush = [&] {
        const QString trimmed = part.trimmed();
        part.clear();
        // Doubled or trailing semicolons give no entry.
        if (trimmed.isEmpty())
            return;
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // A part without "=" is kept as a key with an empty value. Joining writes it as
            // "key=", so splitting and joining does not return such a text unchanged.
            entries.push_back({trimmed, QString()});
            return;
        }
        entries.push_back({trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (braced) {
            part += c;
            if (c == u'}') {
                // Within braces "}}" stands for one brace: both characters are kept and the value
                // goes on. In "{a}}b}" only the last brace closes it.
                if (i + 1 < text.size() && text[i + 1] == u'}')
                    part += text[++i];
                else
                    braced = false;
            }
            continue;
        }
        if (c == u';') {
            flush();
            continue;
        }
        // A brace opens a value only right after the key's "=".
        if (c == u'{' && part.trimmed().endsWith(QLatin1Char('=')))
            braced = true;
        part += c;
    }
    // The last entry has no ";" after it to close it.
    flush();
    return entries;
}

// Values are written as they are, so one that holds ";" has to come in its braces already.
QString JoinODBCString(const std::vector<TODBCStringEntry>& entries) {
    QStringList parts;
    for (const TODBCStringEntry& e : entries)
        parts << e.Key + QLatin1Char('=') + e.Value;
    return parts.join(QLatin1Char(';'));
}

QString UnbracedODBCValue(const QString& value) {
    if (value.size() < 2 || !value.startsWith(QLatin1Char('{')) ||
        !value.endsWith(QLatin1Char('}')))
        return value;
    // Takes the outer braces off and halves the inner ones: "{a}}b}" becomes "a}b".
    return value.mid(1, value.size() - 2).replace(QLatin1String("}}"), QLatin1String("}"));
}

// Moves UID and PWD out of the text into `credentials`. "DSN=x;UID=me;PWD=" returns "DSN=x" and
// sets the user name to "me"; the password stays as the caller passed it, since an empty value
// does not overwrite.
QString TakeODBCCredentials(const QString& text, TODBCCredentials& credentials) {
    std::vector<TODBCStringEntry> kept;
    bool taken = false;
    for (TODBCStringEntry& e : SplitODBCString(text)) {
        if (IsKey(e.Key, "UID") || IsKey(e.Key, "PWD")) {
            const QString value = UnbracedODBCValue(e.Value);
            if (!value.isEmpty())
                (IsKey(e.Key, "UID") ? credentials.UserName : credentials.Password) = value;
            // Set for an empty value too, so that the bare key also leaves the text.
            taken = true;
            continue;
        }
        kept.push_back(std::move(e));
    }
    // A text without credentials goes back character for character, because joining would change
    // its spacing and any part without "=".
    return taken ? JoinODBCString(kept) : text;
}

// The form that is kept: credentials out, empty entries dropped, a driver or data source named.
// For driver "X", "SERVER=h;PORT=;UID=u" becomes "DRIVER={X};SERVER=h", with "u" in `credentials`.
QString StorableODBCString(const QString& driver, const QString& completed,
                           TODBCCredentials& credentials) {
    std::vector<TODBCStringEntry> kept;
    bool named = false;
    for (TODBCStringEntry& e : SplitODBCString(TakeODBCCredentials(completed, credentials))) {
        if (e.Value.isEmpty())
            continue;
        named = named || IsKey(e.Key, "DRIVER") || IsKey(e.Key, "DSN");
        kept.push_back(std::move(e));
    }
    // The completed string need not repeat the driver, and without DRIVER or DSN the driver
    // manager could not tell which driver to load.
    if (!named)
        kept.insert(kept.begin(),
                    {QStringLiteral("DRIVER"), QLatin1Char('{') + driver + QLatin1Char('}')});
    return JoinODBCString(kept);
}

// Makes a real connection, as the driver returns the completed string only from a connect.
// `completed` is written on success alone; on failure `error` holds the message.
bool CompleteODBCString(const QString& input, QString& completed, QString& error) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!AllocODBCConnection(env, dbc, error)) {
        // Freed here as well, since the allocation may have got as far as the environment before
        // it failed.
        FreeODBCHandles(env, dbc);
        return false;
    }
    std::vector<SQLWCHAR> out(kFirstBufferChars);
    for (;;) {
        SQLSMALLINT length = 0;
        // No window and SQL_DRIVER_NOPROMPT: the driver must not show a dialog of its own, so
        // missing keywords come back as an error.
        const SQLRETURN result =
            ODBC().SQLDriverConnectW(dbc, nullptr, ODBCText(input), SQL_NTS, out.data(),
                                     SQLSMALLINT(out.size()), &length, SQL_DRIVER_NOPROMPT);
        if (!ODBCSucceeded(result)) {
            SetODBCError(error, odbcmsg::kDriverConnect, dbc, SQL_HANDLE_DBC);
            // A driver's message may quote the connection string, so passwords are masked before
            // the text leaves this function.
            error = dbaccess::MaskPasswords(error);
            FreeODBCHandles(env, dbc);
            return false;
        }
        // Some drivers report the cut length instead of the full one, so a
        // full buffer counts as cut as well.
        const qsizetype fits = qsizetype(out.size()) - 1;
        // With 1024 characters `fits` is 1023, one being kept for the terminator. A length of 1022
        // is taken as complete; 1023 or more leads to another try, unless the buffer has reached
        // its largest size.
        if (length < fits || qsizetype(out.size()) >= kLargestBufferChars) {
            // The reported length is held between 0 and `fits`, so the copy stays within the
            // buffer whatever the driver reports.
            completed = FromODBCText(out.data(),
                                     std::min<qsizetype>(std::max<SQLSMALLINT>(length, 0), fits));
            break;
        }
        // A connected handle cannot be connected again, so the connection is closed before the
        // next try.
        ODBC().SQLDisconnect(dbc);
        // Grows to the reported length plus the terminator, but at least doubles, which also helps
        // when the driver reported only the cut length: 1024, 2048, 4096 and on up to 32767.
        out.assign(std::min<qsizetype>(
                       kLargestBufferChars,
                       std::max<qsizetype>(qsizetype(length) + 1, 2 * qsizetype(out.size()))),
                   0);
    }
    FreeODBCHandles(env, dbc);
    return true;
}

// ---------------------------------------------------------------------------

TODBCKeywordsDlgFrm::TODBCKeywordsDlgFrm(const QString& driver, const QStringList& driverAttributes,
                                         const QString& current,
                                         const TODBCCredentials& credentials, QWidget* parent)
    : TDlgFrm(parent, QStringLiteral("ODBCKeywordsDlgFrm\\")),
      driver_(driver),
      credentials_(credentials) {
    setWindowTitle(driver);
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    KeywordsLbl = new QLabel(tr(connmsg::kKeywordsLabel), Panel2);
    KeywordsGrid = new QTableWidget(0, 2, Panel2);
    KeywordsGrid->setObjectName(QStringLiteral("KeywordsGrid"));
    KeywordsGrid->setHorizontalHeaderLabels({tr(connmsg::kKeyword), tr(connmsg::kValue)});
    KeywordsGrid->verticalHeader()->hide();
    KeywordsGrid->horizontalHeader()->setStretchLastSection(true);
    KeywordsGrid->setColumnWidth(0, 130);
    KeywordsGrid->setMinimumSize(400, 290);
    KeywordsLbl->setBuddy(KeywordsGrid);
    layout->addWidget(KeywordsLbl);
    layout->addWidget(KeywordsGrid, 1);

    // The current string fills the grid only when it is one of this driver.
    std::vector<TODBCStringEntry> known;
    // The driver is compared without its braces, so "DRIVER={X}" matches the name "X". For another
    // driver `known` stays empty and none of the old keywords reach the grid.
    for (const TODBCStringEntry& e : SplitODBCString(current)) {
        if (IsKey(e.Key, "DRIVER") &&
            UnbracedODBCValue(e.Value).compare(driver, Qt::CaseInsensitive) == 0) {
            known = SplitODBCString(current);
            break;
        }
    }
    QStringList keys;
    QStringList values;
    // The first entry for a key wins and fixes its row. With the attribute "Port=5432" the later
    // "PORT" adds nothing; a "PORT=5433" in the current string then replaces the value in that
    // row.
    const auto add = [&](const QString& key, const QString& value) {
        for (const QString& k : keys)
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                return;
        keys << key;
        values << value;
    };
    for (const QString& attribute : driverAttributes) {
        const qsizetype eq = attribute.indexOf(QLatin1Char('='));
        const QString key = attribute.left(eq).trimmed();
        if (!key.isEmpty() && !IsRegistrationKey(key))
            add(key, eq < 0 ? QString() : attribute.mid(eq + 1));
    }
    for (const TODBCStringEntry& e : known)
        if (!IsKey(e.Key, "DRIVER") && !IsKey(e.Key, "UID") && !IsKey(e.Key, "PWD"))
            add(e.Key, UnbracedODBCValue(e.Value));
    // Offered even when the driver's registration does not mention them; a row left empty stays
    // out of the string.
    for (const char* key : {"SERVER", "DATABASE", "PORT"})
        add(QLatin1String(key), QString());
    add(QStringLiteral("UID"), credentials.UserName);
    add(QStringLiteral("PWD"), credentials.Password);
    // Values of the current string win over the driver's defaults.
    for (const TODBCStringEntry& e : known)
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys[i].compare(e.Key, Qt::CaseInsensitive) == 0 && !IsKey(e.Key, "DRIVER"))
                values[i] = UnbracedODBCValue(e.Value);

    KeywordsGrid->setRowCount(int(keys.size()));
    for (int row = 0; row < keys.size(); ++row) {
        auto* key = new QTableWidgetItem(keys[row]);
        // The keys are fixed because ValueOf and InputString find their entries by them; only
        // values can be edited.
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);
        KeywordsGrid->setItem(row, 0, key);
        KeywordsGrid->setItem(row, 1, new QTableWidgetItem(values[row]));
    }
    KeywordsGrid->setItemDelegate(new TMaskedValueDelegate(KeywordsGrid));
    KeywordsGrid->setCurrentCell(0, 1);
}

// Relies on both cells of each row having an item, which the constructor sees to. An absent key
// gives an empty string.
QString TODBCKeywordsDlgFrm::ValueOf(const QString& key) const {
    for (int row = 0; row < KeywordsGrid->rowCount(); ++row)
        if (KeywordsGrid->item(row, 0)->text().compare(key, Qt::CaseInsensitive) == 0)
            return KeywordsGrid->item(row, 1)->text();
    return QString();
}

// Leaves the user name and password out; OKBtnClick adds them separately for the connect. The
// driver comes first, in braces, as its name may hold blanks.
QString TODBCKeywordsDlgFrm::InputString() const {
    std::vector<TODBCStringEntry> entries{
        {QStringLiteral("DRIVER"), QLatin1Char('{') + driver_ + QLatin1Char('}')}};
    for (int row = 0; row < KeywordsGrid->rowCount(); ++row) {
        const QString key = KeywordsGrid->item(row, 0)->text();
        const QString value = KeywordsGrid->item(row, 1)->text().trimmed();
        // ConnectionStringValue prepares the value for the string, as JoinODBCString does no
        // quoting of its own.
        if (!value.isEmpty() && !IsKey(key, "UID") && !IsKey(key, "PWD"))
            entries.push_back({key, ConnectionStringValue(value)});
    }
    return JoinODBCString(entries);
}

bool TODBCKeywordsDlgFrm::OKBtnClick() {
    // An open cell editor commits when it loses the focus.
    if (QWidget* focus = focusWidget();
        focus && focus != KeywordsGrid && KeywordsGrid->isAncestorOf(focus))
        KeywordsGrid->setFocus();
    // The user name is trimmed, the password is not: blanks at its ends may belong to it.
    TODBCCredentials credentials{ValueOf(QStringLiteral("UID")).trimmed(),
                                 ValueOf(QStringLiteral("PWD"))};
    QString completed;
    QString error;
    if (!CompleteODBCString(
            ODBCStringWithCredentials(InputString(), credentials.UserName, credentials.Password),
            completed, error)) {
        shell::ShowError(error);
        // Leaves completed_ and credentials_ as they were, so nothing half built can be picked up.
        return false;
    }
    // Has to run before the credentials are stored: it takes UID and PWD out of the completed
    // string and may update `credentials` with them.
    completed_ = StorableODBCString(driver_, completed, credentials);
    credentials_ = credentials;
    return true;
}

// ---------------------------------------------------------------------------

TODBCDlgFrm::TODBCDlgFrm(QWidget* parent) : TDlgFrm(parent) {
    setWindowTitle(tr(connmsg::kODBCBuilderCaption));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* lists = new QHBoxLayout();
    // Takes the label and list members by reference to the pointers, so that one helper can create
    // both columns and set the members.
    const auto addList = [&](QLabel*& label, QListWidget*& list, const char* caption,
                             const char* hint, const char* name) {
        auto* column = new QVBoxLayout();
        label = new QLabel(tr(caption), Panel2);
        list = new QListWidget(Panel2);
        list->setObjectName(QLatin1String(name));
        list->setToolTip(tr(hint));
        list->setMinimumSize(220, 160);
        label->setBuddy(list);
        column->addWidget(label);
        column->addWidget(list, 1);
        lists->addLayout(column, 1);
    };
    addList(DriversLbl, DriversLb, connmsg::kInstalledDrivers, connmsg::kDriversHint, "DriversLb");
    addList(DataSourcesLbl, DataSourcesLb, connmsg::kDataSources, connmsg::kDataSourcesHint,
            "DataSourcesLb");
    layout->addLayout(lists, 2);

    ConnectionLbl = new QLabel(tr(connmsg::kConnectionString), Panel2);
    ConnectionMemo = new QPlainTextEdit(Panel2);
    ConnectionMemo->setObjectName(QStringLiteral("ConnectionMemo"));
    // Tab moves on to the next control instead of going into the connection string.
    ConnectionMemo->setTabChangesFocus(true);
    ConnectionMemo->setMinimumHeight(70);
    ConnectionLbl->setBuddy(ConnectionMemo);
    layout->addWidget(ConnectionLbl);
    layout->addWidget(ConnectionMemo, 1);

    auto* testRow = new QHBoxLayout();
    TestBtn = new QPushButton(tr(connmsg::kTestConnection), Panel2);
    TestBtn->setObjectName(QStringLiteral("TestBtn"));
    // Keeps Enter from starting a connection test by way of this button.
    TestBtn->setAutoDefault(false);
    testRow->addStretch(1);
    testRow->addWidget(TestBtn);
    layout->addLayout(testRow);

    connect(DriversLb, &QListWidget::itemDoubleClicked, this,
            shell::GuardAction([this] { DriversLbChange(); }));
    connect(DataSourcesLb, &QListWidget::itemDoubleClicked, this,
            shell::GuardAction([this] { DataSourcesLbChange(); }));
    connect(TestBtn, &QPushButton::clicked, this,
            shell::GuardAction([this] { TestConnectionClick(); }));
}

void TODBCDlgFrm::showEvent(QShowEvent* event) {
    TDlgFrm::showEvent(event);
    // A list that cannot be read stays empty without a message, also when
    // the driver manager cannot be loaded (a double click reports that).
    DriversLb->clear();
    // Both lists are refilled each time the dialog is shown, so they are cleared first to avoid
    // double entries.
    DataSourcesLb->clear();
    try {
        QStringList names;
        QString error;
        if (GetODBCDrivers(names, error))
            DriversLb->addItems(names);
        if (GetODBCDataSources(names, error))
            DataSourcesLb->addItems(names);
    } catch (const ODBCLoadError&) {
    }
}

void TODBCDlgFrm::DriversLbChange() {
    const QListWidgetItem* item = DriversLb->currentItem();
    if (!item)
        return;
    // Throws when the driver manager cannot be loaded. The guard around the double click deals
    // with that, unlike showEvent, which stays silent.
    LoadODBC();
    QStringList attributes;
    QString error;
    // The result is not checked: without attributes the grid still offers the general keywords,
    // the user name and the password.
    GetODBCDriverAttributes(item->text(), attributes, error);
    TODBCKeywordsDlgFrm keywords(item->text(), attributes, ConnectionMemo->toPlainText(),
                                 Credentials, this);
    if (keywords.exec() != QDialog::Accepted)
        return;
    // Text and credentials are taken over as a pair, because the completed string no longer holds
    // the user name and password.
    ConnectionMemo->setPlainText(keywords.CompletedString());
    Credentials = keywords.Credentials();
}

void TODBCDlgFrm::DataSourcesLbChange() {
    if (const QListWidgetItem* item = DataSourcesLb->currentItem())
        ConnectionMemo->setPlainText(item->text());
}

void TODBCDlgFrm::TestConnectionClick() {
    const QString text = ConnectionMemo->toPlainText().trimmed();
    // A copy, so a test does not change what the dialog will return. Credentials typed into the
    // memo win over the ones held, just for this attempt.
    TODBCCredentials credentials = Credentials;
    const QString connectionString = TakeODBCCredentials(text, credentials);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    const bool ok =
        ODBCConnect(env, dbc, connectionString, credentials.UserName, credentials.Password, error);
    // Runs after success too: the test keeps no connection open.
    FreeODBCHandles(env, dbc);
    if (ok)
        shell::ShowInformation(tr(connmsg::kTestSucceeded));
    else
        shell::ShowError(dbaccess::MaskPasswords(error));
}

bool TODBCDlgFrm::OKBtnClick() {
    // The user may have typed or pasted UID and PWD into the memo; they move into Credentials
    // here, so the returned text is without them.
    ConnectionMemo->setPlainText(TakeODBCCredentials(ConnectionMemo->toPlainText(), Credentials));
    return true;
}

QString BuildODBCConnectionString(const QString& connectionString, TODBCCredentials& credentials) {
    TODBCDlgFrm dialog;
    dialog.Credentials = credentials;
    if (dialog.exec() != QDialog::Accepted)
        return connectionString;
    // Set only after OK, so a cancelled dialog leaves the caller's credentials as they were.
    credentials = dialog.Credentials;
    // The given text is never shown, so an empty memo means nothing was built;
    // returning it would wipe the caller's stored connection.
    const QString built = dialog.ConnectionMemo->toPlainText();
    return built.trimmed().isEmpty() ? connectionString : built;
}

void RunODBCAdministrator() {
    // The ODBCINI variable names the user's data source file; without it the usual ".odbc.ini" in
    // the home directory is taken.
    QString path = qEnvironmentVariable("ODBCINI");
    if (path.isEmpty())
        path = QDir::home().filePath(QStringLiteral(".odbc.ini"));
    QFile file(path);
    // The file holds passwords of data sources: a new one is the user's alone.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();
    // Asks again whether the file is there, because creating it may have failed; an opener that
    // cannot start ends in the same message.
    if (!QFile::exists(path) || !shell::ShellOpen(path))
        shell::ShowError(QCoreApplication::translate("TODBCDlgFrm", connmsg::kCannotOpenOdbcIni) +
                         path);
}

}  // namespace kestrava::editor
