/*
 * Builds a dialog's frame: an empty content panel, which takes the spare height, above a row with
 * OK and Cancel at the right. Both buttons and the content panel are then handed to the base
 * dialog.
 */
#include "shell/common/dialogs/dlg_frm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrava::shell {

TDlgFrm::TDlgFrm(QWidget* parent, const QString& storagePath)
    : BaseDialog(parent, storagePath, StoredPlacement::Position) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    layout->addWidget(Panel2, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 4, 0, 0);
    // The stretch takes the row's spare width and so holds the buttons at the right edge.
    bottom->addStretch(1);
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* buttons = new QHBoxLayout(Panel3);
    buttons->setContentsMargins(0, 0, 0, 0);
    OKBtn = new QPushButton(tr("OK"), Panel3);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(tr("Cancel"), Panel3);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    bottom->addWidget(Panel3);
    layout->addWidget(Panel1);
    // Has to follow the creation of all three widgets it is given.
    SetButtons(OKBtn, CancelBtn, Panel2);
}

}  // namespace kestrava::shell
