/*
 * Turns the type words, severity words and captions of a localized list into English, and its
 * dates into ISO text, for the CSV and JSON output. Two string tables are parsed into maps and
 * joined on the string number, which gives a short list of word pairs per column kind and one
 * caption per JSON key. A row object works out once which columns need a change, then swaps those
 * views in its copy of each row. The views point into the word lists, the object's date text or
 * the caller's texts, so these must stay alive while a row is used.
 */
#include "machine_words.h"

#include "output_format.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <utility>

namespace
{

// The string numbers of the words and captions a list shows in the
// console's language.
constexpr long kTypeWords[] = {200, 201, 202, 110};
constexpr long kSeverityWords[] = {100, 101, 104, 107, 110};
struct CaptionOfKey {
    const char* jsonKey;
    long id;
};
constexpr CaptionOfKey kCaptions[] = {
    {"evtDate", 10},     {"evtID", 11},   {"evtType", 12}, {"evtCategory", 13}, {"evtDesc", 14},
    {"evtSeverity", 15}, {"evtSubj", 16}, {"evtName", 17}, {"evtRefID", 18},
};

// Works in one pass, so an escaped backslash is used up with its partner: the three characters \\n
// give a backslash and an n, not a line break. A lone backslash at the very end is kept; before
// any other character it is dropped, so \x gives x.
QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[++i];
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else
            out += n;
    }
    return out;
}

QHash<long, QString> readTable(const QString& path, bool* found)
{
    QFile file(path);
    *found = file.open(QIODevice::ReadOnly);
    return *found ? MachineWords::parseTable(file.readAll()) : QHash<long, QString>();
}

} // namespace

MachineWords::Column MachineWords::columnOf(const QString& key)
{
    const QString json = jsonColumnKey(key);
    if (json == QLatin1String("evtType"))
        return Column::Type;
    if (json == QLatin1String("evtSeverity"))
        return Column::Severity;
    return Column::Other;
}

MachineWords::MachineWords(const QHash<long, QString>& shown, const QHash<long, QString>& english)
{
    // Words are looked up by their text, so one shown word can have one English word only: when
    // two numbers share a shown text, the pair recorded first wins and the order of the number
    // lists decides.
    const auto map = [&](Words& words, long id) {
        const QString from = shown.value(id);
        const QString to = english.value(id);
        const bool known = std::any_of(words.cbegin(), words.cend(),
                                       [&](const auto& w) { return w.first == from; });
        if (!from.isEmpty() && !to.isEmpty() && from != to && !known)
            words.append({from, to});
    };
    for (const long id : kTypeWords)
        map(m_type, id);
    for (const long id : kSeverityWords)
        map(m_severity, id);
    for (const CaptionOfKey& c : kCaptions) {
        const QString to = english.value(c.id);
        if (!to.isEmpty())
            m_captionOfKey.insert(QLatin1String(c.jsonKey), to);
    }
}

MachineWords MachineWords::load(const QString& resourcesFolder, const QString& locale)
{
    const QDir folder(resourcesFolder);
    const auto path = [&](const QString& id) {
        return folder.filePath(QStringLiteral("ORVA_LOG_RS") + id +
                               QStringLiteral(".clsResources"));
    };
    // English is the target of every replacement, so without its table the result is empty and all
    // texts stay as shown.
    bool englishFound = false;
    const QHash<long, QString> english = readTable(path(QStringLiteral("409")), &englishFound);
    if (!englishFound)
        return {};
    bool shownFound = false;
    QHash<long, QString> shown;
    if (!locale.isEmpty() && locale != QLatin1String("409"))
        shown = readTable(path(locale), &shownFound);
    // With English on both sides no word pair differs and the word lists stay empty, but the
    // captions are still filled in.
    return MachineWords(shownFound ? shown : english, english);
}

QStringView MachineWords::word(Column column, QStringView shown) const
{
    const Words* words = column == Column::Type       ? &m_type
                         : column == Column::Severity ? &m_severity
                                                      : nullptr;
    if (!words || shown.isEmpty())
        return shown;
    // A handful of words: a look along them costs less than hashing a copy.
    for (const auto& [from, to] : *words) {
        if (shown == from)
            return to;
    }
    return shown;
}

QStringList MachineWords::captions(const QStringList& keys, const QStringList& shown) const
{
    QStringList out = shown;
    const QStringList json = jsonColumnKeys(keys);
    for (qsizetype c = 0; c < json.size() && c < out.size(); ++c) {
        const auto it = m_captionOfKey.constFind(json.at(c));
        if (it != m_captionOfKey.constEnd())
            out[c] = *it;
    }
    return out;
}

QHash<long, QString> MachineWords::parseTable(const QByteArray& content)
{
    QHash<long, QString> texts;
    for (QString line : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // A line with no tab (-1) or with a tab in front (0) has no number; ok then stays false
        // and the line is skipped.
        const long id = tab > 0 ? line.left(tab).trimmed().toLong(&ok) : 0;
        // Only the first tab separates, so later ones stay in the text. A number that occurs twice
        // keeps its last text.
        if (ok)
            texts.insert(id, unescape(line.mid(tab + 1)));
    }
    return texts;
}

MachineRow::MachineRow(OutputFormat format, const QStringList& listKeys, const MachineWords& words,
                       RowDate date)
    : m_words(words), m_date(std::move(date))
{
    if (format == OutputFormat::Tsv)
        return;
    for (qsizetype c = 0; c < listKeys.size(); ++c) {
        if (isDateColumnKey(listKeys.at(c)))
            m_dateColumn = c;
        const MachineWords::Column kind = MachineWords::columnOf(listKeys.at(c));
        if (kind != MachineWords::Column::Other)
            m_wordColumns.append({c, kind});
    }
    m_active = m_dateColumn >= 0 || !m_wordColumns.isEmpty();
}

const QList<QStringView>& MachineRow::row(int row, const QList<QStringView>& values)
{
    if (!m_active)
        return values;
    const bool dated = m_dateColumn >= 0 && m_dateColumn < values.size();
    // The date is looked up only if the row reaches the date column; otherwise the empty date
    // passed on is never read. The parameter hides the method's name, hence this->.
    return this->row(dated ? m_date(row) : QDateTime(), values);
}

const QList<QStringView>& MachineRow::row(const QDateTime& date, const QList<QStringView>& values)
{
    if (!m_active)
        return values;
    m_values = values;
    if (m_dateColumn >= 0 && m_dateColumn < values.size()) {
        // The text is kept in a member because the row holds just a view of it, and that view is
        // taken after the assignment, which may move the characters.
        m_dateText = isoDateWithOffset(date);
        m_values[m_dateColumn] = m_dateText;
    }
    for (const auto& [column, kind] : m_wordColumns) {
        if (column < values.size())
            m_values[column] = m_words.word(kind, values.at(column));
    }
    return m_values;
}
