#include "component_fixture.h"

#include "platform/grid.h"
#include "platform/month_view.h"
#include "search/find_panel.h"

#include <QPushButton>

class FindPanelTest : public ComponentTest {
protected:
    FindPanel& panel()
    {
        LogViewer& v = makeViewer();
        v.init1(&host);
        v.init3(nullptr, &host);
        v.resize(900, 600);
        return v.findPanel();
    }
};

TEST_F(FindPanelTest, ToggleOpensUpToFortyPixelsAndFoldsAbove)
{
    FindPanel& p = panel();
    p.CollapseFindPanel();
    EXPECT_EQ(p.frameHeight(), 29);
    EXPECT_EQ(p.SSCommand4->text(), QStringLiteral("Find"));
    // From the bar the frame grows 29, 37, 45 ... to the last step not above
    // the open height.
    p.ToggleFindPanel();
    const int open = p.openHeight();
    EXPECT_LE(p.frameHeight(), open);
    EXPECT_GT(p.frameHeight(), open - 8);
    EXPECT_EQ((p.frameHeight() - 29) % 8, 0);
    EXPECT_EQ(p.SSCommand4->text(), QStringLiteral("X"));
    EXPECT_TRUE(p.picMonthView->isVisibleTo(&p));

    p.ToggleFindPanel();
    EXPECT_EQ(p.frameHeight(), 29);
}

TEST_F(FindPanelTest, ListsStartBelowTheFrameInEachState)
{
    FindPanel& p = panel();
    p.HideFindPanel();
    EXPECT_EQ(viewer->grid().y(), 5);
    p.CollapseFindPanel();
    EXPECT_EQ(viewer->grid().y(), 34);
    EXPECT_EQ(viewer->grid2().y(), 34);
    EXPECT_EQ(viewer->grid().width(), 898);
}

TEST_F(FindPanelTest, MonthsSideBySideFollowTheViewWidth)
{
    FindPanel& p = panel();
    viewer->show();
    p.OpenFindPanel();
    // A month takes 154 px, or what its names need in the calendar's font.
    const int month = p.MonthView1->monthWidth();
    EXPECT_GE(month, MonthView::designMonthWidth);
    const struct {
        int controlWidth;
        int months;
    } cases[] = {{112 + month + 3, 1}, {112 + 2 * month + 5, 2}, {112 + 2 * month + 1, 2}, {100, 1}};
    for (const auto& c : cases) {
        viewer->resize(c.controlWidth, 600);
        EXPECT_EQ(p.MonthView1->monthColumns(), c.months) << c.controlWidth;
    }
    EXPECT_EQ(p.picMonthView->width(), 0);

    // Months side by side are consecutive and end with the selection's end.
    viewer->resize(112 + 4 * month + 10, 600);
    ASSERT_EQ(p.MonthView1->monthColumns(), 4);
    p.MonthView1->setSelection(QDate(2026, 11, 22), QDate(2026, 12, 22));
    EXPECT_EQ(p.MonthView1->selStart(), QDate(2026, 11, 22));
    EXPECT_EQ(p.MonthView1->monthShown(0), QDate(2026, 9, 1));
    EXPECT_EQ(p.MonthView1->monthShown(3), QDate(2026, 12, 1));
}

TEST_F(FindPanelTest, TabsSwitchTheViewWithoutSearching)
{
    FindPanel& p = panel();
    p.OpenFindPanel();
    p.SSCommand88->click();
    EXPECT_TRUE(p.picSearchView->isVisibleTo(&p));
    EXPECT_FALSE(p.picMonthView->isVisibleTo(&p));
    EXPECT_TRUE(p.SSCommand1->isDefault());
    p.SSCommand5->click();
    EXPECT_TRUE(p.picMonthView->isVisibleTo(&p));
    EXPECT_FALSE(p.SSCommand1->isDefault());
}
