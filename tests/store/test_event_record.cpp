/*
 * Checks how severity and type codes become words and how field names translate between the local
 * table and the ODBC store. The words are labels such as "s104", so an expected value names the
 * word chosen and not its wording. Names are translated in both directions, and an empty result
 * means that the other store has no such field.
 */
#include "store/event_record.h"

#include "event_table_fixture.h"

#include <gtest/gtest.h>

namespace
{

// The code is 16 bits wide, so the cases can go to both ends of its range, -32768 and 32767.
struct WordCase {
    const char* name;
    qint16 code;
    const char* word;
};

TEST(SeverityText, GivesTheWordOfTheCodesBand)
{
    // Both edges of each band are tried: 3 still gives s101 and 4 already s104. Anything below 0
    // or above 9 falls to s110.
    const WordCase cases[] = {
        {"zero", 0, "s100"},           {"lowest of 1-3", 1, "s101"},  {"highest of 1-3", 3, "s101"},
        {"lowest of 4-6", 4, "s104"},  {"highest of 4-6", 6, "s104"}, {"lowest of 7-9", 7, "s107"},
        {"highest of 7-9", 9, "s107"}, {"just above", 10, "s110"},    {"negative", -1, "s110"},
        {"largest", 32767, "s110"},    {"smallest", -32768, "s110"},
    };
    const CodeWords words = labelledCodeWords();
    for (const WordCase& c : cases)
        EXPECT_EQ(SeverityText(c.code, words), QLatin1String(c.word)) << c.name;
}

TEST(TypeText, GivesTheKnownTypesTheirWordsAndAnyOtherTheWordForOtherValues)
{
    // Type 3 is the first unknown one. It gets s110, the same word as a severity outside the
    // bands.
    const WordCase cases[] = {
        {"type 0", 0, "s200"}, {"type 1", 1, "s201"},    {"type 2", 2, "s202"},
        {"type 3", 3, "s110"}, {"negative", -1, "s110"}, {"largest", 32767, "s110"},
    };
    const CodeWords words = labelledCodeWords();
    for (const WordCase& c : cases)
        EXPECT_EQ(TypeText(c.code, words), QLatin1String(c.word)) << c.name;
}

TEST(EventFieldNames, MapTheShortenedLocalNamesToTheOdbcColumns)
{
    const struct {
        const char* odbc;
        const char* local;
    } shortened[] = {{"evtCategory", "evtCat"},
                     {"evtSeverity", "evtSev"},
                     {"evtAgentDesc", "evtADesc"},
                     {"evtAgentVer", "evtAVer"}};
    // Each pair is checked both ways, so a name changed in one direction only is caught.
    for (const auto& names : shortened) {
        EXPECT_EQ(localFieldName(QLatin1String(names.odbc)), QByteArray(names.local)) << names.odbc;
        EXPECT_EQ(odbcColumnName(QByteArray(names.local)), QLatin1String(names.odbc))
            << names.local;
    }
}

TEST(EventFieldNames, CompareWithoutRegardToCaseAndKnowWhichStoreLacksAField)
{
    EXPECT_EQ(localFieldName(QStringLiteral("EVTCATEGORY")), QByteArray("evtCat"));
    EXPECT_EQ(odbcColumnName(QByteArray("EVTSEV")), QStringLiteral("evtSeverity"));
    EXPECT_EQ(localFieldName(QStringLiteral("evtDate")), QByteArray("evtDate"));

    // An empty name is the answer for a column the local table lacks; evtBlob below is the reverse
    // case, a local field without an ODBC column.
    for (const char* odbcOnly :
         {"ID", "evtWkID", "evtWkDesc", "evtWkLoc", "evtOS", "evtAgentDLLVer", "evtSrcUser",
          "evtSrcIP", "evtSrcHost", "evtAgentID"})
        EXPECT_TRUE(localFieldName(QLatin1String(odbcOnly)).isEmpty()) << odbcOnly;
    EXPECT_TRUE(odbcColumnName(QByteArray("evtBlob")).isEmpty());
    EXPECT_TRUE(localFieldName(QStringLiteral("nosuch")).isEmpty());
}

} // namespace
