// The template engine's pure parts over any text. The input is a template
// line (UTF-8), then, after partSeparator, the values the variables take,
// one a line. Each part is checked against the rules it states:
//  - expandMarkers against a plain reading of its rule (the first "<%=",
//    the first "%>" after it, replaced, the search again from the start of
//    the line): the same line, the same names looked up in the same order,
//    and an overflow exactly where the rule has one;
//  - escapeHtml: no markup but the exact <BR> is left, and unescaping gives
//    the text back;
//  - readTextLines of the whole input as a file: no line holds a line end,
//    and the lines joined again are the decoded text with its line ends made
//    one;
//  - templateCandidates and isTemplateIdentifier as their rules read.

#include "fuzz_support.h"

#include "detail/template_engine.h"
#include "platform/component_error.h"

#include <QStringDecoder>
#include <QStringList>

#include <vector>

namespace
{

// Each lookup gives the value of a line chosen by the name and the number
// of calls made so far; after kMostLookups calls every name gives the empty
// text, so that values holding markers of their own end in time.
constexpr int kMostLookups = 40;

struct Lookups {
    QStringList values;
    QStringList names; // looked up, in order
    QString operator()(const QString& name)
    {
        names << name;
        if (names.size() > kMostLookups || values.isEmpty())
            return QString();
        const auto pick =
            std::size_t(qHash(name) + std::size_t(names.size())) % std::size_t(values.size());
        return values[qsizetype(pick)];
    }
};

// The rule of expandMarkers, read as plainly as it is written. True when it
// ends by the overflow of a marker beyond kMaxTextPosition.
bool expandByTheRule(QString& line, Lookups& lookups)
{
    const QString open = QStringLiteral("<%=");
    const QString close = QStringLiteral("%>");
    for (;;) {
        const qsizetype at = line.indexOf(open);
        if (at < 0)
            return false;
        if (at + 1 > kMaxTextPosition)
            return true;
        const qsizetype end = line.indexOf(close, at);
        if (end < 0)
            return false;
        const QString name = line.mid(at + open.size(), end - at - open.size());
        line.replace(at, end + close.size() - at, lookups(name));
    }
}

void checkMarkers(const QString& line, const QStringList& values)
{
    Lookups expectedLookups{values, {}};
    QString expected = line;
    const bool expectedOverflow = expandByTheRule(expected, expectedLookups);

    Lookups lookups{values, {}};
    QString got = line;
    bool overflow = false;
    try {
        expandMarkers(got, [&](const QString& name) { return lookups(name); });
    } catch (const ComponentError& e) {
        FUZZ_CHECK(e.number() == RuntimeError::Overflow, "marker expansion",
                   QStringLiteral("error %1").arg(e.number()));
        overflow = true;
    }
    FUZZ_CHECK(overflow == expectedOverflow, "marker expansion",
               QStringLiteral("overflow %1, the rule %2").arg(overflow).arg(expectedOverflow));
    FUZZ_CHECK(got == expected, "marker expansion",
               QStringLiteral("%1 against %2").arg(fuzz::shown(got), fuzz::shown(expected)));
    FUZZ_CHECK(lookups.names == expectedLookups.names, "marker expansion",
               QStringLiteral("looked up %1 against %2")
                   .arg(fuzz::shown(lookups.names.join(QLatin1Char('|'))),
                        fuzz::shown(expectedLookups.names.join(QLatin1Char('|')))));
}

void checkEscape(const QString& text)
{
    QString escaped;
    try {
        escaped = escapeHtml(text);
    } catch (const ComponentError& e) {
        FUZZ_CHECK(e.number() == RuntimeError::Overflow && text.size() > kMaxTextPosition,
                   "escaped text",
                   QStringLiteral("error %1 for %2 characters").arg(e.number()).arg(text.size()));
        return;
    }
    QString markup = escaped;
    markup.remove(QStringLiteral("<BR>"));
    FUZZ_CHECK(!markup.contains(QLatin1Char('<')) && !markup.contains(QLatin1Char('>')) &&
                   !markup.contains(QLatin1Char('"')),
               "escaped text", fuzz::shown(escaped));
    QString back = escaped;
    back.replace(QStringLiteral("<BR>"), QStringLiteral("&lt;BR&gt;"));
    back.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    back.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    back.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    back.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    FUZZ_CHECK(back == text, "escaped text",
               QStringLiteral("%1 unescapes to %2").arg(fuzz::shown(escaped), fuzz::shown(back)));
}

void checkLines(const QByteArray& bytes)
{
    static const QString path = fuzz::scratchFolder() + QStringLiteral("/template.htm");
    fuzz::writeFile(path, bytes);
    const QStringList lines = readTextLines(path);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Windows-1252 has one character for each byte, and its line ends are
    // the bytes of CR and LF: the lines are as long as those of the bytes.
    const bool singleByte = utf8.hasError();
    if (singleByte)
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList expected = text.split(QLatin1Char('\n'));
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    FUZZ_CHECK(lines.size() == expected.size(), "template lines",
               QStringLiteral("%1 lines against %2").arg(lines.size()).arg(expected.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(singleByte ? lines[i].size() == expected[i].size() : lines[i] == expected[i],
                   "template lines",
                   QStringLiteral("line %1: %2 against %3")
                       .arg(i)
                       .arg(fuzz::shown(lines[i]), fuzz::shown(expected[i])));
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                   "template lines", fuzz::shown(line));
}

void checkIdentifier(const QString& identifier)
{
    const QStringList candidates = templateCandidates(identifier);
    FUZZ_CHECK(candidates.size() == 3 && candidates[0] == identifier, "template candidates",
               fuzz::shown(candidates.join(QLatin1Char('|'))));
    for (int i = 1; i < 3; ++i) {
        const QString& before = candidates[i - 1];
        const qsizetype dash = before.lastIndexOf(QLatin1Char('-'));
        FUZZ_CHECK(candidates[i] == (dash < 0 ? before : before.left(dash)), "template candidates",
                   fuzz::shown(candidates.join(QLatin1Char('|'))));
    }
    const bool named = !identifier.contains(QLatin1Char('\\')) &&
                       !identifier.contains(QLatin1Char('/')) &&
                       !identifier.contains(QLatin1Char(':')) && !identifier.contains(QChar(0));
    FUZZ_CHECK(isTemplateIdentifier(identifier) == named, "template identifier",
               fuzz::shown(identifier));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 2);
    const QString line = QString::fromUtf8(parts[0]);
    const QStringList values =
        parts.size() > 1 ? QString::fromUtf8(parts[1]).split(QLatin1Char('\n')) : QStringList();
    checkMarkers(line, values);
    checkEscape(line);
    checkIdentifier(line);
    checkLines(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
