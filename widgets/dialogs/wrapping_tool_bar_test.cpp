/*
 * Shows a window with the bar above a table and checks that the buttons wrap with the width, close
 * up and return as an action is hidden and shown, and act for their actions. Lines() measures the
 * wrapping from the real button positions. After each resize or visibility change the test runs
 * processEvents, because the layout works on posted events and older positions would be read
 * otherwise.
 */
#include "widgets/dialogs/wrapping_tool_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "uitesting/layout_faults.h"
#include "uitesting/screenshot.h"

namespace kestrava::shell {
namespace {

// A bar above a grid, as the mapping editor's source area holds one; the
// captions are those of that bar.
class WrappingToolBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        bar_ = new TWrappingToolBar(&window_);
        layout->addWidget(bar_);
        layout->addWidget(new QTableWidget(5, 3, &window_));
        for (const char* caption : {"Data Source Options", "Add New Column", "Delete Last Column",
                                    "Auto Map Data", "Filter", "Refresh"})
            actions_.push_back(bar_->addAction(QString::fromLatin1(caption)));
        actions_.push_back(bar_->addAction(QStringLiteral("Open File/Directory")));
        // A child counts as visible only while its window is shown, so without this Lines() would
        // skip every button and return 0.
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    QToolButton* Button(QAction* a) const {
        return qobject_cast<QToolButton*>(bar_->WidgetForAction(a));
    }

    // The lines the shown buttons take, each button whole inside the bar.
    int Lines() const {
        // The layout gives the buttons of one line the same top, so distinct tops count lines:
        // tops of 2, 2, 26, 26 and 50 mean three.
        QList<int> tops;
        for (QAction* a : actions_) {
            const QToolButton* b = Button(a);
            if (!b || !b->isVisible())
                continue;
            // Checked on every call, so each count also proves that no visible button is cut off;
            // the caption names the one that fails.
            EXPECT_TRUE(bar_->rect().contains(b->geometry())) << a->text().toStdString();
            if (!tops.contains(b->y()))
                tops << b->y();
        }
        return static_cast<int>(tops.size());
    }

    QWidget window_;
    // A child of window_, which deletes it; the fixture only keeps the pointer.
    TWrappingToolBar* bar_ = nullptr;
    std::vector<QAction*> actions_;
};

TEST_F(WrappingToolBarTest, ButtonsWrapWhereTheBarIsNarrowAndFollowTheirActions) {
    window_.resize(1000, 300);
    QApplication::processEvents();
    testing::Screenshot(&window_, QStringLiteral("wrapping_tool_bar_wide"));
    EXPECT_EQ(Lines(), 1);
    // Kept for the narrow case, where the bar has to be higher than this.
    const int oneLine = bar_->height();

    window_.resize(360, 300);
    QApplication::processEvents();
    testing::Screenshot(&window_, QStringLiteral("wrapping_tool_bar_narrow"));
    EXPECT_GE(Lines(), 3);
    // Three lines need at least three button heights; gaps and margins only add to that.
    EXPECT_GE(bar_->height(), 3 * Button(actions_.front())->height());
    EXPECT_GT(bar_->height(), oneLine);
    EXPECT_TRUE(testing::LayoutFaults(&window_).isEmpty())
        << testing::LayoutFaults(&window_).join("; ").toStdString();

    // A hidden action's button gives way; a shown one comes back in place.
    const QPoint first = Button(actions_.front())->pos();
    actions_.front()->setVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(Button(actions_.front())->isVisible());
    // The second button must stand exactly where the first one was, which shows that the hidden
    // one leaves no gap.
    EXPECT_EQ(Button(actions_[1])->pos(), first);
    actions_.front()->setVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(Button(actions_.front())->pos(), first);

    // The buttons are the actions' own.
    QSignalSpy triggered(actions_.back(), &QAction::triggered);
    // Has to happen before the action is disabled below, since a disabled button ignores the
    // click.
    QTest::mouseClick(Button(actions_.back()), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    actions_.back()->setEnabled(false);
    EXPECT_FALSE(Button(actions_.back())->isEnabled());
    EXPECT_EQ(Button(actions_.back())->text(), QStringLiteral("Open File/Directory"));
}

}  // namespace
}  // namespace kestrava::shell
