/*
 * Implements a wizard: a stack of pages under a title header, a row of buttons, and a painted list
 * of steps beside them. Buttons and clicks on a step end in MoveTo, which alone changes the active
 * page, after the callbacks of the pages concerned have agreed. Pages announce a new title or
 * enabled state by signals, which AddPage ties to the buttons and the step list. A page is known
 * by its index in pages_, and a negative active_ means that none is active yet.
 */
#include "widgets/wizard/route_map_wizard.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

TWizardPage::TWizardPage(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), Title(title), Subtitle(subtitle) {}

void TWizardPage::SetTitle(const QString& title) {
    if (Title == title)
        return;
    Title = title;
    emit TitleChanged();
}

// Signals real changes only. The wizard answers by refreshing its buttons and steps; it does not
// leave a page that is disabled while active, though the step list no longer shows it.
void TWizardPage::SetPageEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit EnabledChanged();
}

TRouteMap::TRouteMap(TWizard* wizard) : QWidget(wizard), wizard_(wizard) {
    setObjectName(QStringLiteral("RouteMapSteps"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Without tracking, move events arrive only while a mouse button is held, and the hand cursor
    // of mouseMoveEvent would not appear on hovering.
    setMouseTracking(true);
}

void TRouteMap::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

QSize TRouteMap::sizeHint() const {
    // Wide enough for the longest step in bold.
    QFont f = font();
    f.setBold(true);
    const QFontMetrics fm(f);
    // Keeps the width between 150 and 320. A title that needs 200 pixels with its number asks for
    // 224; one that needs 400 gets 320 and is elided when painted. Disabled pages count too, so
    // the width holds when they are switched on.
    int width = 150;
    for (int i = 0; i < wizard_->PageCount(); ++i)
        width = std::max(
            width, fm.horizontalAdvance(QStringLiteral("99. ") + wizard_->Page(i)->Title) + 24);
    return QSize(std::min(width, 320), 300);
}

// Serves both painting and hit testing, so a click meets the row that is drawn. Disabled pages
// take no row, hence the page index beside each rectangle: with page 1 disabled, the second row
// carries index 2. For a font 15 pixels high the rows are 25 high and start at 12, 39 and 66.
std::vector<std::pair<int, QRect>> TRouteMap::Steps() const {
    std::vector<std::pair<int, QRect>> steps;
    const int lineHeight = fontMetrics().height() + 10;
    int y = 12;
    for (int i = 0; i < wizard_->PageCount(); ++i) {
        if (!wizard_->Page(i)->PageEnabled())
            continue;
        steps.emplace_back(i, QRect(8, y, width() - 16, lineHeight));
        y += lineHeight + 2;
    }
    return steps;
}

// The 2 pixels between rows belong to no step and give -1, like all the space outside the rows.
int TRouteMap::PageAt(const QPoint& pos) const {
    for (const auto& [index, r] : Steps()) {
        if (r.contains(pos))
            return index;
    }
    return -1;
}

void TRouteMap::mousePressEvent(QMouseEvent* event) {
    const int index = event->button() == Qt::LeftButton ? PageAt(event->position().toPoint()) : -1;
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    GuardAction([this, index] { wizard_->GoToStep(index); })();
}

void TRouteMap::mouseMoveEvent(QMouseEvent* event) {
    setCursor(PageAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void TRouteMap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without dmTools the colours come from the widget's own palette.
    const QColor panel = dmTools ? dmTools->APS.Colors().panel : palette().window().color();
    const QColor text = dmTools ? dmTools->APS.Colors().text : palette().windowText().color();
    p.fillRect(rect(), panel.darker(115));
    int step = 0;
    for (const auto& [i, r] : Steps()) {
        const TWizardPage* page = wizard_->Page(i);
        // Numbers the visible rows, not the pages, so the captions run 1, 2, 3 without a gap when
        // a page in between is disabled.
        ++step;
        const bool active = i == wizard_->ActivePageIndex();
        QFont f = font();
        f.setBold(active);
        p.setFont(f);
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(panel.lighter(120));
            p.drawRoundedRect(r, 4, 4);
        }
        p.setPen(text);
        const QString caption = QStringLiteral("%1. %2").arg(step).arg(page->Title);
        // Elided in the font it is drawn in: the current step is bold.
        p.drawText(r.adjusted(6, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(caption, Qt::ElideRight, r.width() - 10));
    }
    // Shrinks a picture that is too wide but never enlarges one: at width 150 it may take 134
    // pixels. It is drawn last, 12 pixels above the bottom edge, and so covers steps that reach
    // down that far.
    if (!picture_.isNull()) {
        const QPixmap scaled = picture_.width() > width() - 16
                                   ? picture_.scaledToWidth(width() - 16, Qt::SmoothTransformation)
                                   : picture_;
        p.drawPixmap((width() - scaled.width()) / 2, height() - scaled.height() - 12, scaled);
    }
}

TWizard::TWizard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Wizard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    RouteMapSteps = new TRouteMap(this);
    body->addWidget(RouteMapSteps);

    auto* right = new QVBoxLayout();
    right->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("Header"));
    // The white of the palette is painted only if the widget fills its own background.
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Qt::white);
    header->setPalette(hp);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    TitleLbl = new QLabel(header);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    QFont tf = TitleLbl->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 3);
    TitleLbl->setFont(tf);
    SubtitleLbl = new QLabel(header);
    SubtitleLbl->setObjectName(QStringLiteral("SubtitleLbl"));
    SubtitleLbl->setWordWrap(true);
    headerLayout->addWidget(TitleLbl);
    headerLayout->addWidget(SubtitleLbl);
    right->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    right->addWidget(line);
    stack_ = new QStackedWidget(this);
    right->addWidget(stack_, 1);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);

    auto* bottomLine = new QFrame(this);
    bottomLine->setFrameShape(QFrame::HLine);
    outer->addWidget(bottomLine);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(8, 6, 8, 6);
    auto button = [this, buttons](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // In a dialog push buttons are auto-default, and Enter could then press one of these while
        // the user is filling in a page.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    HelpButton = button(tr("&Help"), "HelpButton");
    buttons->addStretch(1);
    StartButton = button(tr("To &Start Page"), "StartButton");
    BackButton = button(tr("< &Back"), "BackButton");
    NextButton = button(tr("&Next >"), "NextButton");
    LastButton = button(tr("To &Last Page"), "LastButton");
    FinishButton = button(tr("&Finish"), "FinishButton");
    CancelButton = button(tr("Cancel"), "CancelButton");
    outer->addLayout(buttons);

    connect(StartButton, &QPushButton::clicked, this, GuardAction([this] { SelectFirstPage(); }));
    connect(BackButton, &QPushButton::clicked, this, GuardAction([this] { SelectPriorPage(); }));
    connect(NextButton, &QPushButton::clicked, this, GuardAction([this] { SelectNextPage(); }));
    connect(LastButton, &QPushButton::clicked, this, GuardAction([this] { SelectLastPage(); }));
    connect(FinishButton, &QPushButton::clicked, this, &TWizard::FinishButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TWizard::CancelButtonClick);
    connect(HelpButton, &QPushButton::clicked, this, &TWizard::HelpButtonClick);
}

