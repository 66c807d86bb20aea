/*
 * Gives derived dialogs their OK and Cancel panel and funnels Enter, Esc, the buttons and the
 * title bar into two virtual handlers. A derived constructor calls AddButtonPanel() and then
 * SetButtons(), both before the first show, because showEvent() orders the tabs around the stored
 * buttons and content. PressOK() and reject() run the handlers under Guarded(), and both ways out
 * end in done(), which stores the placement.
 */
#include "widgets/dialogs/base_dialog.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "widgets/dialogs/tool_bars.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::shell {

BaseDialog::BaseDialog(QWidget* parent, const QString& storagePath, StoredPlacement placement)
    : QDialog(parent), fs_(storagePath, placement) {
    setSizeGripEnabled(true);
}

BaseDialog::ButtonPanel BaseDialog::AddButtonPanel(QBoxLayout* layout, ButtonOrder order) {
    ButtonPanel p{};
    p.panel = new QWidget(this);
    p.panel->setObjectName(QStringLiteral("Panel1"));
    auto* bottom = new QHBoxLayout(p.panel);
    bottom->setContentsMargins(0, 4, 0, 0);
    bottom->addStretch(1);
    p.buttons = new QWidget(p.panel);
    p.buttons->setObjectName(QStringLiteral("Panel3"));
    auto* row = new QHBoxLayout(p.buttons);
    row->setContentsMargins(0, 0, 0, 0);
    p.ok = new QPushButton(tr("OK"), p.buttons);
    p.ok->setObjectName(QStringLiteral("OKBtn"));
    p.cancel = new QPushButton(tr("Cancel"), p.buttons);
    p.cancel->setObjectName(QStringLiteral("CancelBtn"));
    if (order == ButtonOrder::OKFirst) {
        row->addWidget(p.ok);
        row->addWidget(p.cancel);
    } else {
        row->addWidget(p.cancel);
        row->addWidget(p.ok);
    }
    cancelFirst_ = order == ButtonOrder::CancelFirst;
    bottom->addWidget(p.buttons);
    layout->addWidget(p.panel);
    return p;
}

void BaseDialog::SetButtons(QPushButton* ok, QPushButton* cancel, QWidget* content) {
    ok_ = ok;
    cancel_ = cancel;
    content_ = content;
    // Enter always means OK, not the button that happens to have the focus.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &BaseDialog::PressOK);
    connect(cancel_, &QPushButton::clicked, this, &BaseDialog::reject);
}

void BaseDialog::PressOK() {
    // Stays false when the handler throws, so an exception leaves the dialog open just as a
    // refusal does.
    bool close = false;
    Guarded([&] { close = OKBtnClick(); });
    if (close)
        accept();
}

void BaseDialog::reject() {
    // A hidden dialog ignores the call, which keeps a second reject() from running the Cancel
    // handler again.
    if (!isVisible())
        return;
    Guarded([&] { CancelBtnClick(); });
    QDialog::reject();
}

void BaseDialog::OrderTabs() {
    // Derived dialogs fill the content after the buttons exist; the buttons
    // go to the end of the chain so Tab follows the visual order.
    QWidget* last = nullptr;
    QWidget* first = nullptr;
    // The focus chain is a ring, so the walk ends when it comes back to the dialog.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (content_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            if (!first)
                first = w;
            last = w;
        }
    }
    if (last) {
        // Left to right, as the buttons stand.
        QWidget* const left = cancelFirst_ ? static_cast<QWidget*>(cancel_) : ok_;
        QWidget* const right = cancelFirst_ ? static_cast<QWidget*>(ok_) : cancel_;
        QWidget::setTabOrder(last, left);
        QWidget::setTabOrder(left, right);
    }
    // A focus the derived dialog set before the show is kept.
    if (first && !focusWidget())
        first->setFocus(Qt::TabFocusReason);
}

void BaseDialog::showEvent(QShowEvent* event) {
    if (!shownOnce_) {
        shownOnce_ = true;
        AdjustFormToolBars(this);
        OrderTabs();
        // Comes before the restore, so that a stored size overrides the fitted one.
        adjustSize();
        if (!fs_.RestorePlacement(*this)) {
            const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
            const QRect area =
                over ? over->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
            // A parent window spanning x 100 to 899 has its centre at 499; a dialog 400 wide has
            // its own at 199, so it moves to x = 300.
            move(area.center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void BaseDialog::done(int result) {
    // Saved before the base class hides the dialog, for accept() and reject() alike.
    fs_.SavePlacement(*this);
    QDialog::done(result);
}

}  // namespace kestrava::shell
