/*
 * Checks where the component's texts come from: the shipped tables 409 and 407, the choice between
 * them by the host's locale, the fallback to 409, and the parsing of a table. The tests that
 * choose a locale set the host's localId before init1, then read the outcome from the thread
 * state, the title or the find button.
 */
#include "component_fixture.h"

#include "platform/folder_resource_factory.h"
#include "search/find_panel.h"
#include "shell/localized_resources.h"

#include <QPushButton>
#include <QRegularExpression>

namespace
{

// Every identifier the component asks for.
QList<long> usedIdentifiers()
{
    // Kept by hand: an identifier missing from this list is not checked against the tables. The
    // loops below add whole ranges, both ends included, so 10 to 18 adds nine.
    QList<long> ids = {1,   50,  51,  52,  53,  54,   70,   71,   80,   90,   100, 101,
                       104, 107, 110, 200, 201, 202,  500,  501,  600,  601,  602, 603,
                       700, 701, 702, 703, 704, 1004, 1300, 1301, 7000, 7001, 7002};
    for (long id = 10; id <= 18; ++id)
        ids << id;
    for (long id = 5000; id <= 5007; ++id)
        ids << id;
    for (long id = 6000; id <= 6009; ++id)
        ids << id;
    return ids;
}

} // namespace

class ResourcesTest : public ComponentTest
{
};

TEST_F(ResourcesTest, ShippedTablesCoverEveryIdentifier)
{
    for (const char* locale : {"409", "407"}) {
        FolderResourceFactory factory(componentPath("resources"));
        const auto table = factory.create(LocalizedResources::classIdFor(QLatin1String(locale)));
        ASSERT_TRUE(table) << locale;
        for (long id : usedIdentifiers())
            EXPECT_FALSE(table->GetResourceString(id).isEmpty()) << locale << " lacks " << id;
    }
}

TEST_F(ResourcesTest, GermanConsoleGetsGermanTextsAndTheFontSteps)
{
    host.localId = QStringLiteral("407");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    v.init3(nullptr, &host);

    EXPECT_EQ(threadState().locale, QStringLiteral("407"));
    EXPECT_EQ(v.GetTitle(), QStringLiteral("Ereignisprotokoll"));
    EXPECT_EQ(panelPart<QPushButton>(v.findPanel(), "SSCommand1").text(),
              QStringLiteral("Suche starten"));
    // Qt sets this attribute when a widget is given a font of its own, so it shows that the font
    // steps ran without comparing fonts.
    EXPECT_TRUE(panelPart<QPushButton>(v.findPanel(), "SSCommand1").testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(host.callsTo("SetStringResources"),
              QStringList{"SetStringResources(ORVA_LOG_RS407.clsResources)"});
}

TEST_F(ResourcesTest, MissingLocaleFallsBackToEnglishWithoutTheFontSteps)
{
    const QVariant ids[] = {QStringLiteral("40C"), QVariant(), QStringLiteral("../../etc/x")};
    for (const QVariant& id : ids) {
        // The state belongs to the thread, not to a viewer. Left alone, the 409 from one pass
        // could satisfy the check in the next.
        resetThreadState();
        host.localId = id;
        LogViewer& v = makeViewer();
        ASSERT_TRUE(v.init1(&host)) << id.toString().toStdString();
        EXPECT_EQ(threadState().locale, QStringLiteral("409"));
        EXPECT_EQ(v.GetTitle(), QStringLiteral("Event Log"));
        EXPECT_FALSE(
            panelPart<QPushButton>(v.findPanel(), "SSCommand1").testAttribute(Qt::WA_SetFont));
    }
}

TEST_F(ResourcesTest, NoTableAtAllShowsOneMessageAndLeavesTextsEmpty)
{
    QDir(componentPath("resources")).removeRecursively();
    LogViewer& v = makeViewer();

    // This lookup comes before init1, yet the two together must produce exactly one message.
    EXPECT_EQ(ResourceText(1), QString());
    EXPECT_FALSE(v.init1(&host));
    EXPECT_EQ(host.messages, QStringList{"Log Viewer|Cannot locate language resource file."});
    EXPECT_EQ(host.debugLines.last(), QStringLiteral("Error loading localized resources."));
    EXPECT_EQ(v.GetTitle(), QString());
    EXPECT_TRUE(host.callsTo("Set").isEmpty());

    EXPECT_TRUE(v.init3(nullptr, &host));
    EXPECT_EQ(panelPart<QPushButton>(v.findPanel(), "SSCommand1").text(), QString());
}

TEST_F(ResourcesTest, ADamagedTableCountsAsMissing)
{
    // The first line is well formed and the second has no number or tab. One bad line rejects the
    // whole table, so the viewer gets 409 and not a half-filled 407.
    writeFile(componentPath("resources/ORVA_LOG_RS407.clsResources"), "1\tTitel\nkaputt\n");
    host.localId = QStringLiteral("407");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    EXPECT_EQ(threadState().locale, QStringLiteral("409"));
}

TEST(StringTable, ParsesEscapesAndSkipsComments)
{
    // A doubled backslash here is a single one in the table, so the text holds escapes, while the
    // plain \t after 1 is the real separator. The second entry also has a leading blank, and the
    // first ends in CR LF; neither may reach the result.
    const auto texts = FolderResourceFactory::parse("# comment\n\n1\tA\\tB\\nC \\\\ D\r\n 20\tx\n");
    EXPECT_EQ(texts.value(1), QStringLiteral("A\tB\nC \\ D"));
    EXPECT_EQ(texts.value(20), QStringLiteral("x"));
    EXPECT_EQ(texts.size(), 2);
}
