// The template engine: finding a template, expanding markers line by line,
// escaping values, reading a template into a page.

#include "detail/event_detail.h"
#include "detail/template_engine.h"
#include "detail_test_support.h"
#include "fake_event_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Tests lookup, marker expansion, escaping and page reading directly, without a console or a pane.
// Each test gets a new temporary component folder, and the debug lines of detail are collected in
// lines, so a test can demand either a certain error or none. The Templates folder is not made in
// advance: some tests need it missing at first or spelled differently. The cases of each table run
// as separate tests through one parameterized class per table.
class TemplateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes a file below the component folder.
    void write(const QString& relative, const QByteArray& content = {})
    {
        const QString path = QDir(dir.path()).filePath(relative);
        // Makes the missing folders on the way, so the caller can place a file in a folder of any
        // spelling.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QString templatePath(const QString& name) const
    {
        // Builds the path and creates nothing, so it can also name a file that is not there.
        return QDir(dir.path()).filePath(QStringLiteral("Templates/") + name);
    }

    QTemporaryDir dir;
    QStringList lines;
    EventDetail detail{dir.path(), [this](const QString& line) { lines.append(line); }};
};

// ---------------------------------------------------------------------------
// GetTemplateFile

struct LookupCase {
    // Becomes the last part of the test's name, so it must be unique in its table and use letters,
    // digits and underscores.
    const char* name;
    QStringList files; // in Templates/
    QString identifier;
    QString found;     // file name found, empty for none
    QString lastTried; // strID on return
};

void PrintTo(const LookupCase& c, std::ostream* out)
{
    *out << c.name;
}

// An identifier is tried whole and then cut at its last dash, at most twice: 1001-02-7 tries
// 1001-02-7.html, 1001-02.html and 1001.html. 1001-02-7-3 stops at 1001-02, so 1001.html is not
// reached. After a miss the identifier holds the last name tried, not the original. Names with a
// slash, backslash or colon come back unchanged and find nothing. Two dots plus ".html" are an
// ordinary file name. The "keep" file exists to make 1001-02.html a folder.
const LookupCase kLookups[] = {
    {"ExactFileWins",
     {"1001-02-7.html", "1001-02.html", "1001.html"},
     "1001-02-7",
     "1001-02-7.html",
     "1001-02-7"},
    {"FirstCutFindsTheGroup",
     {"1001-02.html", "1001.html"},
     "1001-02-7",
     "1001-02.html",
     "1001-02"},
    {"SecondCutFindsTheFamily", {"1001.html"}, "1001-02-7", "1001.html", "1001"},
    {"TwoPartIdentifierWithOnlyTheFamily", {"1001.html"}, "1001-02", "1001.html", "1001"},
    {"TwoPartIdentifierWithNothing", {}, "1001-02", "", "1001"},
    {"NoDashTriesOnlyItself", {"1001.html"}, "1001", "1001.html", "1001"},
    {"NoThirdCut", {"1001.html"}, "1001-02-7-3", "", "1001-02"},
    {"EmptyIdentifierTriesDotHtml", {".html"}, "", ".html", ""},
    {"EmptyIdentifierWithoutDotHtml", {"1001.html"}, "", "", ""},
    {"NamesCompareWithCase", {"abc-1.html"}, "ABC-1", "", "ABC"},
    {"BackslashIsRefused", {"1001.html"}, "1001\\x", "", "1001\\x"},
    {"SlashIsRefused", {"x.html"}, "../x", "", "../x"},
    {"ColonIsRefused", {"1001.html"}, "C:1001", "", "C:1001"},
    {"DotsAloneStayInTheFolder", {"...html"}, "..", "...html", ".."},
    {"AFolderIsNoTemplate", {"1001-02.html/keep"}, "1001-02", "", "1001"},
};

// One fixture per case, so the files of one case cannot be found by the next.
class TemplateLookup : public TemplateTest, public ::testing::WithParamInterface<LookupCase>
{
};

