// The filter bar's layout: every toggle shows its whole text, and the time
// window moves below the other controls when the bar is too narrow for one
// row.

#include "filter_test_words.h"
#include "search/filter_bar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{

// German words and counts in the tens of thousands: the widest texts the
// toggles get.
CodeWords germanWords()
{
    CodeWords w = filterTestWords();
    w.severity0 = QStringLiteral("Information");
    w.severity1to3 = QStringLiteral("Niedrig");
    w.severity4to6 = QStringLiteral("Mittel");
    w.severity7to9 = QStringLiteral("Hoch");
    return w;
}

TEST(FilterBarLayout, TogglesKeepTheirTextAndTheTimeWindowWrapsWhenNarrow)
{
    // 0: as narrow as the window may be made
    struct Case {
        int width;
        bool windowBelow;
    } const cases[] = {{0, true}, {2400, false}, {0, true}};
    // The bar in a window of its own, as the list holds it.
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    auto& bar = *new FilterBar(&host);
    box->addWidget(&bar);
    box->addStretch(1);
    bar.setTexts({}, germanWords());
    bar.setBandCounts({{24945, 24943, 24942, 8315}});
    host.show();
    const auto* window = bar.findChild<QCheckBox*>(QStringLiteral("chkTimeWindow"));
    const auto* to = bar.findChild<QDateTimeEdit*>(QStringLiteral("dtTo"));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(to, nullptr);
    for (Case c : cases) {
        if (c.width == 0)
            c.width = host.minimumSizeHint().width();
        SCOPED_TRACE(c.width);
        // When: the bar is laid out at the width
        host.resize(c.width, 200);
        QCoreApplication::sendPostedEvents();
        host.layout()->activate();
        ASSERT_EQ(bar.width(),
                  c.width - box->contentsMargins().left() - box->contentsMargins().right());
        // Then: each toggle is as wide as its text asks, and the time window
        // is on the toggles' row or below it
        for (int band = 0; band < severityBandCount; ++band) {
            const QToolButton* b = bar.severityToggle(band);
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        const int toggleRow = bar.severityToggle(0)->mapTo(&bar, QPoint()).y();
        const int windowRow = window->mapTo(&bar, QPoint()).y();
        EXPECT_EQ(windowRow > toggleRow + bar.severityToggle(0)->height() / 2, c.windowBelow);
        EXPECT_LE(to->mapTo(&bar, QPoint(to->width(), 0)).x(), bar.width());
    }
}

// A toggle says plainly whether its severity is shown: a check box that
// is ticked or not, the word struck through while hidden. A click shows or
// hides it; Ctrl+click and a double click show only it; the chip names
// what is hidden.
TEST(FilterBarToggles, EachSaysWhetherItsSeverityIsShownAndCanShowItAlone)
{
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    auto& bar = *new FilterBar(&host);
    box->addWidget(&bar);
    bar.setTexts({}, germanWords());
    host.resize(1400, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy changes(&bar, &FilterBar::filterChanged);
    const auto state = [&bar] {
        QStringList out;
        for (int band = 0; band < severityBandCount; ++band) {
            const QToolButton* b = bar.severityToggle(band);
            out << (b->font().strikeOut() ? QStringLiteral("-") : QStringLiteral("+")) + b->text();
        }
        return out.join(QLatin1Char(' '));
    };
    const QImage shownBox = bar.severityToggle(1)->icon().pixmap(16).toImage();
    EXPECT_EQ(state(), QStringLiteral("+Hoch +Mittel +Niedrig +Information"));
    EXPECT_TRUE(bar.chipTexts().isEmpty());

    // A click hides High: its box and its word say so, and so does the chip.
    QTest::mouseClick(bar.severityToggle(0), Qt::LeftButton);
    EXPECT_EQ(state(), QStringLiteral("-Hoch +Mittel +Niedrig +Information"));
    EXPECT_NE(bar.severityToggle(0)->icon().pixmap(16).toImage(), shownBox);
    EXPECT_EQ(bar.severityToggle(1)->icon().pixmap(16).toImage(), shownBox);
    EXPECT_EQ(bar.chipTexts(), QStringList{QStringLiteral("Hidden: Hoch")});
    EXPECT_EQ(changes.count(), 1);

    // Ctrl+click shows only Low, in one change.
    QTest::mouseClick(bar.severityToggle(2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(state(), QStringLiteral("-Hoch -Mittel +Niedrig -Information"));
    EXPECT_EQ(bar.chipTexts(), QStringList{QStringLiteral("Hidden: Hoch, Mittel, Information")});
    EXPECT_EQ(changes.count(), 2);

    // A double click shows only Information.
    QTest::mouseDClick(bar.severityToggle(3), Qt::LeftButton);
    EXPECT_EQ(state(), QStringLiteral("-Hoch -Mittel -Niedrig +Information"));
    EXPECT_EQ(bar.filter().severities,
              (std::array<bool, severityBandCount>{{false, false, false, true}}));
}

} // namespace
