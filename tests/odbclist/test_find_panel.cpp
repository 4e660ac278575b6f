/*
 * Checks how the find panel folds, opens and switches views, how the lists move with it, and how
 * its calendar lays out and shades months. The panel tests build a whole viewer, drive the panel
 * by its methods, by button clicks or by resizing the viewer, and then read heights, positions and
 * visible parts. The viewer stays hidden except where its width is the subject. The shading test
 * needs no viewer and works on a calendar of its own.
 */
#include "component_fixture.h"

#include "platform/grid.h"
#include "platform/month_view.h"
#include "search/find_panel.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCharFormat>

#include <cstdlib>

class FindPanelTest : public ComponentTest
{
protected:
    // Builds the fixture's viewer and returns the panel inside it, so the reference is good only
    // while that viewer lives. The list width of 898 checked below follows from the 900 set here.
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
    EXPECT_EQ(panelPart<QPushButton>(p, "SSCommand4").text(), QStringLiteral("Find"));
    // From the bar the frame grows 29, 37, 45 ... to the last step not above
    // the open height.
    p.ToggleFindPanel();
    const int open = p.openHeight();
    // With an open height of 200 the frame would stop at 29 + 21 * 8 = 197, as the next step, 205,
    // is too high. The three checks together allow only that value.
    EXPECT_LE(p.frameHeight(), open);
    EXPECT_GT(p.frameHeight(), open - 8);
    EXPECT_EQ((p.frameHeight() - 29) % 8, 0);
    EXPECT_EQ(panelPart<QPushButton>(p, "SSCommand4").text(), QStringLiteral("X"));
    // The viewer is never shown here, so isVisible would be false. isVisibleTo tells whether the
    // part would show if the panel did.
    EXPECT_TRUE(panelPart<QWidget>(p, "picMonthView").isVisibleTo(&p));

    p.ToggleFindPanel();
    EXPECT_EQ(p.frameHeight(), 29);
}

TEST_F(FindPanelTest, ListsStartBelowTheFrameInEachState)
{
    FindPanel& p = panel();
    p.HideFindPanel();
    EXPECT_EQ(viewer->grid().y(), 5);
    p.CollapseFindPanel();
    // The 5 pixels above plus the 29 of the folded frame.
    EXPECT_EQ(viewer->grid().y(), 34);
    EXPECT_EQ(viewer->grid2().y(), 34);
    EXPECT_EQ(viewer->grid().width(), 898);
}

TEST_F(FindPanelTest, MonthsSideBySideFollowTheViewWidth)
{
    FindPanel& p = panel();
    // Qt holds back the resize events of a hidden widget until it is shown, so the viewer must be
    // visible before widths are tried.
    viewer->show();
    p.OpenFindPanel();
    // A month takes 154 px, or what its names need in the calendar's font.
    const int month = p.calendar().monthWidth();
    EXPECT_GE(month, MonthView::designMonthWidth);
    // With a month of 154 px the widths are 269, 425, 421 and 100. The last has no room for a
    // month, yet one column remains.
    const struct {
        int controlWidth;
        int months;
    } cases[] = {
        {112 + month + 3, 1}, {112 + 2 * month + 5, 2}, {112 + 2 * month + 1, 2}, {100, 1}};
    for (const auto& c : cases) {
        viewer->resize(c.controlWidth, 600);
        EXPECT_EQ(p.calendar().monthColumns(), c.months) << c.controlWidth;
    }
    // The last width tried, 100, is less than the 112 beside the months, and the view's width
    // stops at 0.
    EXPECT_EQ(panelPart<QWidget>(p, "picMonthView").width(), 0);

    // Months side by side are consecutive and end with the selection's end.
    viewer->resize(112 + 4 * month + 10, 600);
    ASSERT_EQ(p.calendar().monthColumns(), 4);
    p.calendar().setSelection(QDate(2026, 11, 22), QDate(2026, 12, 22));
    EXPECT_EQ(p.calendar().selStart(), QDate(2026, 11, 22));
    // The selection ends in December, so four columns run from September to December, though it
    // begins in November.
    EXPECT_EQ(p.calendar().monthShown(0), QDate(2026, 9, 1));
    EXPECT_EQ(p.calendar().monthShown(3), QDate(2026, 12, 1));
}

