// The filter as a predicate over the shown texts of a local row.

#include "filter_test_words.h"
#include "search/event_filter.h"

#include "event_table_fixture.h" // PrintTo for QString

#include <gtest/gtest.h>

namespace
{

// The matcher tests build their matcher from the same words the rows spell out, so a row's "High"
// or "Alert" can be told apart as a band or a type although the row holds texts and no codes.
CodeWords words()
{
    return filterTestWords();
}

using Row = std::array<QString, 9>;

// The order of the nine texts matters: a ValueCondition names its column by position counted from
// 1, so 2 means the id and 9 the refId given here. A row made without a refId has an empty text in
// that last column.
Row row(const char* id, const char* type, const char* desc, const char* severity,
        const char* refId = "")
{
    return {QStringLiteral("12/24/2026 10:00:00 PM"),
            QString::fromUtf8(id),
            QString::fromUtf8(type),
            QStringLiteral("Storage"),
            QString::fromUtf8(desc),
            QString::fromUtf8(severity),
            QStringLiteral("subject"),
            QStringLiteral("name"),
            QString::fromUtf8(refId)};
}

// Thirty seconds past the full minute on purpose: a window ending at 22:00 holds this moment only
// if its end covers the whole minute.
const QDateTime kAt(QDate(2026, 12, 24), QTime(22, 0, 30));

} // namespace

TEST(EventFilterMatcher, EachConditionNarrowsTheRows)
{
    struct Case {
        const char* name;
        EventFilter filter;
        Row row;
        bool expected;
    };
    EventFilter text;
    // Upper case against the lower-case "disk" in the rows, so a match shows that letter case is
    // ignored.
    text.text = QStringLiteral("DISK");
    EventFilter percent;
    percent.text = QStringLiteral("100%");
    EventFilter highOnly;
    // The four flags stand for high, medium, low and information, in that order.
    highOnly.severities = {{true, false, false, false}};
    EventFilter alerts;
    alerts.type = 1;
    EventFilter window;
    // Both ends are 22:00, which leaves a window of one minute. The event at 22:00:30 is inside,
    // though it is later than the end as written.
    window.from = QDateTime(QDate(2026, 12, 24), QTime(22, 0));
    window.to = QDateTime(QDate(2026, 12, 24), QTime(22, 0)); // the whole minute
    EventFilter before;
    // The last moment this lets through lies in the minute 21:59, so the event at 22:00:30 is too
    // late.
    before.to = QDateTime(QDate(2026, 12, 24), QTime(21, 59));
    EventFilter showOnly;
    // The last member of the condition chooses its sense: false keeps only the rows with the
    // value, true hides them.
    showOnly.values << ValueCondition{2, QStringLiteral("1001-01"), {}, false};
    EventFilter hide;
    hide.values << ValueCondition{9, QStringLiteral("REF-1"), {}, true};
    EventFilter severityWord;
    // The row for this case has "d" as its description, so "medi" can be found only in the
    // severity word "Medium".
    severityWord.text = QStringLiteral("medi");

    // A severity word outside the four bands has no toggle of its own. The case with "Unknown"
    // pins down that such a row disappears once only the high band is shown.
    const Case cases[] = {
        {"empty filter", EventFilter(), row("x", "Audit", "d", "Low"), true},
        {"text in the description, other case", text, row("x", "Audit", "the disk is full", "Low"),
         true},
        {"text nowhere", text, row("x", "Audit", "network", "Low"), false},
        {"percent is a plain character", percent, row("x", "Audit", "disk 100% full", "Low"), true},
        {"percent not a wildcard", percent, row("x", "Audit", "disk 1000 full", "Low"), false},
        {"text in the shown severity word", severityWord, row("x", "Audit", "d", "Medium"), true},
        {"high shown", highOnly, row("x", "Audit", "d", "High"), true},
        {"low hidden", highOnly, row("x", "Audit", "d", "Low"), false},
        {"unknown severity hidden by a band choice", highOnly, row("x", "Audit", "d", "Unknown"),
         false},
        {"type chosen", alerts, row("x", "Alert", "d", "Low"), true},
        {"other type", alerts, row("x", "Audit", "d", "Low"), false},
        {"inside the window's last minute", window, row("x", "Audit", "d", "Low"), true},
        {"after the window", before, row("x", "Audit", "d", "Low"), false},
        {"show only the value", showOnly, row("1001-01", "Audit", "d", "Low"), true},
        {"show only, another value", showOnly, row("1001-02", "Audit", "d", "Low"), false},
        {"hide the value", hide, row("x", "Audit", "d", "Low", "REF-1"), false},
        {"hide, another value", hide, row("x", "Audit", "d", "Low", "REF-2"), true},
    };
    for (const Case& c : cases) {
        const EventFilterMatcher m(c.filter, words());
        EXPECT_EQ(m.matches(c.row, kAt), c.expected) << c.name;
    }
}

