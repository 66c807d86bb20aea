/*
 * Parses an OLE DB connection string into a two-column grid, lets the user edit, add and delete
 * its rows, and joins the rows into a string again. While the dialog is open the grid is the only
 * store: OKBtnClick checks it and ConnectionString reads it. EditOleDbConnectionString runs the
 * whole cycle and writes the caller's string only after the dialog was accepted.
 */
#include "editor/connections/oledb_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dbclients/dbaccess/ado_connection.h"
#include "editor/connections/connection_messages.h"
#include "editor/connections/masked_value_delegate.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

namespace {

// A cell that was never given an item has a null item and reads as empty text.
QString CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

TOleDbDlgFrm::TOleDbDlgFrm(const QString& connectionString, QWidget* parent)
    : TDlgFrm(parent, QStringLiteral("OleDbDlgFrm\\")) {
    // Parsed before any widget is built, so a string that does not parse throws out of the
    // constructor before there is a grid to fill.
    const std::vector<dbaccess::ConnectionStringEntry> entries =
        dbaccess::ParseConnectionString(connectionString);
    setWindowTitle(tr(connmsg::kOleDbEditorCaption));
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    EntriesLbl = new QLabel(tr(connmsg::kOleDbEntries), Panel2);
    EntriesGrid = new QTableWidget(0, 2, Panel2);
    EntriesGrid->setObjectName(QStringLiteral("EntriesGrid"));
    EntriesGrid->setHorizontalHeaderLabels({tr(connmsg::kKeyword), tr(connmsg::kValue)});
    EntriesGrid->verticalHeader()->hide();
    EntriesGrid->horizontalHeader()->setStretchLastSection(true);
    EntriesGrid->setColumnWidth(0, 200);
    EntriesGrid->setMinimumSize(480, 260);
    // setItemDelegate does not take ownership; the delegate is deleted through its parent, the
    // grid.
    EntriesGrid->setItemDelegate(new TMaskedValueDelegate(EntriesGrid));
    EntriesLbl->setBuddy(EntriesGrid);
    layout->addWidget(EntriesLbl);
    layout->addWidget(EntriesGrid, 1);

    auto* buttons = new QHBoxLayout();
    AddBtn = new QPushButton(tr(connmsg::kAddEntry), Panel2);
    DeleteBtn = new QPushButton(tr(connmsg::kDeleteEntry), Panel2);
    for (QPushButton* button : {AddBtn, DeleteBtn}) {
        // Push buttons in a QDialog are auto-default, so Enter could otherwise press Add or
        // Delete.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });

    // The row count comes first, because setItem does nothing for a row that does not exist.
    EntriesGrid->setRowCount(int(entries.size()));
    for (int row = 0; row < int(entries.size()); ++row) {
        EntriesGrid->setItem(row, 0, new QTableWidgetItem(entries[row].name));
        EntriesGrid->setItem(row, 1, new QTableWidgetItem(entries[row].value));
    }
    if (!entries.empty())
        EntriesGrid->setCurrentCell(0, 1);
}

void TOleDbDlgFrm::AddBtnClick() {
    const int row = EntriesGrid->rowCount();
    EntriesGrid->insertRow(row);
    // Both cells get an item at once: editItem below needs one to open the editor on.
    EntriesGrid->setItem(row, 0, new QTableWidgetItem());
    EntriesGrid->setItem(row, 1, new QTableWidgetItem());
    EntriesGrid->setCurrentCell(row, 0);
    EntriesGrid->setFocus();
    EntriesGrid->editItem(EntriesGrid->item(row, 0));
}

void TOleDbDlgFrm::DeleteBtnClick() {
    const int row = EntriesGrid->currentRow();
    if (row < 0)
        return;
    EntriesGrid->removeRow(row);
    // Selects the row that moved up into the gap, or the new last row. Deleting row 2 of 3 leaves
    // two rows, and min(2, 1) selects row 1.
    if (EntriesGrid->rowCount() > 0)
        EntriesGrid->setCurrentCell(std::min(row, EntriesGrid->rowCount() - 1), 1);
}

QString TOleDbDlgFrm::ConnectionString() const {
    std::vector<dbaccess::ConnectionStringEntry> entries;
    for (int row = 0; row < EntriesGrid->rowCount(); ++row) {
        const QString key = CellText(EntriesGrid, row, 0).trimmed();
        // Unlike the key, the value is not trimmed, since blanks in it may matter.
        const QString value = CellText(EntriesGrid, row, 1);
        if (!key.isEmpty() || !value.isEmpty())
            entries.push_back({key, value});
    }
    return dbaccess::JoinConnectionString(entries);
}

bool TOleDbDlgFrm::OKBtnClick() {
    // An open cell editor commits when it loses the focus.
    if (QWidget* focus = focusWidget();
        focus && focus != EntriesGrid && EntriesGrid->isAncestorOf(focus))
        EntriesGrid->setFocus();
    for (int row = 0; row < EntriesGrid->rowCount(); ++row) {
        const QString key = CellText(EntriesGrid, row, 0).trimmed();
        QString message;
        if (key.isEmpty() && !CellText(EntriesGrid, row, 1).isEmpty())
            message = tr(connmsg::kOleDbValueWithoutKey);
        else if (key.contains(QLatin1Char('=')) || key.contains(QLatin1Char(';')))
            message = tr(connmsg::kOleDbBadKey) + key;
        // The scan stops at the first bad row, so one OK shows at most one message.
        if (message.isEmpty())
            continue;
        EntriesGrid->setCurrentCell(row, 0);
        shell::ShowError(message);
        return false;
    }
    return true;
}

bool EditOleDbConnectionString(QString& connectionString) {
    bool edited = false;
    shell::Guarded([&] {
        // A parse error leaves this lambda before `edited` is set, so the caller sees false and an
        // unchanged string.
        TOleDbDlgFrm dialog(connectionString);
        if (dialog.exec() != QDialog::Accepted)
            return;
        connectionString = dialog.ConnectionString();
        edited = true;
    });
    return edited;
}

}  // namespace kestrava::editor
