// The lists and tools of the source connection dialog: table, server,
// database, BDE and tag lists, the tool bars, the table browser, the XML
// editor, the query builder, the file pickers and "Authorize".
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QUrl>
#include <mutex>

#include "core/tools/paths.h"
#include "editor/connections/browser_authorization.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/connection_tools.h"
#include "editor/connections/odbc_dialog.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/reader_prop_messages.h"
#include "editor/connections/table_browser.h"
#include "editor/dialogs/xslt_dialog.h"
#include "engine/metadata/timp_dm.h"
#include "reader/data_reader.h"
#include "reader/sources/xml/xml_transform.h"
#include "services/google/google_dm.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/querybuilder/edit_sql_with_query_builder.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

using K = TDataSourceType;

// The connects read the action pointers in tools, so they come after NewConnectionToolBar, which
// is handed the same struct. With this panel as the context object, the connections end when the
// panel is destroyed.
QToolBar* TReaderPropPanel::BuildToolBar(TListTools& tools) {
    QToolBar* bar = NewConnectionToolBar(tools);
    connect(tools.BuildConnectionString, &QAction::triggered, this,
            &TReaderPropPanel::BuildConnectionStringClick);
    connect(tools.ODBCAdministrator, &QAction::triggered, this, [] { RunODBCAdministrator(); });
    // The list itself answers; no box to close after every refresh.
    connect(tools.UpdateList, &QAction::triggered, this, [this] { UpdateTablesList(); });
    connect(tools.BrowseData, &QAction::triggered, this, &TReaderPropPanel::BrowseDataClick);
    connect(tools.BDEAdministrator, &QAction::triggered, this, [] { RunBDEAdministratorOrSay(); });
    return bar;
}

// Fills both tag boxes from the element names of the chosen file. A transformation or a document
// that cannot be processed may throw, so callers either wrap the call in Guarded or, as
// TransformXMLClick does, catch the exception and react to it.
void TReaderPropPanel::UpdateTagsList() {
    cbTableTag->clear();
    cbRecordTag->clear();
    const QString fileName = UnquoteFileName(fe->text());
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray document = file.readAll();
    // With a transformation in force the tags come from its result, not from the file, because the
    // reader's table and record tags then name elements of the transformed document.
    if (cbTransformXML->isChecked() && !FConnection.XMLTransformation.isEmpty())
        document = xml_source::TransformXml(document, fileName, FConnection.XMLTransformation);
    const QStringList tags = XmlElementNames(document);
    // Keep the boxes' texts: a stored tag is still shown after the refresh.
    const QString tableTag = FConnection.XMLTableTag, recordTag = FConnection.XMLRecordTag;
    // Adding items to an empty combo box selects the first one. The stored tags are therefore
    // copied before this step and set after it; otherwise the first element name would appear as
    // the choice.
    cbTableTag->addItems(tags);
    cbRecordTag->addItems(tags);
    cbTableTag->setCurrentText(tableTag);
    cbRecordTag->setCurrentText(recordTag);
}

// XML is answered on the spot from the file. Other kinds go to the TConnectionList of their kind,
// whose names arrive later, so a caller must not expect lb to be filled on return.
void TReaderPropPanel::UpdateTablesList() {
    const TReaderConnection c = Connection();
    if (c.ConnectionType == K::dsXML) {
        // A local file, read at once.
        shell::Guarded([this] { UpdateTagsList(); });
        return;
    }
    // The last argument asks for views as well; the table browser passes false there and gets
    // tables alone.
    ListOf(c.ConnectionType)->ListTables(c, cbShowSystemTables->isChecked(), true);
}

// Tells whether the field that the kind's page depends on is filled in, without trying to connect.
// Text of blanks counts as empty: a file name of two spaces gives false. Pages not named in the
// switch need no such field and give true, while a kind without a layout row gives false.
bool TReaderPropPanel::CanListTables() const {
    const TReaderKindLayout* row = Layout();
    if (!row)
        return false;
    switch (row->Page) {
        case TConnectionPage::File:
            return !fe->text().trimmed().isEmpty();
        case TConnectionPage::Directory:
            return !de->text().trimmed().isEmpty();
        case TConnectionPage::ConnectionString:
            return !mOleDbConnection->toPlainText().trimmed().isEmpty();
        case TConnectionPage::Server:
            return !cbODBC->currentText().trimmed().isEmpty();
        case TConnectionPage::Url:
            return !edUrl->text().trimmed().isEmpty();
        default:
            return true;
    }
}

