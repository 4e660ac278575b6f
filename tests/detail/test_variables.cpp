// Template variables: built-in names, pairs, the "DEBUG" listing, escaping
// and the colour texts.

#include "detail/event_detail.h"
#include "detail/html_color.h"
#include "detail_test_support.h"
#include "fake_event_source.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// SetUp reads the pairs once through InitBlobData, so source.calls already holds readPairs(3) when
// a test body starts. A test that changes source.pairs has to call InitBlobData again before the
// change can show in a lookup.
class VariableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source.fields = {{QStringLiteral("evtAgentVer"), QStringLiteral("5.3.0412")},
                         {QStringLiteral("evtAgentDesc"), QStringLiteral("Agent <WS-BER-1037>")}};
        // EvtDate collides with a built-in name, Path holds the four characters that get escaped,
        // and Note holds a break in both letter cases, so one set of pairs covers precedence,
        // escaping and the break rule.
        source.pairs = {{QStringLiteral("Port"), QStringLiteral("80")},
                        {QStringLiteral("Proto"), QStringLiteral("tcp")},
                        {QStringLiteral("EvtDate"), QStringLiteral("pair date")},
                        {QStringLiteral("Path"), QStringLiteral("C:\\a&b<c>\"d\"")},
                        {QStringLiteral("Note"), QStringLiteral("line one<BR>line two<br>")}};
        selection = eventRow(QStringLiteral("1001-02-7"), &source, 3);
        // Indexes count from zero, while the texts expected for untouched columns count from one:
        // c5 is the description and c7 the subject. Index 5, the severity between them, would
        // otherwise read c6.
        selection.columns[0] = QStringLiteral("1/15/2003 1:45:00 PM");
        selection.columns[5] = QStringLiteral("High");
        detail.setColorTexts(QStringLiteral("102040"), QStringLiteral("A0C0E0"));
        detail.InitBlobData(selection);
    }

    // GetVariable takes its name by non-const reference and upper-cases it in place, so it gets a
    // copy here and callers can pass a temporary.
    QString variable(const QString& name)
    {
        QString n = name;
        return detail.GetVariable(n, selection);
    }

    QTemporaryDir dir;
    FakeEventSource source;
    DetailSelection selection;
    QStringList lines;
    // Declared last because it is built from dir.path() and its callback appends to lines. Members
    // are destroyed in reverse order, so both are still there if it writes a line while going.
    EventDetail detail{dir.path(), [this](const QString& line) { lines.append(line); }};
};

struct VariableCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold no
    // blanks or punctuation.
    const char* name;
    QString variable;
    QString value;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the bytes of
// the struct.
void PrintTo(const VariableCase& c, std::ostream* out)
{
    *out << c.name;
}

// Built-in names match in either letter case but not with blanks around them: " EVTDATE " falls
// through to the pairs, where the blanks are trimmed and the EvtDate pair answers. A tab is not
// trimmed, so "\tProto" finds nothing.
const VariableCase kVariables[] = {
    {"DateUpperCase", "EVTDATE", "1/15/2003 1:45:00 PM"},
    {"DateLowerCase", "evtdate", "1/15/2003 1:45:00 PM"},
    {"DateMixedCase", "EvtDate", "1/15/2003 1:45:00 PM"},
    {"DateWithBlanksIsAPairName", " EVTDATE ", "pair date"},
    {"Identifier", "EVTID", "1001-02-7"},
    {"Type", "EVTTYPE", "c3"},
    {"Category", "EVTCAT", "c4"},
    {"Description", "EVTDESC", "c5"},
    {"Severity", "EVTSEV", "High"},
    {"Subject", "EVTSUBJ", "c7"},
    {"Name", "EVTNAME", "c8"},
    {"Reference", "EVTREFID", "c9"},
    {"AgentVersion", "EVTAVER", "5.3.0412"},
    {"AgentDescriptionEscaped", "EVTADESC", "Agent &lt;WS-BER-1037&gt;"},
    {"ForeColor", "FORECOLOR", "102040"},
    {"BackColor", "backcolor", "A0C0E0"},
    {"PairIgnoringCase", "port", "80"},
    {"PairTrimmed", "  Proto ", "tcp"},
    {"PairWithTabIsNotTrimmed", "\tProto", ""},
    {"PairEscaped", "PATH", "C:\\a&amp;b&lt;c&gt;&quot;d&quot;"},
    {"PairKeepsUpperCaseBreakOnly", "NOTE", "line one<BR>line two&lt;br&gt;"},
    {"UnknownName", "NoSuchPair", ""},
    {"EmptyName", "", ""},
};

// VariableTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Variables : public VariableTest, public ::testing::WithParamInterface<VariableCase>
{
};

TEST_P(Variables, GiveTheirEscapedValue)
{
    const VariableCase& c = GetParam();
    QString name = c.variable;
    EXPECT_EQ(detail.GetVariable(name, selection), c.value);
    // Trimming is not written back: "  Proto " returns as "  PROTO " with its blanks.
    EXPECT_EQ(name, c.variable.toUpper()) << "the name comes back upper-cased";
    // This holds for the unknown and the empty name too, so a name that finds nothing is not
    // reported as an error.
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, Variables, ::testing::ValuesIn(kVariables),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(VariableTest, AgentFieldsAreReadForTheSelectedDataPosition)
{
    variable(QStringLiteral("EVTAVER"));
    variable(QStringLiteral("EVTADESC"));
    EXPECT_EQ(source.calls, (QStringList{"readPairs(3)", "fieldText(3,evtAgentVer)",
                                         "fieldText(3,evtAgentDesc)"}));
}

TEST_F(VariableTest, ImagePathIsAFileUrlOfThePicturesFolder)
{
    // The folder is spelled unlike the default Templates/images. The URL has to carry the spelling
    // found on disk, since a case-sensitive file system would not open the other.
    QDir(dir.path()).mkpath(QStringLiteral("templates/Images"));
    const QString url = variable(QStringLiteral("IMGPATH"));
    EXPECT_EQ(QUrl(url).toLocalFile(),
              QDir(dir.path()).filePath(QStringLiteral("templates/Images")));
    // Three slashes stand for an empty host and an absolute path; with two, the first folder would
    // be read as a host name.
    EXPECT_TRUE(url.startsWith(QStringLiteral("file:///")));
}

TEST_F(VariableTest, ImagePathWithoutAFolderYetNamesTheUsualOne)
{
    EXPECT_EQ(QUrl(variable(QStringLiteral("IMGPATH"))).toLocalFile(),
              QDir(dir.path()).filePath(QStringLiteral("Templates/images")));
}

TEST_F(VariableTest, DebugListsThePairsInOrderWithLineBreaksAndEscapes)
{
    source.pairs = {{QStringLiteral("Port"), QStringLiteral("80")},
                    {QStringLiteral("Proto"), QStringLiteral("tcp")}};
    detail.InitBlobData(selection);
    // Names are listed in upper case, and the last pair is followed by a break like the others.
    EXPECT_EQ(variable(QStringLiteral("DEBUG")), "PORT = 80<BR>PROTO = tcp<BR>");

    // The second listing lacks Port and Proto, which shows that InitBlobData replaces the earlier
    // pairs instead of adding to them. The name is escaped like the value, while the closing break
    // stays markup.
    source.pairs = {{QStringLiteral("A&B"), QStringLiteral("x<y")}};
    detail.InitBlobData(selection);
    EXPECT_EQ(variable(QStringLiteral("debug")), "A&amp;B = x&lt;y<BR>");
}

TEST_F(VariableTest, AnUnknownNameShowsInALaterDebugListingWithAnEmptyValue)
{
    source.pairs = {{QStringLiteral("Port"), QStringLiteral("80")}};
    detail.InitBlobData(selection);
    // A lookup is not read-only: the name it fails to find is added to the dictionary, trimmed and
    // upper-cased, with an empty value.
    EXPECT_EQ(variable(QStringLiteral(" Missing ")), QString());
    EXPECT_EQ(variable(QStringLiteral("DEBUG")), "PORT = 80<BR>MISSING = <BR>");
    EXPECT_FALSE(detail.dicBlob()->Exists(QStringLiteral(" MISSING ")));
}

TEST_F(VariableTest, WithoutADictionaryPairsAndDebugAreEmptyWithALineEach)
{
    detail.setDicBlob(nullptr);
    EXPECT_EQ(variable(QStringLiteral("Port")), QString());
    EXPECT_EQ(variable(QStringLiteral("DEBUG")), QString());
    EXPECT_EQ(variable(QStringLiteral("EVTID")), "1001-02-7")
        << "built-in names need no dictionary";
    // Three lookups give two lines, one for Port and one for DEBUG.
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("ERROR 310 - 91 - ")).size(), 2)
        << lines.join('\n').toStdString();
}

