// The refresh of the console's detail pane, with a recording console; and
// the shipped templates over events of the event service's simulator.

#include "detail/event_detail.h"
#include "detail/local_event_source.h"
#include "detail/template_engine.h"
#include "detail_test_support.h"
#include "fake_console_host.h"
#include "fake_event_source.h"
#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "store/local_log_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>

namespace
{

// Drives RefreshDetail with a console and an event source that record their calls, then compares
// the pane calls, the page and the debug lines left behind. A refresh finds a template by the
// row's identifier, has the source read the pairs, expands the file and hands the page to the
// pane. Without a current row, on a group row or without a template it blanks the pane instead.
// Debug lines go to the fixture's own host, whichever console the refresh is given.
class RefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // QFile creates no folders, so writeTemplate relies on this one being there.
        QDir(dir.path()).mkpath(QStringLiteral("Templates"));
        source.pairs = {{QStringLiteral("Port"), QStringLiteral("80")}};
    }

    void writeTemplate(const QString& name, const QByteArray& content)
    {
        // The file is closed when f leaves scope, so the content is on disk before the test calls
        // the refresh.
        QFile f(QDir(dir.path()).filePath(QStringLiteral("Templates/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QStringList paneCalls() const
    {
        QStringList out;
        // The recorded calls pile up over all refreshes of a test, so the result holds the earlier
        // ones too, in order.
        for (const QString& call : host.calls) {
            if (call.startsWith(QStringLiteral("Display")))
                out.append(call);
        }
        return out;
    }

    QTemporaryDir dir;
    FakeConsoleHost host;
    FakeEventSource source;
    // Declared last because its initializer reads dir and its callback writes to host: both are
    // built before it and outlive it.
    EventDetail detail{dir.path(), [this](const QString& line) { host.WriteDebugInfo(line); }};
};

TEST_F(RefreshTest, AnEventWithATemplateShowsItsPageAndOneWithoutEmptiesThePane)
{
    // Found for 1001-02-7 after two cuts: 1001-02-7.html and 1001-02.html do not exist. The last
    // line has no line end of its own, yet the page expected below ends in one.
    writeTemplate(QStringLiteral("1001.html"),
                  "<p><%=EVTID%> port <%=PORT%></p>\r\n<p><%=EVTSEV%></p>");
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-02-7"), &source));
    EXPECT_EQ(paneCalls(), QStringList{"DisplayString(0)"});
    EXPECT_EQ(host.page, "<p>1001-02-7 port 80</p>\r\n<p>c6</p>\r\n");

    // The candidates 2001-03-1, 2001-03 and 2001 all miss, so the pane is blanked and the page of
    // the first event does not stay.
    detail.RefreshDetail(&host, eventRow(QStringLiteral("2001-03-1"), &source));
    EXPECT_EQ(paneCalls(), (QStringList{"DisplayString(0)", "DisplayBlank(0)"}));
    EXPECT_TRUE(host.debugLines.isEmpty()) << host.debugLines.join('\n').toStdString();
}

TEST_F(RefreshTest, PairsAreReadOnlyWhenATemplateWasFound)
{
    writeTemplate(QStringLiteral("1001.html"), "<%=PORT%>");
    // 9999.html is the last candidate and is missing too, so the refresh ends before it touches
    // the source.
    detail.RefreshDetail(&host, eventRow(QStringLiteral("9999-01-1"), &source));
    EXPECT_TRUE(source.calls.isEmpty());
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-01-2"), &source, 12));
    EXPECT_EQ(source.calls, QStringList{"readPairs(12)"});
}

TEST_F(RefreshTest, AGroupRowEmptiesThePaneEvenWhenItsColumnNamesATemplate)
{
    writeTemplate(QStringLiteral("1001.html"), "<p>page</p>");
    // The identifier is one that would find the template, so a blank pane proves that the group
    // flag is tested before the lookup counts.
    DetailSelection group = eventRow(QStringLiteral("1001"), &source);
    group.isGroupRow = true;
    detail.RefreshDetail(&host, group);
    EXPECT_EQ(paneCalls(), QStringList{"DisplayBlank(0)"});
    EXPECT_TRUE(source.calls.isEmpty());
}

TEST_F(RefreshTest, AnEmptyTemplateShowsAnEmptyPageRatherThanABlankPane)
{
    writeTemplate(QStringLiteral("6001.html"), "");
    // A leftover page makes the check below meaningful: an empty host.page must come from the
    // refresh, not from a fresh fake. A found template counts as a page even when it has no lines.
    host.page = QStringLiteral("previous");
    detail.RefreshDetail(&host, eventRow(QStringLiteral("6001-01-1"), &source));
    EXPECT_EQ(paneCalls(), QStringList{"DisplayString(0)"});
    EXPECT_EQ(host.page, QString());
}

TEST_F(RefreshTest, AListWithoutACurrentRowEmptiesThePaneQuietly)
{
    // An empty identifier would find this file, as the lookup tests show. The blank pane therefore
    // comes from the missing row, not from a failed lookup.
    writeTemplate(QStringLiteral(".html"), "<p>never</p>");
    detail.RefreshDetail(&host, DetailSelection{});
    EXPECT_EQ(paneCalls(), QStringList{"DisplayBlank(0)"});
    EXPECT_TRUE(host.debugLines.isEmpty());
    EXPECT_TRUE(source.calls.isEmpty());
}

TEST_F(RefreshTest, APaneThatFailsWritesOneLineAndKeepsThePreviousPage)
{
    writeTemplate(QStringLiteral("1001.html"), "<p><%=EVTID%></p>");
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-01-2"), &source));
    const QString shown = host.page;
    // The first refresh has to succeed, so that there is a page to keep. From here on
    // DisplayString fails, and the error must end as a debug line and not reach the caller.
    host.failOn = QStringList{QStringLiteral("DisplayString")};
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-02-1"), &source));
    EXPECT_EQ(host.page, shown);
    EXPECT_EQ(host.debugLines, QStringList{"ERROR 320 - 5 - Invalid procedure call or argument"});
}

TEST_F(RefreshTest, ATemplateThatCannotBeReadWritesOneLineAndShowsNothing)
{
    writeTemplate(QStringLiteral("1001.html"), "<p><%=EVTID%></p>");
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-01-2"), &source));
    // The file is replaced by a folder after the lookup: what a template
    // locked by another program amounts to here.
    struct FolderAfterLookup : EventSource {
        QString path;
        QString fieldText(std::int32_t, const QString&) override { return {}; }
        // Runs after the template was found and before it is opened, which is the gap this test
        // needs. It hands over no pairs and reports no failure, so the one debug line comes from
        // reading the template.
        void readPairs(std::int32_t, const PairSink&, FailureTrap&) override
        {
            QFile::remove(path);
            QDir().mkpath(path);
        }
    } racing;
    racing.path = QDir(dir.path()).filePath(QStringLiteral("Templates/1001.html"));
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-02-1"), &racing));
    // This is the call of the first refresh. The failed one adds neither a new page nor a blank.
    EXPECT_EQ(paneCalls(), QStringList{"DisplayString(0)"});
    ASSERT_EQ(host.debugLines.size(), 1);
    EXPECT_TRUE(host.debugLines[0].startsWith(QStringLiteral("ERROR 320 - 75 - ")))
        << host.debugLines[0].toStdString();
}

TEST_F(RefreshTest, FailuresOfTheVariablesStillShowAPage)
{
    writeTemplate(QStringLiteral("1001.html"), "[<%=EVTAVER%>][<%=PORT%>]");
    // Two separate failures: the field behind EVTAVER, and the reading of the pairs. The first
    // leaves its marker empty, and PORT still shows 80, so neither failure costs the rest of the
    // page. The order of the two debug lines is checked as well.
    source.failingFields = {QStringLiteral("evtAgentVer")};
    source.failPairsAfter = 0;
    detail.RefreshDetail(&host, eventRow(QStringLiteral("1001-01-2"), &source));
    EXPECT_EQ(host.page, "[][80]\r\n");
    EXPECT_EQ(host.debugLines, (QStringList{"ERROR 330 - 94 - Invalid use of Null",
                                            "ERROR 310 - 94 - Invalid use of Null"}));
}

TEST_F(RefreshTest, AConsoleWithoutADetailPaneWritesOneLine)
{
    struct NoPane : FakeConsoleHost {
        DetailPane* Detail() override { return nullptr; }
    } console;
    // No template is written, so the missing pane is reported even when there is no page to show.
    // The line is looked for in host and not in console, because the callback of detail is bound
    // to the fixture's host.
    detail.RefreshDetail(&console, eventRow(QStringLiteral("1001"), &source));
    ASSERT_EQ(host.debugLines.size(), 1);
    EXPECT_TRUE(host.debugLines[0].startsWith(QStringLiteral("ERROR 320 - 91 - ")));
}

// ---------------------------------------------------------------------------
// The shipped templates over the simulator's events, through the local store.

class ShippedTemplates : public ::testing::Test
{
protected:
    // Must stay large enough for the series to bring 15 different identifiers and at least one
    // event for each shipped page; the tests below fail otherwise.
    static constexpr int kEvents = 400;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QDir component(dir.path());
        copyFolder(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/templates/Templates"),
                   component.filePath(QStringLiteral("Templates")));
        // copyFolder takes the files of one folder and skips its subfolders, so the pictures need
        // a call of their own.
        copyFolder(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/templates/images"),
                   component.filePath(QStringLiteral("Templates/images")));

        const QString table = component.filePath(eventLogFileName());
        auto writer = EventLogWriter::create(table);
        // The generator's argument and the start time are constants, and the coverage the tests
        // expect rests on the events they give. Changing either can leave a shipped page without
        // an event.
        EventSeries series(EventGenerator(20030115), 1,
                           QDateTime(QDate(2003, 1, 15), QTime(13, 45), Qt::UTC));
        for (int i = 0; i < kEvents; ++i) {
            // The events are kept in the order they are written, so events[i] can be compared with
            // the row at store position i + 1.
            events.push_back(series.next());
            writer->append(events.back());
        }
        // The store opens the same file below, so the writer has to be done with it first.
        writer->finish();

        store = std::make_unique<LocalLogStore>(
            &makeFoxProLibrary, [this](const QString& line) { storeLines.append(line); }, words);
        store->setLogPath(table);
        store->setMaxRead(0);
        store->Open();
        ASSERT_TRUE(store->IsOpen()) << storeLines.join('\n').toStdString();
        source = std::make_unique<LocalEventSource>(*store);
        // Two colours that are easy to find again: the pages must show them as #102040 and
        // #A0C0E0.
        detail.setColorTexts(QStringLiteral("102040"), QStringLiteral("A0C0E0"));
    }

    static void copyFolder(const QString& from, const QString& to)
    {
        QDir().mkpath(to);
        const QStringList files = QDir(from).entryList(QDir::Files);
        // An empty folder would let the loops over the shipped files pass without testing a page,
        // so it counts as a failure here.
        ASSERT_FALSE(files.isEmpty()) << from.toStdString();
        for (const QString& file : files)
            ASSERT_TRUE(QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file)));
    }

    DetailSelection rowOf(int index)
    {
        DetailSelection s;
        LocalRowValues values;
        // The index counts from 0 and store positions from 1: index 0 reads position 1, index 399
        // position 400.
        store->ReadRow(StorePosition(index + 1), values);
        s.hasRow = true;
        std::copy(values.begin(), values.end(), s.columns.begin());
        // The source reads the pairs by this number, so it must name the same row as the columns
        // above.
        s.dataPosition = index + 1;
        s.source = source.get();
        return s;
    }

    QTemporaryDir dir;
    CodeWords words;
    QStringList storeLines;
    std::vector<SecurityEvent> events;
    std::unique_ptr<LocalLogStore> store;
    FakeConsoleHost host;
    // Declared after store, so it is destroyed before the store it was made from.
    std::unique_ptr<LocalEventSource> source;
    EventDetail detail{dir.path(), [this](const QString& line) { host.WriteDebugInfo(line); }};
};

