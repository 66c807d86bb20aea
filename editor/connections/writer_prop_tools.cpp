// The lists and tools of the target connection dialog: the table, database,
// BDE and tag lists, the connection page's tool bar, the file pickers and
// the user-defined statements edited in the table browser.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>

#include "core/connection/settings_line.h"
#include "core/tools/paths.h"
#include "editor/connections/connection_list.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/table_browser.h"
#include "editor/connections/writer_prop_frm.h"
#include "engine/metadata/timp_dm.h"
#include "engine/targets/importer_dm.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

namespace {

using DT = TDataTargetType;

// The statement builders of the module base on a connection of the
// dialog's kind; it never loads.
class TStatementBuilder final : public TImporterDM {
  public:
    // Fixed answers, enough for an object that only builds text. GeneratedStatement hands the
    // fields in itself and calls none of these functions.
    TZUBFieldDefs GetFieldsForTable(const QString&) override { return {}; }
    bool CheckUpdateKey() override { return false; }
    bool LoadData() override { return false; }
    bool UpdateData() override { return false; }
    bool DeleteData() override { return false; }
};

// The stored statements by the tag of their button.
constexpr QString TWriterConnection::* kStatements[] = {
    &TWriterConnection::SqlInsert, &TWriterConnection::SqlUpdate, &TWriterConnection::SqlDelete,
    &TWriterConnection::SqlCount};

// Whether the statement of `tag` has fields to name: a mapped field, and
// for an update one that is no key (its SET list).
bool HasFieldsFor(int tag, const TZUBFieldDefs& fields) {
    // An empty field list gives false for each tag. If the only mapped field is a key, an insert
    // (tag 0) has a field to name but an update (tag 1) has none.
    return std::any_of(fields.begin(), fields.end(), [tag](const TZUBFieldDef& f) {
        return f.MappingType != TFieldMapingType::fmtNotMapped && (tag != 1 || !f.Key);
    });
}

// The statement of `tag` as the target module builds it, "?" markers for
// the kinds that bind by position.
QString GeneratedStatement(TWriterConnection c, TZUBFieldDefs fields, int tag) {
    // Changes only the copy taken by value, so the caller's connection keeps its setting.
    c.UseUserDefinedSQL = false;
    TStatementBuilder builder;
    builder.SetConnection(c);
    // True for the four kinds whose statements are built with "?" markers. The flag goes unchanged
    // to whichever builder function the tag selects.
    const bool odbc = c.ConnectionType == DT::dtAccess || c.ConnectionType == DT::dtODBC ||
                      c.ConnectionType == DT::dtDbf || c.ConnectionType == DT::dtSqlServer;
    switch (tag) {
        case 0:
            return builder.CreateInsertStatement(fields, odbc);
        case 1:
            return builder.CreateUpdateStatement(fields, odbc);
        case 2:
            return builder.CreateDeleteStatement(fields, odbc);
        // Tag 3, the count statement, ends up here.
        default:
            return builder.CreateCountStatement(fields, odbc);
    }
}

QStringList ComboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

}  // namespace

// Converts the dialog's current state into a reader connection on each call, so the listing tools
// work with the values now entered for the target.
TReaderConnection TWriterPropPanel::SourceConnection() {
    TReaderConnection source;
    WConnectionToRConnection(Connection(), source);
    return source;
}

// Offers the same element names for the table tag and the record tag, since the file does not tell
// which is which.
void TWriterPropPanel::UpdateTagsList() {
    QStringList tags;
    QFile file(UnquoteFileName(fe->text()));
    // If the file is missing or cannot be opened, the list stays empty and both boxes are given an
    // empty list instead of the names of an earlier file.
    if (file.exists() && file.open(QIODevice::ReadOnly))
        tags = XmlElementNames(file.readAll());
    SetComboItems(cbTableTag, tags);
    SetComboItems(cbRecordTag, tags);
}

void TWriterPropPanel::UpdateTablesList() {
    const TDataTargetType kind = SelectedTargetType();
    // XML has no tables, so its tag boxes are filled in their place.
    if (kind == DT::dtXML) {
        UpdateTagsList();
        return;
    }
    if (kind == DT::dtText || kind == DT::dtInsert)
        return;
    TablesList->ListTables(SourceConnection(), cbShowSystemTables->isChecked(), false);
}

// Tests only whether the field that identifies the source on the current page holds more than
// blanks. It does not try to connect, and pages without such a field count as ready.
bool TWriterPropPanel::CanListTables() const {
    switch (Layout().ConnectionPage) {
        case TWriterConnectionPage::File:
            return !fe->text().trimmed().isEmpty();
        case TWriterConnectionPage::Directory:
            return !de->text().trimmed().isEmpty();
        case TWriterConnectionPage::ConnectionString:
            return !mConnectionString->toPlainText().trimmed().isEmpty();
        case TWriterConnectionPage::Server:
            return !cbTdServer->currentText().trimmed().isEmpty();
        default:
            return true;
    }
}