// TablesList serves all kinds but the two named here. DatabaseList is not handed out, since it
// lists databases and is used by RefreshDatabasesClick directly.
TConnectionList* TReaderPropPanel::ListOf(TDataSourceType kind) const {
    if (kind == K::dsGoogleSpreadsheet)
        return SpreadsheetList;
    if (kind == K::dsSlemma)
        return SlemmaList;
    return TablesList;
}

// Also withdraws a pending wish to browse. Left set, browseWanted_ would outlive the listing that
// BrowseTables was waiting for.
void TReaderPropPanel::DropListings() {
    for (TConnectionList* list : {TablesList, SpreadsheetList, SlemmaList, DatabaseList})
        list->Drop();
    browseWanted_ = false;
}

void TReaderPropPanel::FillServersList() {
    const TReaderKindLayout* row = Layout();
    if (!row || row->ServerList != TServerList::Metadata)
        return;
    QStringList servers;
    // The names are collected in a local list first, so a failed query leaves the entries of both
    // boxes as they were.
    if (!shell::Guarded([&] { FimpDM->GetServersList(row->ServerListName, servers); }))
        return;
    SetComboItems(cbODBC, servers);
    SetComboItems(cbBDEDriver, servers);
}

// Name and pattern are both upper-cased, so case does not matter: "ord" becomes "*ORD*" and is
// compared with "ORDERS". It filters lb, the full list, and not the names on display, so
// shortening the search brings names back.
void TReaderPropPanel::ApplyIncrementalSearch() {
    const QString pattern = QLatin1Char('*') + JvIncSearch->text().toUpper() + QLatin1Char('*');
    QStringList shown;
    for (const QString& name : lb)
        if (MatchesTableMask(name.toUpper(), pattern))
            shown << name;
    SetListItems(lbAlTables, shown);
}

// Picks from the names lbAlTables shows at the moment, so a running incremental search narrows the
// choice too. The matches replace the source tables, and no match empties them; with the mask off
// or empty the source tables stay untouched.
void TReaderPropPanel::ApplyTablesMask() {
    const QString mask = edTablesMask->text();
    if (!cbUseTablesMask->isChecked() || mask.isEmpty())
        return;
    QStringList matching;
    for (const QString& name : ListItems(lbAlTables))
        if (MatchesTableMask(name, mask))
            matching << name;
    SetListItems(lbSourceTables, matching);
}

// SelectedKind is an optional. When nothing is selected it equals neither kind and the click does
// nothing.
void TReaderPropPanel::BuildConnectionStringClick() {
    if (SelectedKind() == K::dsOleDb)
        EditOleDbConnectionStringIn(mOleDbConnection);
    else if (SelectedKind() == K::dsODBC)
        BuildODBCConnectionStringIn(cbODBC, edUserName, edPassword);
}

void TReaderPropPanel::BrowseDataClick() {
    // A switch needs a value, so a missing selection is replaced by kReaderKindWithoutButton.
    switch (SelectedKind().value_or(kReaderKindWithoutButton)) {
        case K::dsRSS:
            OpenUrlClick();
            break;
        case K::dsXML:
            OpenXMLEditor();
            break;
        case K::dsFileSystem:
            shell::ShellOpen(ReplaceCommonDocumentsDir(de->text()));
            break;
        default:
            BrowseTables();
            break;
    }
}

void TReaderPropPanel::OpenUrlClick() {
    // Feed addresses only: a stored text never opens a local program.
    const QUrl url(edUrl->text().trimmed());
    // QUrl lower-cases the scheme, so "HTTPS" passes as well. Text without a scheme, such as
    // "feeds/news", has an empty one and is refused.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        shell::ShowError(tr(rpmsg::kNotAWebAddress) + edUrl->text());
    else
        shell::ShellOpen(url.toString());
}

// Names from an earlier refresh open the browser at once. Otherwise the wish is noted in
// browseWanted_ before the refresh starts, so that it is already in place when the list answers.
void TReaderPropPanel::BrowseTables() {
    if (!lb.isEmpty()) {
        OpenTableBrowser();
        return;
    }
    // A failed refresh says why under the list and opens no browser.
    browseWanted_ = true;
    UpdateTablesList();
}