// The stack is the page's parent and owns it; pages_ only points to it, in the order of adding. No
// page is selected here, so the caller can still set the buttons and callbacks of the returned
// page before it is first entered.
TWizardPage* TWizard::AddPage(const QString& title, const QString& subtitle) {
    auto* page = new TWizardPage(title, subtitle, stack_);
    pages_.push_back(page);
    stack_->addWidget(page);
    RouteMapSteps->updateGeometry();
    connect(page, &TWizardPage::TitleChanged, this, [this] {
        RouteMapSteps->updateGeometry();
        RouteMapSteps->update();
    });
    // Needs no new geometry, unlike a new title: sizeHint measures disabled pages as well.
    connect(page, &TWizardPage::EnabledChanged, this, [this] {
        UpdateButtons();
        RouteMapSteps->update();
    });
    UpdateButtons();
    return page;
}

TWizardPage* TWizard::ActivePage() const {
    return active_ < 0 ? nullptr : pages_.at(active_);
}

// Returns `start` itself if that page is enabled. A start outside the range gives -1, so callers
// may pass active_ + 1 or active_ - 1 unchecked. With page 2 of 0 to 3 disabled, the search from 2
// upwards gives 3.
int TWizard::EnabledFrom(int start, int step) const {
    for (int i = start; i >= 0 && i < PageCount(); i += step) {
        if (pages_.at(i)->PageEnabled())
            return i;
    }
    return -1;
}

