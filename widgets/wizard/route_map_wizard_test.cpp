/*
 * Drives a shown TWizard by mouse clicks and direct calls, and checks the page it lands on, the
 * handlers that ran and the buttons on view. Each test builds its own WizardFixture of four
 * enabled pages. Page numbers in the expectations are positions in the order of the AddPage calls,
 * so a disabled page keeps its number. Handlers set on the pages write their calls into a local
 * list of the test, which lets the order of the checks be compared.
 */
#include "widgets/wizard/route_map_wizard.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "uitesting/screenshot.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {
namespace {

// The tools stand before the wizard, so they exist when it is built and outlast it. The page
// pointers are borrowed: the wizard owns the pages.
struct WizardFixture {
    WizardFixture() {
        for (const char* t : {"First", "Second", "Third", "Fourth"})
            pages.push_back(wizard.AddPage(QString::fromLatin1(t), QStringLiteral("About ") + t));
        wizard.resize(640, 360);
        // The button tests need a shown wizard, since a child of a hidden window answers false to
        // isVisible().
        wizard.show();
    }
    TdmTools tools;
    TWizard wizard;
    std::vector<TWizardPage*> pages;
};

TEST(WizardTest, NextAndBackSkipDisabledPages) {
    WizardFixture f;
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);
    EXPECT_EQ(f.wizard.TitleLbl->text(), QStringLiteral("First"));
    EXPECT_FALSE(f.wizard.BackButton->isEnabled());
    f.pages[1]->SetPageEnabled(false);
    QTest::mouseClick(f.wizard.NextButton, Qt::LeftButton);
    EXPECT_EQ(f.wizard.ActivePageIndex(), 2);
    EXPECT_EQ(f.wizard.SubtitleLbl->text(), QStringLiteral("About Third"));
    testing::Screenshot(&f.wizard, QStringLiteral("wizard-route-map"));
    QTest::mouseClick(f.wizard.BackButton, Qt::LeftButton);
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);

    // With pages 1 and 3 disabled, index 2 is the last page to go to, so Next has nowhere left.
    f.pages[3]->SetPageEnabled(false);
    EXPECT_TRUE(f.wizard.SelectLastPage());
    EXPECT_EQ(f.wizard.ActivePageIndex(), 2);
    EXPECT_FALSE(f.wizard.NextButton->isEnabled());
    EXPECT_FALSE(f.wizard.SelectNextPage());
    EXPECT_TRUE(f.wizard.SelectFirstPage());
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);
    EXPECT_FALSE(f.wizard.SetActivePage(f.pages[1]));
}

// A click on a step goes there: back at once, on page by page as Next goes,
// with every page's checks, and never past a stop page.
TEST(WizardTest, AClickOnAStepGoesThere) {
    WizardFixture f;
    f.pages.push_back(f.wizard.AddPage(QStringLiteral("Ready"), QStringLiteral("About Ready")));
    f.pages.push_back(f.wizard.AddPage(QStringLiteral("Run"), QStringLiteral("About Run")));
    f.pages[4]->RouteMapStop = true;
    f.pages[1]->SetPageEnabled(false);
    std::vector<int> nexts;
    bool thirdRefuses = true;
    // Each handler keeps its own copy of i, while thirdRefuses is read at call time, so the test
    // can flip it later.
    for (int i = 0; i < 6; ++i)
        f.pages[i]->OnNextButtonClick = [&, i] {
            nexts.push_back(i);
            return !(i == 2 && thirdRefuses);
        };
    // Scans down the column x = 20 for the first row of the step, then clicks 4 pixels lower,
    // inside it. A failed ASSERT leaves just this lambda; the test goes on.
    const auto clickStep = [&](int page) {
        TRouteMap* map = f.wizard.RouteMapSteps;
        int at = -1;
        for (int y = 0; y < map->height() && at < 0; ++y)
            if (map->PageAt(QPoint(20, y)) == page)
                at = y;
        ASSERT_GE(at, 0) << "no step of page " << page;
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(20, at + 4));
    };
    EXPECT_EQ(f.wizard.RouteMapSteps->PageAt(QPoint(20, 2)), -1);

    clickStep(3);  // Third refuses: the walk stops there
    EXPECT_EQ(f.wizard.ActivePageIndex(), 2);
    EXPECT_EQ(nexts, (std::vector<int>{0, 2}));
    thirdRefuses = false;
    nexts.clear();
    // From 2 the walk runs the Next handlers of 2 and 3 and lands on 4, whose own handler stays
    // uncalled.
    clickStep(5);  // on to Ready, not into the run
    EXPECT_EQ(f.wizard.ActivePageIndex(), 4);
    EXPECT_EQ(nexts, (std::vector<int>{2, 3}));
    testing::Screenshot(&f.wizard, QStringLiteral("wizard-route-map-clicked"));
    nexts.clear();
    clickStep(0);
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);
    EXPECT_TRUE(nexts.empty());
}