void TReaderPropPanel::OpenTableBrowser() {
    shell::Guarded([this] {
        TTableBrowserFrm browser(this);
        browser.SetConnection(Connection());
        browser.FillTablesList(lb);
        browser.SetSqlText(SqlEditorFrm->smEditor->text());
        if (browser.exec() != QDialog::Accepted)
            return;
        // No selection leaves the source tables alone; a selected table replaces the whole list,
        // not just one entry.
        if (const QString table = browser.SelectedTable(); !table.isEmpty())
            SetListItems(lbSourceTables, {table});
        // Blank text from the browser does not wipe a statement already in the editor.
        if (const QString sql = browser.SqlText(); !sql.trimmed().isEmpty())
            SqlEditorFrm->smEditor->setText(sql);
    });
}

void TReaderPropPanel::SqlBuilderClick() {
    const TReaderConnection c = Connection();
    shell::Guarded([&] {
        // The builder returns before setText runs, so if it throws, the editor keeps its
        // statement.
        SqlEditorFrm->smEditor->setText(
            shell::EditSqlWithQueryBuilder(c, SqlEditorFrm->smEditor->text()));
    });
}

void TReaderPropPanel::RefreshDatabasesClick() {
    DatabaseList->ListDatabases(Connection());
}

void TReaderPropPanel::BDEDriverChange() {
    FillBDEParameters(*FimpDM, Connection(), gBDEParameters);
}

void TReaderPropPanel::GoogleAuthorizeClick() {
    const QString id = edGoogleClientId->text();
    const QString secret = edGoogleClientSecret->text();
    // Id and secret are read from the edits beforehand and captured by value, so the callback
    // touches no widget wherever AuthorizeInto runs it.
    AuthorizeInto(this, edSecurityToken, [id, secret](const TAuthorizationCancelled& cancelled) {
        TGoogleDM& google = GoogleModule();
        // Held from setting the client until the token is read. Another user of the shared module
        // could otherwise swap the client in between, and the token would belong to the wrong one.
        std::lock_guard lock(google.Mutex());
        google.SetClient_ID(id);
        google.SetClient_Secret(secret);
        return google.GrantAccess(cancelled) ? google.RefreshToken() : QString();
    });
}

void TReaderPropPanel::SlemmaAuthorizeClick() {
    AuthorizeSlemma(this, edSlemmaAppId->text(), edSlemmaClientSecret->text(), edSlemmaToken);
}

// Tries the stored transformation first and opens the editor when that throws, so a working
// transformation needs no further window.
void TReaderPropPanel::TransformXMLClick() {
    try {
        UpdateTagsList();
    } catch (const std::exception&) {
        OpenXMLEditor();
    }
}

void TReaderPropPanel::OpenXMLEditor() {
    // The editor works on a copy, which is stored after it was accepted; a cancelled edit leaves
    // FConnection as it was.
    QString transformation = FConnection.XMLTransformation;
    if (EditXMLTransformation(transformation, fe->text()))
        FConnection.XMLTransformation = transformation;
    // Runs after a cancel too. Guarded takes a failure here, so a transformation that still fails
    // does not lead back into the editor through TransformXMLClick.
    shell::Guarded([this] { UpdateTagsList(); });
}

void TReaderPropPanel::ChooseFile() {
    shell::FileRequest request;
    request.fileName = fe->text();
    request.filter = Layout()->FileFilter;
    const std::optional<shell::FileChoice> choice = shell::CurrentPrompter().OpenFile(request);
    if (!choice)
        return;
    fe->setText(choice->fileName);
    // Kinds without the refresh control have no list to renew. The new name must be in the field
    // first, because UpdateTagsList reads it from there.
    if (Shows(TReaderControl::UpdateList))
        UpdateTablesList();
}

void TReaderPropPanel::ChooseDirectory() {
    const std::optional<QString> folder =
        shell::CurrentPrompter().ChooseFolder(tr(rpmsg::kDirectoryName), de->text());
    if (!folder)
        return;
    de->setText(*folder);
    // As in ChooseFile, the refresh follows the field's change, so the listing is asked for with
    // the new directory.
    if (Shows(TReaderControl::UpdateList))
        UpdateTablesList();
}

}  // namespace kestrava::editor