// The event's pair names, upper-cased, in order.
QStringList pairKeys(const SecurityEvent& e)
{
    QStringList keys;
    for (const NameValuePair& p : e.pairs)
        keys.append(p.name.toUpper());
    return keys;
}

TEST_F(ShippedTemplates, EveryEventShowsAPageWithItsFieldsPairsAndSupportListing)
{
    QSet<QString> ids;
    for (int i = 0; i < kEvents; ++i) {
        const SecurityEvent& e = events[std::size_t(i)];
        ids.insert(e.id);
        // Drops the calls of the previous event; the check below expects exactly one.
        host.calls.clear();
        detail.RefreshDetail(&host, rowOf(i));
        ASSERT_EQ(host.callsTo(QStringLiteral("Display")), QStringList{"DisplayString(0)"})
            << e.id.toStdString();
        const QString& page = host.page;
        EXPECT_FALSE(page.contains(QStringLiteral("<%="))) << e.id.toStdString();
        // Compared in escaped form, since that is how a value enters the page. A description with
        // an ampersand would not be found as it stands.
        EXPECT_TRUE(page.contains(detail.EscapeHTML(e.description))) << e.id.toStdString();
        EXPECT_TRUE(page.contains(detail.EscapeHTML(e.agentVersion))) << e.id.toStdString();
        EXPECT_TRUE(page.contains(detail.EscapeHTML(e.agentDescription))) << e.id.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("REFID = ") + e.refId + QStringLiteral("<BR>")))
            << e.id.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("#A0C0E0")) &&
                    page.contains(QStringLiteral("#102040")))
            << e.id.toStdString();
        // A template that asked for a pair the event does not have would
        // have added that name to the pairs.
        EXPECT_EQ(detail.dicBlob()->Keys(), pairKeys(e)) << e.id.toStdString();
    }
    EXPECT_TRUE(host.debugLines.isEmpty()) << host.debugLines.join('\n').toStdString();
    EXPECT_GE(ids.size(), 15) << "the series covers most kinds of event";
}