TEST_F(VariableTest, WithoutACurrentRowColumnsAndFieldsAreEmptyWithALineEach)
{
    // The date needs a column and the agent version a field of the record, so both need the row.
    // The colour comes from setColorTexts and still answers.
    selection.hasRow = false;
    EXPECT_EQ(variable(QStringLiteral("EVTDATE")), QString());
    EXPECT_EQ(variable(QStringLiteral("EVTAVER")), QString());
    EXPECT_EQ(variable(QStringLiteral("FORECOLOR")), "102040");
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("ERROR 310 - 91 - ")).size(), 2);
    EXPECT_EQ(source.calls, QStringList{QStringLiteral("readPairs(3)")})
        << "no record read without a row";
}

TEST_F(VariableTest, AFieldThatCannotBeReadIsEmptyWithALine)
{
    source.failingFields = {QStringLiteral("evtAgentDesc")};
    EXPECT_EQ(variable(QStringLiteral("EVTADESC")), QString());
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR 310 - 94 - Invalid use of Null")});
}

TEST_F(VariableTest, AValueTooLongToEscapeIsDroppedWithAnEscapeLine)
{
    // Each < becomes the four characters of &lt;, so 40000 of them would grow to 160000.
    source.pairs = {{QStringLiteral("Big"), QString(40000, QLatin1Char('<'))}};
    detail.InitBlobData(selection);
    EXPECT_EQ(variable(QStringLiteral("BIG")), QString()) << "never the text unescaped";
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR 410 - 6 - Overflow")});
}

TEST_F(VariableTest, ColourTextsAreEmptyUntilSet)
{
    // No colours are set on this instance. The names are variables because GetVariable cannot bind
    // its non-const reference to a temporary.
    EventDetail fresh(dir.path(), {});
    QString fore = QStringLiteral("FORECOLOR");
    QString back = QStringLiteral("BACKCOLOR");
    EXPECT_EQ(fresh.GetVariable(fore, selection), QString());
    EXPECT_EQ(fresh.GetVariable(back, selection), QString());
}

// ---------------------------------------------------------------------------
// HtmlColor

struct ColorCase {
    const char* name;
    // Red is in the lowest byte and blue in the third: 0x4080FF has red FF, green 80 and blue 40,
    // which gives FF8040.
    std::uint32_t color;
    QString html; // empty: the conversion fails
};

void PrintTo(const ColorCase& c, std::ostream* out)
{
    *out << c.name;
}

// 0xFFFFFF is the highest value converted here, and 0x1000000, one more, fails. Small values keep
// their leading zeros, as 0x000100 shows.
const ColorCase kColors[] = {
    {"PureRed", 255, "FF0000"},
    {"Black", 0, "000000"},
    {"PureBlue", 0xFF0000, "0000FF"},
    {"Mixed", 0x4080FF, "FF8040"},
    {"White", 0xFFFFFF, "FFFFFF"},
    {"SmallGreen", 0x000100, "000100"},
    {"SystemColourReference", 0x8000000F, ""},
    {"AboveTwentyFourBits", 0x1000000, ""},
};

class HtmlColors : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(HtmlColors, TurnBlueGreenRedIntoRedGreenBlue)
{
    const ColorCase& c = GetParam();
    if (c.html.isEmpty()) {
        try {
            HtmlColor(c.color);
            // Reached when nothing was thrown. An exception of another type passes the catch below
            // and fails the test as well.
            FAIL() << "converted a colour that has more than six digits";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), 5);
        }
    } else {
        EXPECT_EQ(HtmlColor(c.color), c.html);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlColors, ::testing::ValuesIn(kColors),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