// Passes true for viaNext, so this is the way of moving that asks OnNextButtonClick. With no
// active page it starts at index 0.
bool TWizard::SelectNextPage() {
    return MoveTo(EnabledFrom(active_ + 1, 1), true);
}
bool TWizard::SelectPriorPage() {
    return MoveTo(EnabledFrom(active_ - 1, -1), false);
}
bool TWizard::SelectFirstPage() {
    return MoveTo(EnabledFrom(0, 1), false);
}
bool TWizard::SelectLastPage() {
    return MoveTo(EnabledFrom(PageCount() - 1, -1), false);
}

// Jumps straight to the page without visiting those between. It gives false for a page that is
// disabled, already active or not in this wizard.
bool TWizard::SetActivePage(TWizardPage* page) {
    for (int i = 0; i < PageCount(); ++i) {
        if (pages_.at(i) == page)
            return page->PageEnabled() && MoveTo(i, false);
    }
    return false;
}

// Goes back in one jump but forward page by page, so that each page on the way can refuse through
// its callbacks. It may therefore stop short: from page 0 to step 3, with RouteMapStop set on page
// 2, it ends on page 2 and returns false. Asking for the active step returns true without a move.
bool TWizard::GoToStep(int index) {
    if (index < 0 || index >= PageCount() || !pages_.at(index)->PageEnabled())
        return false;
    if (index < active_)
        return MoveTo(index, false);
    while (active_ < index) {
        const TWizardPage* here = ActivePage();
        if ((here && here->RouteMapStop) || !SelectNextPage())
            break;
    }
    return active_ == index;
}

// Asks in a fixed order: the next-button check, leaving the old page, entering the new one. A
// refusal leaves the active page as it was, but OnExitPage has already run when OnEnterPage
// refuses, so it should not assume that the move will happen. The -1 of EnabledFrom is turned away
// at the top.
bool TWizard::MoveTo(int index, bool viaNext) {
    if (index < 0 || index == active_)
        return false;
    TWizardPage* from = ActivePage();
    TWizardPage* to = pages_.at(index);
    if (from) {
        if (viaNext && from->OnNextButtonClick && !from->OnNextButtonClick())
            return false;
        if (from->OnExitPage && !from->OnExitPage(to))
            return false;
    }
    if (to->OnEnterPage && !to->OnEnterPage(from))
        return false;
    // Set before the refresh below, which reads it. The signal comes last, so its receivers find
    // page, titles and buttons already in step.
    active_ = index;
    stack_->setCurrentWidget(to);
    TitleLbl->setText(to->Title);
    SubtitleLbl->setText(to->Subtitle);
    UpdateButtons();
    RouteMapSteps->update();
    emit ActivePageChanged(index);
    return true;
}

void TWizard::UpdateButtons() {
    const TWizardPage* page = ActivePage();
    // With no active page all the buttons are hidden.
    const unsigned shown = page ? page->Buttons : 0;
    const struct {
        QPushButton* button;
        unsigned flag;
    } all[] = {{StartButton, wbStart},   {BackButton, wbBack},     {NextButton, wbNext},
               {FinishButton, wbFinish}, {CancelButton, wbCancel}, {LastButton, wbLast},
               {HelpButton, wbHelp}};
    // A button that some page shows keeps its place on every page, so that
    // a second click on the same spot never lands on another button.
    unsigned used = 0;
    for (const TWizardPage* p : pages_)
        used |= p->Buttons;
    for (const auto& b : all) {
        QSizePolicy policy = b.button->sizePolicy();
        // A button that no page uses gives up its space when hidden, so it leaves no hole in the
        // row.
        policy.setRetainSizeWhenHidden((used & b.flag) != 0);
        b.button->setSizePolicy(policy);
        b.button->setVisible((shown & b.flag) != 0);
    }
    const int first = EnabledFrom(0, 1);
    const int last = EnabledFrom(PageCount() - 1, -1);
    // Uses the same searches as the Select methods, so a button is enabled only when there is a
    // page to go to. On the first of three enabled pages Back and Start are off, Next and Last are
    // on.
    BackButton->setEnabled(EnabledFrom(active_ - 1, -1) >= 0);
    NextButton->setEnabled(EnabledFrom(active_ + 1, 1) >= 0);
    StartButton->setEnabled(first >= 0 && first != active_);
    LastButton->setEnabled(last >= 0 && last != active_);
}

void TWizard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first page is chosen here and not in the constructor, as pages are added only
    // afterwards. A page selected earlier is kept. If the first page refuses to be entered, the
    // next showing tries again.
    if (active_ < 0)
        SelectFirstPage();
}

}  // namespace kestrava::shell