TEST_F(ShippedTemplates, TheFamilyPageOfEveryEventAsksOnlyForPairsItHas)
{
    // A family page serves every identifier of its family without a page of
    // its own, so it may ask only for pairs the whole family carries.
    std::map<QString, int> used;
    for (int i = 0; i < kEvents; ++i) {
        const SecurityEvent& e = events[std::size_t(i)];
        const DetailSelection row = rowOf(i);
        // GetTemplateFile shortens its argument to the last name it tried, so it gets a copy and
        // the event keeps its identifier.
        QString id = e.id;
        ++used[QFileInfo(detail.GetTemplateFile(id)).completeBaseName()];
        // The part before the first dash: 1001-02-7 gives 1001.
        const QString family = e.id.section(QLatin1Char('-'), 0, 0);
        const QString path =
            detail.templatesFolder() + QLatin1Char('/') + family + QStringLiteral(".html");
        ASSERT_TRUE(QFile::exists(path)) << "no family page for " << e.id.toStdString();
        // Counted for each event, also when a more specific page was the one found above.
        ++used[family];
        // ExpandTemplateFile is called without a refresh here, so the pairs must be loaded first.
        // This also drops the names of the previous event, which would spoil the comparison of the
        // keys.
        detail.InitBlobData(row);
        const QString page = detail.ExpandTemplateFile(path, row);
        EXPECT_EQ(detail.dicBlob()->Keys(), pairKeys(e))
            << family.toStdString() << " for " << e.id.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("<%=")));
    }
    EXPECT_TRUE(host.debugLines.isEmpty()) << host.debugLines.join('\n').toStdString();
    const QStringList shipped =
        QDir(detail.templatesFolder()).entryList({QStringLiteral("*.html")}, QDir::Files);
    for (const QString& file : shipped)
        EXPECT_GT(used[file.chopped(5)], 0)
            << file.toStdString() << " serves no event of the series";
}

