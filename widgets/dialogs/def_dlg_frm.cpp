/*
 * Lays out a dialog as a top row, a hidden picture panel beside a one-page tab widget that takes
 * the spare space, above the Cancel and OK panel. The constructor registers the buttons with
 * BaseDialog, which later calls the two handlers here; both set BtnClicked, and the OK one lets
 * the dialog close.
 */
#include "widgets/dialogs/def_dlg_frm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/support/tab_bar.h"

namespace kestrava::shell {

TDefDlgFrm::TDefDlgFrm(QWidget* parent)
    : BaseDialog(parent, QStringLiteral("DefDlgFrm\\"), StoredPlacement::None) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto* picture = new QVBoxLayout(Panel6);
    picture->setContentsMargins(0, 0, 0, 0);
    im = new QLabel(Panel6);
    im->setObjectName(QStringLiteral("im"));
    picture->addWidget(im);
    picture->addStretch(1);
    Panel6->hide();  // shown by dialogs that give im a picture
    top->addWidget(Panel6);

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    SetTabBarShown(pc, false);
    pc->setDocumentMode(true);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    pc->addTab(TabSheet1, QString());
    top->addWidget(pc, 1);
    layout->addLayout(top, 1);

    const ButtonPanel bp = AddButtonPanel(layout, ButtonOrder::CancelFirst);
    Panel1 = bp.panel;
    Panel3 = bp.buttons;
    OKBtn = bp.ok;
    CancelBtn = bp.cancel;
    // TabSheet1 is the content, so BaseDialog::OrderTabs() puts Cancel and then OK after the last
    // Tab stop on that page.
    SetButtons(OKBtn, CancelBtn, TabSheet1);
}

bool TDefDlgFrm::OKBtnClick() {
    BtnClicked = true;
    return true;
}

void TDefDlgFrm::CancelBtnClick() {
    BtnClicked = true;
}

}  // namespace kestrava::shell