TEST(WizardTest, HandlersMayRefuseTheMove) {
    WizardFixture f;
    std::vector<std::string> calls;
    bool allowNext = false, allowExit = true, allowEnter = true;
    f.pages[0]->OnNextButtonClick = [&] {
        calls.push_back("next");
        return allowNext;
    };
    f.pages[0]->OnExitPage = [&](TWizardPage* to) {
        calls.push_back("exit");
        EXPECT_EQ(to, f.pages[1]);
        return allowExit;
    };
    f.pages[1]->OnEnterPage = [&](TWizardPage* from) {
        calls.push_back("enter");
        EXPECT_EQ(from, f.pages[0]);
        return allowEnter;
    };
    // The refusing rows leave the wizard on page 0, where the next row has to start, so the
    // accepting row comes last.
    const struct {
        bool next, exit, enter;
        int page;
        std::vector<std::string> calls;
    } cases[] = {
        {false, true, true, 0, {"next"}},
        {true, false, true, 0, {"next", "exit"}},
        {true, true, false, 0, {"next", "exit", "enter"}},
        {true, true, true, 1, {"next", "exit", "enter"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        allowNext = c.next;
        allowExit = c.exit;
        allowEnter = c.enter;
        f.wizard.SelectNextPage();
        EXPECT_EQ(f.wizard.ActivePageIndex(), c.page);
        EXPECT_EQ(calls, c.calls);
    }
    // Back runs no Next handler.
    calls.clear();
    // Back leaves page 1 and enters page 0; neither has a handler for that direction, so the list
    // stays empty.
    f.wizard.SelectPriorPage();
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST(WizardTest, EachPageShowsItsOwnButtons) {
    WizardFixture f;
    // Buttons is a plain field that signals nothing, so the test moves away and back to have the
    // new flags applied.
    f.pages[0]->Buttons = wbNext | wbCancel;
    f.pages[1]->Buttons = wbStart | wbBack | wbFinish;
    f.wizard.SelectFirstPage();
    f.wizard.SelectNextPage();
    f.wizard.SelectPriorPage();
    EXPECT_TRUE(f.wizard.NextButton->isVisible());
    EXPECT_TRUE(f.wizard.CancelButton->isVisible());
    EXPECT_FALSE(f.wizard.FinishButton->isVisible());
    EXPECT_FALSE(f.wizard.BackButton->isVisible());
    f.wizard.SelectNextPage();
    EXPECT_TRUE(f.wizard.StartButton->isVisible());
    EXPECT_TRUE(f.wizard.FinishButton->isVisible());
    EXPECT_FALSE(f.wizard.NextButton->isVisible());
    int finished = 0;
    QObject::connect(&f.wizard, &TWizard::FinishButtonClick, [&] { ++finished; });
    QTest::mouseClick(f.wizard.FinishButton, Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    QTest::mouseClick(f.wizard.StartButton, Qt::LeftButton);
    EXPECT_EQ(f.wizard.ActivePageIndex(), 0);
}

}  // namespace
}  // namespace kestrava::shell