TEST_F(ShippedTemplates, PagesTakeEveryColourOfTheirTextsFromTheConsole)
{
    // The pane's palette gives the text and page colours, the colour markers
    // the bands and boxes; a fixed colour would be unreadable in a light or
    // a dark palette. Only the strips that mark the advice's level, which
    // hold no text, keep a colour of their own.
    static const QRegularExpression strip(
        QStringLiteral("<td width=\"4\" bgcolor=\"#[0-9A-Fa-f]{6}\"></td>"));
    // The lookbehind passes over numeric character references such as &#123456; and the word
    // boundary keeps a longer run of digits from being taken for a colour.
    static const QRegularExpression colour(QStringLiteral("(?<!&)#([0-9A-Fa-f]{6})\\b"));
    for (const QString& file :
         QDir(detail.templatesFolder()).entryList({QStringLiteral("*.html")}, QDir::Files)) {
        // Row 0 serves for every page, whatever its family. Pairs it lacks expand to empty text
        // and are added to the dictionary, so that is loaded anew for each page.
        detail.InitBlobData(rowOf(0));
        QString page =
            detail.ExpandTemplateFile(detail.templatesFolder() + QLatin1Char('/') + file, rowOf(0));
        // Counted before it is removed, because its own colour would otherwise show up in the set
        // below.
        EXPECT_EQ(page.count(strip), 1) << file.toStdString();
        page.remove(strip);
        QSet<QString> used;
        for (auto it = colour.globalMatch(page); it.hasNext();)
            used.insert(it.next().captured(1).toUpper());
        // Equality works both ways: a fixed colour adds a member, and a page that leaves out one
        // of the console's colours lacks one.
        EXPECT_EQ(used, (QSet<QString>{QStringLiteral("102040"), QStringLiteral("A0C0E0")}))
            << file.toStdString();
    }
}