std::unique_ptr<TTableBrowserFrm> TWriterPropPanel::CreateTableBrowser() {
    // Starts a listing only if the box is empty, a table is wanted and no listing is running,
    // which avoids starting a second one.
    if (cbtdTables->count() == 0 && rbTable->isChecked() && !TablesList->Running())
        UpdateTablesList();
    auto browser = std::make_unique<TTableBrowserFrm>(this);
    browser->SetConnection(SourceConnection());
    // For a procedure the browser fetches its own list, as the box holds tables. Otherwise it
    // receives whatever items the box has at this moment.
    if (rbProcedure->isChecked())
        browser->UpdateTablesList();
    else
        browser->FillTablesList(ComboItems(cbtdTables));
    return browser;
}

// The tag selects both the stored statement and the button, and it is used as an array index
// unchecked, so it must be 0 to 3.
void TWriterPropPanel::UserDefinedSqlClick(int tag) {
    const std::unique_ptr<TTableBrowserFrm> browser = CreateTableBrowser();
    QString TWriterConnection::* const statement = kStatements[tag];
    const TWriterConnection c = Connection();
    QString text = c.*statement;
    // A stored statement is shown as it is. Only a blank one is replaced by a generated text, and
    // if no field fits, the browser opens empty after the message.
    if (text.trimmed().isEmpty()) {
        if (HasFieldsFor(tag, FieldDefs))
            text = GeneratedStatement(c, FieldDefs, tag);
        else
            shell::ShowInformation(tr(connmsg::kNoFieldsForStatement));
    }
    browser->RestoreSQL = false;
    browser->SetSqlText(text);
    const QAction* button = tag == 0 ? tbInsert : tag == 1 ? tbUpdate : tag == 2 ? tbDelete : tbCount;
    browser->setWindowTitle(button->text() + QLatin1String(connmsg::kSqlCaptionSuffix));
    // The edited text is kept only if the dialog is accepted while user-defined SQL is switched
    // on. In the other cases the stored statement stays as it was.
    if (browser->exec() == QDialog::Accepted && cbUseUserDefinedSQL->isChecked())
        FConnection.*statement = browser->SqlText().trimmed();
}

// ODBC fills the server, user and password fields, while the other branch edits the connection
// string in the memo.
void TWriterPropPanel::BuildConnectionStringClick() {
    if (SelectedTargetType() == DT::dtODBC)
        BuildODBCConnectionStringIn(cbTdServer, edUserName, edPassword);
    else
        EditOleDbConnectionStringIn(mConnectionString);
}

// Folder and file targets are opened through the shell. The other kinds use the table browser, and
// an accepted selection becomes the target table.
void TWriterPropPanel::BrowseDataClick() {
    switch (SelectedTargetType()) {
        case DT::dtFileSystem:
            shell::ShellOpen(ReplaceCommonDocumentsDir(de->text()));
            return;
        case DT::dtText:
        case DT::dtExcel:
        case DT::dtQVX:
        case DT::dtQVD:
        case DT::dtTDE:
            shell::ShellOpen(UnquoteFileName(fe->text()));
            return;
        default:
            break;
    }
    shell::Guarded([this] {
        const std::unique_ptr<TTableBrowserFrm> browser = CreateTableBrowser();
        if (browser->exec() != QDialog::Accepted)
            return;
        // Without a selected table the name already entered is left alone.
        if (const QString table = browser->SelectedTable(); !table.isEmpty())
            cbtdTables->setEditText(table);
    });
}

void TWriterPropPanel::RefreshDatabasesClick() {
    DatabaseList->ListDatabases(SourceConnection());
}

void TWriterPropPanel::BDEDriverChange() {
    FillBDEParameters(*FimpDM, SourceConnection(), gBDEParameters);
}

void TWriterPropPanel::ChooseFile() {
    shell::FileRequest request;
    request.caption = tr(connmsg::kChooseTargetFile);
    request.fileName = fe->text();
    request.filter = fileFilter_;
    const std::optional<shell::FileChoice> choice = shell::CurrentPrompter().OpenFile(request);
    if (!choice)
        return;
    // A cancelled picker has returned by now, so neither the connection nor the field changes in
    // that case.
    FConnection.TargetFile = choice->fileName;
    if (choice->fileName.isEmpty())
        return;
    // Must come before the refresh below, because UpdateTagsList reads the file name from this
    // field.
    fe->setText(choice->fileName);
    // The layout decides whether a new file calls for a new list: it does for XML and Excel, but
    // not for text, QVX or Tableau.
    if (Layout().UpdateTablesList)
        UpdateTablesList();
}

void TWriterPropPanel::ChooseDirectory() {
    const std::optional<QString> folder =
        shell::CurrentPrompter().ChooseFolder(tr(connmsg::kTargetDirectory), de->text());
    if (!folder)
        return;
    // The connection and the field are set together so that they agree. Cancelling leaves both
    // untouched.
    FConnection.TargetDirectory = *folder;
    de->setText(*folder);
}

}  // namespace kestrava::editor
