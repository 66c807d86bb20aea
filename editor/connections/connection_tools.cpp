/*
 * Moves values between the widgets of a connection page and the builders, metadata calls and
 * sign-ins behind them. The builder helpers read their boxes, run a dialog and write the outcome
 * back. The BDE grid is filled from stored text or from a driver's parameters through one row
 * writer, and is read back into the same delimited form. The sign-in helpers run a callback behind
 * a wait window and touch the token box only after the wait has ended.
 */
#include "editor/connections/connection_tools.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolBar>
#include <QXmlStreamReader>
#include <mutex>

#include "core/tools/client_registry.h"
#include "editor/connections/browser_authorization.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/delimited_text.h"
#include "editor/connections/masked_value_delegate.h"
#include "editor/connections/odbc_dialog.h"
#include "editor/connections/oledb_dialog.h"
#include "engine/metadata/timp_dm.h"
#include "services/slemma/slemma_rest_dm.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

QToolBar* NewConnectionToolBar(TConnectionTools& tools) {
    // The bar has no parent yet, so the caller has to place or delete it. It owns its actions: the
    // pointers in `tools` are good only as long as the bar lives.
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools.BuildConnectionString = bar->addAction(QObject::tr(connmsg::kBuildConnectionString));
    tools.ODBCAdministrator = bar->addAction(QObject::tr(connmsg::kODBCAdministrator));
    tools.UpdateList = bar->addAction(QObject::tr(connmsg::kUpdateList));
    tools.BrowseData = bar->addAction(QObject::tr(connmsg::kBrowseData));
    tools.BDEAdministrator = bar->addAction(QObject::tr(connmsg::kBDEAdministrator));
    return bar;
}

void BuildODBCConnectionStringIn(QComboBox* server, QLineEdit* userName, QLineEdit* password) {
    TODBCCredentials credentials{userName->text(), password->text()};
    const QString built = BuildODBCConnectionString(server->currentText(), credentials);
    // Written back without asking whether the dialog was accepted: on Cancel the builder returns
    // the text it was given and leaves the credentials alone, so the boxes keep their contents.
    server->setCurrentText(built);
    userName->setText(credentials.UserName);
    password->setText(credentials.Password);
}

void EditOleDbConnectionStringIn(QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    // The memo is left alone on Cancel, since setPlainText would also reset its cursor and undo
    // history.
    if (EditOleDbConnectionString(text))
        memo->setPlainText(text);
}

void RunBDEAdministratorOrSay() {
    // Only a registered BDE with its administrator program can start it.
    if (!RunBDEAdministrator())
        shell::ShowInformation(QObject::tr(connmsg::kNoBDEAdministrator));
}


QTableWidget* NewBDEParameterGrid() {
    auto* grid = new QTableWidget(0, 2);
    grid->setHorizontalHeaderLabels({QObject::tr(connmsg::kName), QObject::tr(connmsg::kValue)});
    grid->horizontalHeader()->setStretchLastSection(true);
    // A view does not take ownership of its delegate, so the grid is made the delegate's parent.
    grid->setItemDelegate(new TMaskedValueDelegate(grid));
    return grid;
}

namespace {

// Replaces all rows. Each line is cut at its first "=", so "PATH=a=b" gives the name "PATH" and
// the value "a=b"; a line without "=" becomes a name with an empty value.
void SetNameValueRows(QTableWidget* grid, const QStringList& lines) {
    grid->setRowCount(0);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, 0, new QTableWidgetItem(eq < 0 ? line : line.left(eq)));
        grid->setItem(r, 1, new QTableWidgetItem(eq < 0 ? QString() : line.mid(eq + 1)));
    }
}

}  // namespace

void SetBDEParameterRows(QTableWidget* grid, const QString& parameters) {
    SetNameValueRows(grid, SplitDelimitedText(parameters, QLatin1Char(',')));
}

QString BDEParameterText(const QTableWidget* grid) {
    QStringList parameters;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // A cell that was never filled has no item, hence the null checks here. A row without a
        // name is dropped, one without a value is written as "name=".
        const QTableWidgetItem* name = grid->item(r, 0);
        const QTableWidgetItem* value = grid->item(r, 1);
        if (name && !name->text().isEmpty())
            parameters << name->text() + QLatin1Char('=') + (value ? value->text() : QString());
    }
    // Joining quotes what splitting would break: the row "A" with "x y" becomes "A=x y" in double
    // quotes, which SetBDEParameterRows reads back as one row.
    return JoinDelimitedText(parameters, QLatin1Char(','));
}

void FillBDEParameters(TimpDM& dm, const TReaderConnection& source, QTableWidget* grid) {
    // Emptied before the call, so the parameters of an earlier driver do not stay when there is no
    // driver or the call fails.
    SetNameValueRows(grid, {});
    if (source.BDEDriver.isEmpty())
        return;
    QStringList parameters;
    if (!shell::Guarded([&] { dm.GetBDEParameters(source, parameters); }))
        return;
    SetNameValueRows(grid, parameters);
}

QStringList XmlElementNames(const QByteArray& document) {
    // Elements in document order are the depth-first visit, children in order.
    QStringList names;
    QXmlStreamReader xml(document);
    // atEnd() also turns true on a parse error, which ends the loop with the names found so far.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // The prefix is part of the name, and case counts: "a:row", "row" and "Row" are three
            // names.
            const QString name = xml.qualifiedName().toString();
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

void SetComboItems(QComboBox* combo, const QStringList& items) {
    // A new list is not the user's change of the box.
    const QSignalBlocker blocker(combo);
    // clear() empties the text as well, so it is saved first. An editable box takes it back even
    // when the new list lacks it.
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentText(text);
}

QStringList ListItems(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void SetListItems(QListWidget* list, const QStringList& items) {
    list->clear();
    list->addItems(items);
}

void AuthorizeInto(QWidget* parent, QLineEdit* tokenBox, const TSignIn& signIn) {
    QString token;
    bool finished = false;
    // The wait lets events through: the dialog may be gone when it ends.
    const QPointer<QLineEdit> box(tokenBox);
    shell::Guarded([&] {
        finished = RunBrowserAuthorization(
            parent, [&](const TAuthorizationCancelled& cancelled) { token = signIn(cancelled); });
    });
    // `finished` stays false after Cancel and after an exception; `box` is null when the dialog
    // went during the wait.
    if (!finished || !box)
        return;
    if (token.isEmpty())
        shell::ShowError(QObject::tr(connmsg::kNoAuthorization));
    else
        box->setText(token);
}

void AuthorizeSlemma(QWidget* parent, const QString& appId, const QString& clientSecret,
                     QLineEdit* tokenBox) {
    // The id and the secret are captured by value, because the callback runs off the main thread.
    AuthorizeInto(parent, tokenBox, [appId, clientSecret](const TAuthorizationCancelled& cancelled) {
        TSlemmaRestDM& slemma = SlemmaModule();
        // Held until the token is there, so that another sign-in through this module cannot change
        // the id or the secret midway.
        std::lock_guard lock(slemma.Mutex());
        slemma.App_ID = appId;
        slemma.Client_Secret = clientSecret;
        return slemma.GetAccessToken(cancelled);
    });
}

}  // namespace kestrava::editor
