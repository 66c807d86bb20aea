/*
 * Wraps one SQL workbench frame in a modal dialog and passes connection, table names and SQL text
 * between the caller and that frame. SetConnection has to run before UpdateTablesList, which lists
 * from the stored copy; the names then reach the frame through the Listed signal. Showing the
 * window may restore the frame's layout and closing it saves the layout, whatever the result.
 */
#include "editor/connections/table_browser.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/connections/connection_list.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/workbench/sql_frm.h"
#include "widgets/workbench/workbench_messages.h"

namespace kestrava::editor {

using namespace shell;

TTableBrowserFrm::TTableBrowserFrm(QWidget* parent) : TDlgFrm(parent) {
    setObjectName(QStringLiteral("TTableBrowserFrm"));
    setWindowTitle(QString::fromLatin1(messages::kTableBrowserCaption));
    fs().SetPlacement(StoredPlacement::None);
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    sql = new TSqlFrm(Panel2);
    sql->setObjectName(QStringLiteral("sql"));
    layout->addWidget(sql);
    sql->ConnectionsCaption->setText(QString::fromLatin1(messages::kTablesCaption));
    sql->tbShowConnections->setToolTip(QString::fromLatin1(messages::kShowTablesList));
    sql->tbAddTab->setVisible(false);
    lblTablesList = TConnectionList::NewStatusLabel("lblTablesList");
    sql->TablesPanel->layout()->addWidget(lblTablesList);
    // The label is created first because the list reports its progress and failures in it.
    // Parented to the window, the list goes away with it.
    TablesList = new TConnectionList(nullptr, lblTablesList, this);
    connect(TablesList, &TConnectionList::Listed, sql, &TSqlFrm::FillListBoxItems);
    // Enter belongs to the editor and the grid here, never to OK.
    OKBtn->setDefault(false);
}

QSize TTableBrowserFrm::sizeHint() const {
    return QSize(1000, 660);
}

TTableBrowserFrm::~TTableBrowserFrm() = default;

void TTableBrowserFrm::SetConnection(const TReaderConnection& connection) {
    FConnection = connection;
    // Set before the copy goes to the frame and to HistoryOf, so both see the connection as a
    // table source.
    FConnection.TableType = TTargetTableType::ttTable;
    sql->SetConnection(FConnection);
    sql->BindHistory(dmTools->SqlHistories.HistoryOf(FConnection));
}

void TTableBrowserFrm::UpdateTablesList() {
    TablesList->ListTables(FConnection, sql->tbShowSystemTables->isChecked(), false);
}

void TTableBrowserFrm::FillTablesList(const QStringList& names) {
    sql->FillListBoxItems(names);
}

QString TTableBrowserFrm::SelectedTable() const {
    return sql->SelectedTable();
}

QString TTableBrowserFrm::SqlText() const {
    return sql->se->text();
}

void TTableBrowserFrm::SetSqlText(const QString& text) {
    sql->se->setText(text);
}

void TTableBrowserFrm::showEvent(QShowEvent* event) {
    TDlgFrm::showEvent(event);
    if (dmTools)
        dmTools->ApplyStyle(this);
    // Read at show time: a caller that wants its own SQL text kept must clear RestoreSQL before
    // exec.
    if (RestoreSQL)
        sql->RestoreLayout();
}

void TTableBrowserFrm::done(int result) {
    TDlgFrm::done(result);
    sql->SaveLayout();
}

void TTableBrowserFrm::keyPressEvent(QKeyEvent* event) {
    // Keys that the focused child did not consume arrive here. Accepting both Enter keys, main and
    // keypad, without calling the base keeps QDialog from pressing a button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TDlgFrm::keyPressEvent(event);
}

}  // namespace kestrava::editor
