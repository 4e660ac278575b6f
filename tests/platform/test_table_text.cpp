// The TSV, CSV and JSON fields and records that logview and the export
// write, checked against literal bytes, and the cells the list's copy puts
// on the clipboard.

#include "platform/table_text.h"

#include <gtest/gtest.h>

namespace
{

// One value and the bytes each format must give for it. The TSV and CSV bytes leave out the line
// ending; the JSON bytes include the enclosing quotes.
struct FieldCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits or underscores.
    const char* name;
    QString value;
    QByteArray tsv;
    QByteArray csv;
    QByteArray json;
};

class FieldTest : public ::testing::TestWithParam<FieldCase>
{
};

// Each value goes through the single-field functions and then through the appenders as a
// one-column row. For say "hi", TSV leaves the quotes alone, CSV doubles them and encloses the
// field, and JSON puts a backslash before each.
TEST_P(FieldTest, EachFormatEscapesAsItsReadersExpect)
{
    const FieldCase& c = GetParam();
    EXPECT_EQ(tsvField(c.value), c.tsv);
    EXPECT_EQ(csvField(c.value), c.csv);
    EXPECT_EQ(jsonString(c.value), c.json);
    // The appenders that write many rows give the same bytes.
    const QList<QStringView> one{c.value};
    QByteArray line;
    appendTsvLine(line, one);
    EXPECT_EQ(line, c.tsv + '\n');
    // The appenders add to what the array already holds, so the TSV line has to go first.
    line.clear();
    appendCsvLine(line, one);
    EXPECT_EQ(line, c.csv + "\r\n");
    // The leading x must survive, which shows that the object is added after earlier content. No
    // line ending follows the closing brace.
    line = "x";
    appendJsonObject(line, {QStringLiteral("k")}, one);
    EXPECT_EQ(line, "x{\"k\": " + c.json + '}');
}

TEST(AppendLineTest, StraySurrogatesAndSeveralValuesAreWrittenAsTheListFunctionsWriteThem)
{
    // Two unpaired surrogates, a valid pair with quotes and a comma, a null string, and a value
    // holding both a backslash followed by t and a real tab, which escaping must keep distinct.
    const QStringList values{QString(QChar(0xD800)), QStringLiteral("a") + QChar(0xDC00),
                             QString::fromUtf8("\xf0\x9f\x94\x92 \"q\", b"), QString(),
                             QStringLiteral(" \\t\t")};
    // The views point into the strings of values, which must stay alive and unchanged while they
    // are used.
    const QList<QStringView> views(values.begin(), values.end());
    // Six keys for five values: F has no partner.
    const QStringList keys{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                           QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    QByteArray tsv, csv, json;
    appendTsvLine(tsv, views);
    appendCsvLine(csv, views);
    appendJsonObject(json, keys, views);
    EXPECT_EQ(tsv, tsvLine(values));
    EXPECT_EQ(csv, csvLine(values));
    EXPECT_EQ(json, jsonObject(keys, values)) << "a key beyond the values is empty";
}

// In the control character case the z also ends the hex escape; a digit or a letter from a to f
// there would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldTest,
    ::testing::Values(
        FieldCase{"Plain", QStringLiteral("Logon"), "Logon", "Logon", "\"Logon\""},
        FieldCase{"Empty", QString(), "", "", "\"\""},
        FieldCase{"Tab", QStringLiteral("a\tb"), "a\\tb", "a\tb", "\"a\\tb\""},
        FieldCase{"Newline", QStringLiteral("a\nb"), "a\\nb", "\"a\nb\"", "\"a\\nb\""},
        FieldCase{"CarriageReturn", QStringLiteral("a\rb"), "a\\rb", "\"a\rb\"", "\"a\\rb\""},
        FieldCase{"Backslash", QStringLiteral("EMEA\\bob"), "EMEA\\\\bob", "EMEA\\bob",
                  "\"EMEA\\\\bob\""},
        FieldCase{"Comma", QStringLiteral("a, b"), "a, b", "\"a, b\"", "\"a, b\""},
        FieldCase{"Quote", QStringLiteral("say \"hi\""), "say \"hi\"", "\"say \"\"hi\"\"\"",
                  "\"say \\\"hi\\\"\""},
        FieldCase{"EdgeBlanks", QStringLiteral(" x "), " x ", "\" x \"", "\" x \""},
        FieldCase{"ControlCharacter", QStringLiteral("a\x01z"), "a\x01z", "a\x01z",
                  "\"a\\u0001z\""},
        FieldCase{"NonAscii", QStringLiteral("Caf\u00e9 \u201cR&D\u201d"),
                  "Caf\xc3\xa9 \xe2\x80\x9cR&D\xe2\x80\x9d",
                  "Caf\xc3\xa9 \xe2\x80\x9cR&D\xe2\x80\x9d",
                  "\"Caf\xc3\xa9 \xe2\x80\x9cR&D\xe2\x80\x9d\""},
        FieldCase{"OutsideTheBasicPlane", QString::fromUtf8("\xf0\x9f\x94\x92"), "\xf0\x9f\x94\x92",
                  "\xf0\x9f\x94\x92", "\"\xf0\x9f\x94\x92\""}),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

} // namespace

// The clipboard takes each cell as it shows: one blank for a tab or a line
// break, nothing escaped.
TEST(ClipboardText, ACellStaysOneCellAndARowOneLine)
{
    // A carriage return with its line feed counts as one break: a\r\nb gives "a b", with a single
    // blank.
    const struct {
        const char* name;
        QString value;
        QString copied;
    } cases[] = {
        {"plain", QStringLiteral("LAB\\fgarc\u00eda"), QStringLiteral("LAB\\fgarc\u00eda")},
        {"path", QStringLiteral("C:\\Users\\x"), QStringLiteral("C:\\Users\\x")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a b")},
        {"line breaks", QStringLiteral("a\nb\rc\r\nd"), QStringLiteral("a b c d")},
        {"empty", QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipboardText(c.value), c.copied);
    }
}