TEST_P(TemplateLookup, TriesUpToThreeCandidatesCutAtTheLastDash)
{
    const LookupCase& c = GetParam();
    write(QStringLiteral("x.html")); // beside Templates/: "../x" must not reach it
    // A case without files would otherwise run without the folder, which is a different situation
    // from an empty one.
    QDir(dir.path()).mkpath(QStringLiteral("Templates"));
    for (const QString& file : c.files)
        write(QStringLiteral("Templates/") + file);
    // A copy, because the lookup writes the last name tried back into its argument.
    QString id = c.identifier;
    const QString path = detail.GetTemplateFile(id);
    EXPECT_EQ(path, c.found.isEmpty() ? QString() : templatePath(c.found));
    EXPECT_EQ(id, c.lastTried);
    // Neither a miss nor a refused name is an error.
    EXPECT_TRUE(lines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TemplateLookup, ::testing::ValuesIn(kLookups),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateTest, TheTemplatesFolderIsFoundWithoutRegardToCase)
{
    write(QStringLiteral("templates/1001.html"));
    QString id = QStringLiteral("1001-01-2");
    // The path carries the folder's name as it is on disk. Case is ignored for the folder alone:
    // the table above has abc-1.html missed by ABC-1.
    EXPECT_EQ(detail.GetTemplateFile(id),
              QDir(dir.path()).filePath(QStringLiteral("templates/1001.html")));
}

TEST_F(TemplateTest, ATemplatesFolderMadeLaterIsStillFound)
{
    QString id = QStringLiteral("1001");
    // Looks while no folder exists. This miss must not be remembered, or the second lookup would
    // fail as well.
    EXPECT_EQ(detail.GetTemplateFile(id), QString());
    write(QStringLiteral("TEMPLATES/1001.html"));
    id = QStringLiteral("1001");
    EXPECT_EQ(detail.GetTemplateFile(id),
              QDir(dir.path()).filePath(QStringLiteral("TEMPLATES/1001.html")));
}

// ---------------------------------------------------------------------------
// ParseVariables

struct LineCase {
    const char* name;
    QString line;
    QString expanded;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

// Variables of the fake lookup below: "X" gives "[x]", "EQ" gives "=A%>",
// escaped the way a value always is, "OPEN" gives "<%=", also escaped.
const LineCase kLines[] = {
    {"TwoMarkersInPlace", "Date: <%=X%>, severity <%=X%>.", "Date: [x], severity [x]."},
    {"NoMarker", "<p>plain</p>", "<p>plain</p>"},
    {"UnterminatedMarkerStopsTheLine", "a <%=X b", "a <%=X b"},
    {"AnOpeningTakesTheNextCloseWhateverLiesBetween", "a <%=X b <%=X%>", "a lookup(X b <%=X)"},
    {"UnterminatedAfterAnExpandedOne", "<%=X%> then <%=X", "[x] then <%=X"},
    {"CloseBeforeOpenIsText", "100%> <%=X%>", "100%> [x]"},
    {"EmptyName", "[<%=%>]", "[lookup()]"},
    {"BlanksBelongToTheName", "<%= X %>", "lookup( X )"},
    {"PercentInsideTheName", "<%=a%b%>", "lookup(a%b)"},
    {"ReplacementFormsANewOpening", "<%<%=EQ%>B%>", "lookup(A%&gt;B)"},
    {"AnEscapedValueNeverOpensAMarker", "<%=OPEN%>X%>", "&lt;%=X%>"},
    {"MarkersBackToBack", "<%=X%><%=X%><%=X%>", "[x][x][x]"},
    {"OpeningAtTheVeryEnd", "text <%=", "text <%="},
};

class ParseLines : public TemplateTest, public ::testing::WithParamInterface<LineCase>
{
};

// Rescanning matters when a replacement joins the text before it. In "<%<%=EQ%>B%>" the inner
// marker goes first and leaves "<%=A%&gt;B%>"; a scan from the start then finds a marker named
// A%&gt;B. A scan that went on behind the replacement would miss it. The same rule makes escaping
// necessary: an unescaped "<%=" in a value would be read as an opening.
TEST_P(ParseLines, ExpandEveryMarkerRescanningFromTheStart)
{
    const LineCase& c = GetParam();
    QString line = c.line;
    expandMarkers(line, [](const QString& name) {
        if (name == QLatin1String("X"))
            return QStringLiteral("[x]");
        if (name == QLatin1String("EQ"))
            return escapeHtml(QStringLiteral("=A%>"));
        if (name == QLatin1String("OPEN"))
            return escapeHtml(QStringLiteral("<%="));
        // Returns the name exactly as it was passed, so the expected texts show blanks and percent
        // signs that belong to it.
        return QStringLiteral("lookup(") + name + QLatin1Char(')');
    });
    EXPECT_EQ(line, c.expanded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseLines, ::testing::ValuesIn(kLines),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateTest, ParseVariablesResolvesNamesThroughGetVariableAndReturnsTheLineToo)
{
    FakeEventSource source;
    source.pairs = {{QStringLiteral("Port"), QStringLiteral("80")}};
    const DetailSelection row = eventRow(QStringLiteral("5001-01-1"), &source);
    // Loads the pairs; ParseVariables then resolves PORT from them.
    detail.InitBlobData(row);
    QString line = QStringLiteral("<td><%=EVTID%></td><td><%=port%></td><td><%=nothing%></td>");
    const QString result = detail.ParseVariables(line, row);
    // "port" finds the pair named Port, as names are compared in upper case. "nothing" gives empty
    // text and, as the listing below shows, enters the dictionary under that name.
    EXPECT_EQ(line, "<td>5001-01-1</td><td>80</td><td></td>");
    EXPECT_EQ(result, line);
    EXPECT_EQ(listing(*detail.dicBlob()), "PORT=80;NOTHING=");
}

TEST_F(TemplateTest, AMarkerBeyondTheLineLimitIsLeftWithALine)
{
    const DetailSelection row = eventRow(QStringLiteral("1001"), nullptr);
    // The limit is 32767, counted from 1. Once the first marker has become "1001", 32774
    // characters stand before the second opening, which puts it at 32775. The first replacement is
    // kept although the second marker fails.
    QString line = QStringLiteral("<%=EVTID%>") + QString(32770, QLatin1Char('.')) +
                   QStringLiteral("<%=EVTID%>");
    detail.ParseVariables(line, row);
    EXPECT_TRUE(line.startsWith(QStringLiteral("1001.")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(".<%=EVTID%>")));
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR 110 - 6 - Overflow")});

    lines.clear();
    // The opening stands at 32767, the last position allowed. Its close lies beyond that and is
    // still found, so the limit applies to where a marker opens.
    QString within = QString(32766, QLatin1Char('.')) + QStringLiteral("<%=EVTID%>");
    detail.ParseVariables(within, row);
    EXPECT_TRUE(within.endsWith(QStringLiteral(".1001")));
    EXPECT_TRUE(lines.isEmpty());
}

// ---------------------------------------------------------------------------
// EscapeHTML

struct EscapeCase {
    const char* name;
    QString text;
    QString escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The tag <BR> is the one piece of markup that passes, in exactly this spelling. An ampersand is
// escaped even when it begins an entity, so a value holding "&lt;BR&gt;" shows as that text and
// does not turn into a line break. The longest text, 32767 characters, is one short of what the
// overflow test below uses.
const EscapeCase kEscapes[] = {
    {"FourSpecialCharacters", "a<b&c\"d>e", "a&lt;b&amp;c&quot;d&gt;e"},
    {"ApostropheStays", "it's", "it's"},
    {"LineEndsStay", "one\r\ntwo\nthree", "one\r\ntwo\nthree"},
    {"UpperCaseBreakTagSurvives", "one<BR>two", "one<BR>two"},
    {"LowerCaseBreakTagIsText", "one<br>two", "one&lt;br&gt;two"},
    {"MixedCaseBreakTagIsText", "<Br>", "&lt;Br&gt;"},
    {"SelfClosingBreakTagIsText", "<BR/>", "&lt;BR/&gt;"},
    {"AnEntityIsEscapedAgain", "&amp; &lt;BR&gt;", "&amp;amp; &amp;lt;BR&amp;gt;"},
    {"Empty", "", ""},
    {"NonAscii", QStringLiteral("Z\u00fcrich \u2013 \u20ac"),
     QStringLiteral("Z\u00fcrich \u2013 \u20ac")},
    {"LongestText", QString(32767, QLatin1Char('x')), QString(32767, QLatin1Char('x'))},
};

class EscapeTexts : public TemplateTest, public ::testing::WithParamInterface<EscapeCase>
{
};

TEST_P(EscapeTexts, ReplaceTheFourSpecialCharacters)
{
    const EscapeCase& c = GetParam();
    EXPECT_EQ(detail.EscapeHTML(c.text), c.escaped);
    EXPECT_TRUE(lines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeTexts, ::testing::ValuesIn(kEscapes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateTest, ATextTooLongToEscapeGivesTheEmptyTextAndALine)
{
    // One character over the limit. The result is empty rather than cut off, and the error ends as
    // a line instead of an exception.
    EXPECT_EQ(detail.EscapeHTML(QString(32768, QLatin1Char('<'))), QString());
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR 410 - 6 - Overflow")});
}

// ---------------------------------------------------------------------------
// ExpandTemplateFile

struct PageCase {
    const char* name;
    QByteArray file;
    QString page;
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

// CrLf, a single Lf and a single Cr each end a line, and every line of the page ends in CrLf. An
// empty file has no lines and gives an empty page. Markers are expanded within one line, so a
// split one stays text. Bytes that are not valid UTF-8 are read as Windows-1252. In new cases, a
// hex escape swallows any hex digits that follow it; here the r after it ends it.
const PageCase kPages[] = {
    {"ThreeLinesEachEndInCrLf", "<p>\r\n<%=EVTID%>\r\n</p>", "<p>\r\n6001-01-3\r\n</p>\r\n"},
    {"LastLineEndKeepsNoExtraLine", "a\r\nb\r\n", "a\r\nb\r\n"},
    {"UnixAndOldMacLineEnds", "a\nb\rc", "a\r\nb\r\nc\r\n"},
    {"EmptyLinesStay", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
    {"EmptyFileGivesEmptyPage", "", ""},
    {"MarkerSplitOverTwoLinesStaysText", "<%=EVT\r\nID%>", "<%=EVT\r\nID%>\r\n"},
    {"Utf8Text", "Z\xc3\xbcrich", QStringLiteral("Z\u00fcrich\r\n")},
    {"Windows1252Text", "Z\xfcrich \x96 \x80", QStringLiteral("Z\u00fcrich \u2013 \u20ac\r\n")},
};

class ExpandPages : public TemplateTest, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(ExpandPages, ExpandEveryLineAndEndItWithCrLf)
{
    const PageCase& c = GetParam();
    write(QStringLiteral("Templates/t.html"), c.file);
    // The row has no source, which is enough because EVTID comes from the row itself.
    EXPECT_EQ(detail.ExpandTemplateFile(templatePath("t.html"),
                                        eventRow(QStringLiteral("6001-01-3"), nullptr)),
              c.page);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpandPages, ::testing::ValuesIn(kPages),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateTest, AVanishedTemplateGivesTheEmptyPageAndCreatesNothing)
{
    const QString path = templatePath(QStringLiteral("gone.html"));
    // A file that is gone gives an empty page without an exception, unlike one that exists but
    // cannot be read, which the next test covers.
    EXPECT_EQ(detail.ExpandTemplateFile(path, eventRow(QStringLiteral("1"), nullptr)), QString());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TemplateTest, ATemplatePathThatCannotBeReadThrows)
{
    // A folder stands for a file that cannot be read: permissions do not
    // stop a test run as root.
    QDir(dir.path()).mkpath(QStringLiteral("Templates/folder.html"));
    // The exception leaves ExpandTemplateFile; it is RefreshDetail that turns such a failure into
    // a debug line.
    EXPECT_THROW(detail.ExpandTemplateFile(templatePath("folder.html"),
                                           eventRow(QStringLiteral("1"), nullptr)),
                 ComponentError);
}

} // namespace