TEST_F(ShippedTemplates, EveryPictureAPageShowsExists)
{
    static const QRegularExpression src(QStringLiteral("<img[^>]* src=\"([^\"]+)\""));
    QSet<QString> pictures;
    for (const QString& file :
         QDir(detail.templatesFolder()).entryList({QStringLiteral("*.html")}, QDir::Files)) {
        detail.InitBlobData(rowOf(0));
        const QString page =
            detail.ExpandTemplateFile(detail.templatesFolder() + QLatin1Char('/') + file, rowOf(0));
        auto it = src.globalMatch(page);
        int count = 0;
        while (it.hasNext()) {
            const QString url = it.next().captured(1);
            // Gives an empty path for an address that is not a local file, which then fails the
            // check below.
            const QString path = QUrl(url).toLocalFile();
            EXPECT_TRUE(QFileInfo(path).isFile())
                << file.toStdString() << ": " << url.toStdString();
            // And at twice its size, for a screen of two device pixels per
            // pixel; the pane picks it by the @2x name.
            const QString twice = path.chopped(4) + QStringLiteral("@2x.png");
            EXPECT_TRUE(QFileInfo(twice).isFile()) << twice.toStdString();
            EXPECT_EQ(QImage(twice).size(), QImage(path).size() * 2) << twice.toStdString();
            pictures.insert(path);
            ++count;
        }
        // Without this a page whose img tags the expression does not match would pass unchecked.
        EXPECT_GT(count, 0) << file.toStdString() << " shows no picture";
    }
}

} // namespace
