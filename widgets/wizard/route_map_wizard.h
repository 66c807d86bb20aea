// TWizard: a wizard of pages in a fixed order with a route map of the steps
// on the left, a header of the page's title and subtitle, and a row of
// buttons: "To &Start Page", "< &Back", "&Next >", "&Finish", "Cancel",
// "To &Last Page", "&Help". Each page says which of them it shows.
//
// A page that is not enabled is skipped by every move and left out of the
// route map. A move runs, in order: the Next handler of the page being left
// (Next only), its leave handler, the enter handler of the page being
// entered; any of them returning false refuses the move and the wizard stays
// where it is. Back, Next, To Start and To Last are enabled only where there
// is an enabled page to go to.
//
// Threading: main thread only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kestrava::shell {

enum TWizardButton : unsigned {
    wbStart = 1u << 0,
    wbBack = 1u << 1,
    wbNext = 1u << 2,
    wbFinish = 1u << 3,
    wbCancel = 1u << 4,
    wbLast = 1u << 5,
    wbHelp = 1u << 6,
};
inline constexpr unsigned kDefaultWizardButtons = wbBack | wbNext | wbFinish | wbCancel | wbHelp;

class TWizard;

class TWizardPage : public QWidget {
    Q_OBJECT
  public:
    TWizardPage(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    QString Title;
    QString Subtitle;
    // Buttons shown on this page (TWizardButton flags).
    unsigned Buttons = kDefaultWizardButtons;
    // A click in the route map never walks past this page: its Next starts
    // something (a run) that only the Next button may start.
    bool RouteMapStop = false;

    // A new title, which the route map makes room for.
    void SetTitle(const QString& title);

    bool PageEnabled() const { return enabled_; }
    // Tells the wizard, so the route map and the buttons follow.
    void SetPageEnabled(bool enabled);

    // The Next button on this page; false refuses the move.
    std::function<bool()> OnNextButtonClick;
    // Leaving this page for `to`; false refuses.
    std::function<bool(TWizardPage* to)> OnExitPage;
    // Entering this page from `from` (null at the first show); false refuses.
    std::function<bool(TWizardPage* from)> OnEnterPage;

  signals:
    void EnabledChanged();
    void TitleChanged();

  private:
    bool enabled_ = true;
};

// The steps of the wizard: the enabled pages' titles, the active one marked,
// and an optional picture at the bottom. A click on a step goes there
// (TWizard::GoToStep).
class TRouteMap : public QWidget {
    Q_OBJECT
  public:
    explicit TRouteMap(TWizard* wizard);
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    QSize sizeHint() const override;

    // The page of the step at `pos`, or -1.
    int PageAt(const QPoint& pos) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // The rectangle of every enabled page's step, by page index.
    std::vector<std::pair<int, QRect>> Steps() const;

    TWizard* wizard_;
    QPixmap picture_;
};

class TWizard : public QWidget {
    Q_OBJECT
  public:
    explicit TWizard(QWidget* parent = nullptr);

    // Appends a page; the wizard takes it.
    TWizardPage* AddPage(const QString& title, const QString& subtitle);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TWizardPage* Page(int index) const { return pages_.at(index); }
    int ActivePageIndex() const { return active_; }
    TWizardPage* ActivePage() const;

    // Moves; false when refused or there is nowhere to go.
    bool SelectNextPage();
    bool SelectPriorPage();
    bool SelectFirstPage();
    bool SelectLastPage();
    // Moves to `page` (which must be enabled), running the leave and enter
    // handlers.
    bool SetActivePage(TWizardPage* page);
    // The route map's click on the step of page `index`: back at once; on
    // as the Next button goes, page by page with every page's checks, up to
    // that page, a page that refuses or a RouteMapStop page.
    bool GoToStep(int index);

    TRouteMap* RouteMapSteps;
    QLabel* TitleLbl;
    QLabel* SubtitleLbl;
    QPushButton* StartButton;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* FinishButton;
    QPushButton* CancelButton;
    QPushButton* LastButton;
    QPushButton* HelpButton;

  signals:
    void ActivePageChanged(int index);
    void FinishButtonClick();
    void CancelButtonClick();
    void HelpButtonClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    int EnabledFrom(int start, int step) const;
    bool MoveTo(int index, bool viaNext);
    void UpdateButtons();

    std::vector<TWizardPage*> pages_;
    QStackedWidget* stack_;
    int active_ = -1;
};

}  // namespace kestrava::shell
