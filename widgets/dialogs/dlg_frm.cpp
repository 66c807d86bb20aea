/*
 * Lays out a content panel that takes the spare height above an OK and Cancel panel, then
 * registers both buttons and the content with BaseDialog, which handles the keys, tab order and
 * stored position from there.
 */
#include "widgets/dialogs/dlg_frm.h"

#include <QVBoxLayout>

namespace kestrava::shell {

TDlgFrm::TDlgFrm(QWidget* parent, const QString& storagePath)
    : BaseDialog(parent, storagePath, StoredPlacement::Position) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    layout->addWidget(Panel2, 1);

    const ButtonPanel bp = AddButtonPanel(layout, ButtonOrder::OKFirst);
    Panel1 = bp.panel;
    Panel3 = bp.buttons;
    OKBtn = bp.ok;
    CancelBtn = bp.cancel;
    SetButtons(OKBtn, CancelBtn, Panel2);
}

}  // namespace kestrava::shell