TEST_F(FindPanelTest, TabsSwitchTheViewWithoutSearching)
{
    FindPanel& p = panel();
    p.OpenFindPanel();
    panelPart<QPushButton>(p, "SSCommand88").click();
    EXPECT_TRUE(panelPart<QWidget>(p, "picSearchView").isVisibleTo(&p));
    EXPECT_FALSE(panelPart<QWidget>(p, "picMonthView").isVisibleTo(&p));
    EXPECT_TRUE(panelPart<QPushButton>(p, "SSCommand1").isDefault());
    panelPart<QPushButton>(p, "SSCommand5").click();
    EXPECT_TRUE(panelPart<QWidget>(p, "picMonthView").isVisibleTo(&p));
    // The button is the default only while the search view is up.
    EXPECT_FALSE(panelPart<QPushButton>(p, "SSCommand1").isDefault());
}

namespace
{

// Days shade by their events: deeper for more, inside the selected run as
// well as outside it, and the count is the day's tool tip.
TEST(MonthViewShadingTest, DaysShadeByTheirEventsInsideAndOutsideTheRun)
{
    MonthView calendar;
    calendar.setMonthColumns(2);
    // The run ends in December, so the two columns are November and December.
    calendar.setSelection(QDate(2026, 12, 20), QDate(2026, 12, 24));
    EXPECT_EQ(calendar.firstDayShown(), QDate(2026, 11, 1));
    EXPECT_EQ(calendar.lastDayShown(), QDate(2026, 12, 31));
    calendar.setDayCounts({{QDate(2026, 11, 5), 4},
                           {QDate(2026, 11, 6), 100},
                           {QDate(2026, 12, 21), 9},
                           {QDate(2026, 12, 22), 100}});
    // value() gives null when there are too few calendars, which the assertion below catches
    // before they are used.
    QCalendarWidget* november = calendar.findChildren<QCalendarWidget*>().value(0);
    QCalendarWidget* december = calendar.findChildren<QCalendarWidget*>().value(1);
    ASSERT_TRUE(november && december);
    const auto shade = [](QCalendarWidget* m, int month, int day) {
        return m->dateTextFormat(QDate(2026, month, day)).background().color();
    };
    const QColor base = calendar.palette().color(QPalette::Base);
    // Sums the differences of the three channels, so 0 is the base colour itself. From a white
    // base, (200, 220, 255) is 55 + 35 + 0 = 90 away.
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) +
               std::abs(c.blue() - base.blue());
    };
    EXPECT_EQ(november->dateTextFormat(QDate(2026, 11, 7)).background().style(), Qt::NoBrush)
        << "a day without events stays plain";
    EXPECT_GT(distance(shade(november, 11, 6)), distance(shade(november, 11, 5)));
    EXPECT_GT(distance(shade(december, 12, 22)), distance(shade(december, 12, 21)))
        << "inside the run too";
    EXPECT_GT(distance(shade(december, 12, 23)), 0) << "the run stays marked where no event is";
    // Nine events inside the run must outdo a hundred outside it.
    EXPECT_GT(distance(shade(december, 12, 21)), distance(shade(november, 11, 6)))
        << "a day of the run is deeper than any outside it";
    EXPECT_EQ(november->dateTextFormat(QDate(2026, 11, 6)).toolTip(), QLocale().toString(100));

    // The first of a month is each calendar's own selected day, which the
    // calendar paints in its highlight: painted as a day with events, it
    // shows its shade, not the plain base.
    calendar.setDayCounts({{QDate(2026, 12, 1), 50}, {QDate(2026, 12, 22), 100}});
    EXPECT_EQ(december->palette().color(QPalette::Highlight), shade(december, 12, 1));
    EXPECT_GT(distance(december->palette().color(QPalette::Highlight)), 0);
    EXPECT_EQ(november->palette().color(QPalette::Highlight), base)
        << "a first without events stays plain";

    // Created after the calls above, so it counts only the signals from here on.
    QSignalSpy shown(&calendar, &MonthView::monthsShownChanged);
    // Moves the two columns on to December and January, which is one change of months.
    calendar.setSelection(QDate(2027, 1, 3), QDate(2027, 1, 3));
    EXPECT_EQ(shown.size(), 1);
    calendar.refresh();
    EXPECT_EQ(shown.size(), 1) << "the same months again tell nothing";
}

} // namespace