// The counts on the severity toggles need rows whose band is switched off, so this call tests the
// other conditions and reports the band separately.
TEST(EventFilterMatcher, BesidesSeverityGivesTheBandForTheCounts)
{
    EventFilter f;
    // Only information is shown, so the High row below passes on its text but fails the full
    // match.
    f.severities = {{false, false, false, true}};
    f.text = QStringLiteral("disk");
    const EventFilterMatcher m(f, words());
    // Starts at a value other than the expected band, so the comparison below passes only when the
    // call has written the result.
    int band = -2;
    EXPECT_TRUE(m.matchesBesidesSeverity(row("x", "Audit", "disk", "High"), kAt, &band));
    EXPECT_EQ(band, int(SeverityBand::High));
    EXPECT_FALSE(m.matches(row("x", "Audit", "disk", "High"), kAt));
    EXPECT_TRUE(m.matches(row("x", "Audit", "disk", "Information"), kAt));
}

TEST(EventFilter, EmptinessAndEquality)
{
    EventFilter f;
    EXPECT_TRUE(f.isEmpty());
    // One band switched off is enough to make the filter count as a condition. Taking the
    // severities out again leaves nothing, as no other member was set.
    f.severities[1] = false;
    EXPECT_FALSE(f.isEmpty());
    EXPECT_TRUE(f.withoutSeverities().isEmpty());
    EventFilter g = f;
    EXPECT_EQ(f, g);
    g.values << ValueCondition{4, QStringLiteral("Storage"), {}, true};
    EXPECT_NE(f, g);
}

TEST(ConsoleFilter, SeverityNamesBecomeBandsAndAnUnknownNameIsAnError)
{
    // Given the severity names a console passes, when they are read, then
    // the bands shown (high, medium, low, information) or the error are:
    const struct {
        // An empty list of names means no choice and shows all four bands. Otherwise only the
        // named bands are on, in whatever case they are typed: "HIGH" and "low" give 1010.
        QStringList names;
        const char* bands;
        const char* error;
    } cases[] = {
        {{}, "1111", ""},
        {{QStringLiteral("HIGH"), QStringLiteral("low")}, "1010", ""},
        {{QStringLiteral("Information")}, "0001", ""},
        {{QStringLiteral("medium"), QStringLiteral("severe")},
         "",
         "Unknown severity \"severe\": use high, medium, low or information."},
    };
    const QDateTime since(QDate(2026, 12, 1), QTime(8, 0));
    for (const auto& c : cases) {
        const ConsoleFilter asked =
            consoleFilter(QStringLiteral("disk"), c.names, since, QDateTime());
        EXPECT_EQ(asked.error, QString::fromUtf8(c.error)) << c.names.join(',').toStdString();
        // With an error the filter is not looked at, which is why the failing case has no bands to
        // compare.
        if (!asked.error.isEmpty())
            continue;
        QString bands;
        for (bool shown : asked.filter.severities)
            bands += shown ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(bands, QString::fromUtf8(c.bands)) << c.names.join(',').toStdString();
        EXPECT_EQ(asked.filter.text, QStringLiteral("disk"));
        EXPECT_EQ(asked.filter.from, since);
        // The end was passed as a null QDateTime and has to stay invalid, which leaves the window
        // open at that side.
        EXPECT_FALSE(asked.filter.to.isValid());
    }
}

TEST(LiteralContainsPattern, EscapesEveryWildcardAndTheEscape)
{
    // Each of _, % and ! gets a ! before it, so a_b%c becomes a!_b!%c and the single ! becomes !!.
    // The apostrophe stays as it is, and the outer % signs are the only ones left to act as
    // wildcards.
    EXPECT_EQ(literalContainsPattern(QStringLiteral("a_b%c!d'e")),
              QStringLiteral("%a!_b!%c!!d'e%"));
}
