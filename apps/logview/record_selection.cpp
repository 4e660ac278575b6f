/*
 * Collects record keys and number runs from single items, comma lists and files, then answers
 * whether a key is selected and how many keys are named. Text from each source goes through add,
 * which files it as a key or a run. Runs stay as written until a lookup or a count calls seal,
 * which builds a sorted, merged copy for binary search. A later add marks that copy stale, so
 * adding and asking may alternate.
 */
#include "record_selection.h"

#include <QFile>

#include <algorithm>
#include <limits>

QString RecordSelection::add(const QString& item)
{
    if (item.isEmpty())
        return QStringLiteral("an empty record key");
    m_sealed = false;
    // Searching from index 1 leaves a leading minus to the first number: "-5--2" splits at index 2
    // into -5 and -2.
    const qsizetype dash = item.indexOf(QLatin1Char('-'), 1);
    bool firstOk = false;
    bool lastOk = false;
    const std::int64_t first = dash > 0 ? item.left(dash).toLongLong(&firstOk) : 0;
    const std::int64_t last = dash > 0 ? item.mid(dash + 1).toLongLong(&lastOk) : 0;
    // Text that is no number on one side, such as "12-ab" or "5-", or a side too large for 64
    // bits, makes the whole item a key.
    if (!firstOk || !lastOk) {
        m_keys.insert(item);
        return {};
    }
    if (last < first)
        return QStringLiteral("the range %1 ends before it starts").arg(item);
    // The difference is taken unsigned, where it cannot overflow; a run
    // whose count a signed 64-bit number cannot hold names nothing a list
    // could hold.
    const std::uint64_t span = std::uint64_t(last) - std::uint64_t(first);
    if (span >= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return QStringLiteral("the range %1 is too large").arg(item);
    m_runs.append({first, last, item});
    return {};
}

QString RecordSelection::addList(const QString& value)
{
    // Items ahead of a refused one stay in the selection.
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (QString why = add(item); !why.isEmpty())
            return why;
    }
    return {};
}

RecordSelection::FileRead RecordSelection::addFile(const QString& path, qint64 maxLines,
                                                   qsizetype maxLineBytes)
{
    FileRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    // Room for the line's end (CR LF) and one byte more, which tells a line
    // that is too long from one that just fits.
    const qint64 chunk = qint64(maxLineBytes) + 3;
    const auto readItem = [&](QByteArray& line, bool& tooLong) {
        line = file.readLine(chunk);
        tooLong = false;
        if (line.isEmpty())
            return false;
        const bool ended = line.endsWith('\n');
        if (ended)
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        tooLong = line.size() > maxLineBytes || (!ended && !file.atEnd());
        return true;
    };
    QByteArray line;
    bool tooLong = false;
    qint64 lines = 0;
    // Blank lines advance the count too, so a message gives the line's true place in the file.
    for (; lines < maxLines && readItem(line, tooLong); ++lines) {
        if (tooLong) {
            result.error = QStringLiteral("line %1 of %2 is longer than any record key (%3 bytes)")
                               .arg(lines + 1)
                               .arg(path)
                               .arg(maxLineBytes);
            return result;
        }
        if (line.isEmpty())
            continue;
        if (QString why = add(QString::fromUtf8(line)); !why.isEmpty()) {
            result.error = QStringLiteral("line %1 of %2: %3").arg(lines + 1).arg(path, why);
            return result;
        }
    }
    // One further read tells a file that ends exactly at maxLines from one that goes on.
    if (lines == maxLines && readItem(line, tooLong))
        result.stopped = tooLong || !line.isEmpty() || !file.atEnd();
    // readItem returns false both at the end of the file and on a failed read; the file's error
    // state separates the two.
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    return result;
}

QString RecordSelection::runLongerThan(std::uint64_t count) const
{
    for (const Run& run : m_runs) {
        // The difference is one less than the run's count, hence >=: 5-8 gives 3, so it is
        // reported for count 3 but not for 4.
        if (std::uint64_t(run.last) - std::uint64_t(run.first) >= count)
            return run.text;
    }
    return {};
}

// Merging leaves disjoint runs: 1-5, 3-8 and 9-12 become 1-12. The lookup in inRuns needs this:
// with 1-100 and 5-6 unmerged, 50 would be tested against 5-6 and missed.
void RecordSelection::seal() const
{
    if (m_sealed)
        return;
    m_merged = m_runs;
    std::sort(m_merged.begin(), m_merged.end(),
              [](const Run& a, const Run& b) { return a.first < b.first; });
    QList<Run> merged;
    for (const Run& run : m_merged) {
        // The test against the maximum keeps the + 1 from overflowing.
        if (!merged.isEmpty() && (run.first <= merged.last().last ||
                                  (merged.last().last < std::numeric_limits<std::int64_t>::max() &&
                                   run.first == merged.last().last + 1))) {
            // max keeps a run nested in an earlier one from shortening it.
            merged.last().last = std::max(merged.last().last, run.last);
            continue;
        }
        merged.append(run);
    }
    m_merged = merged;
    m_sealed = true;
}

bool RecordSelection::inRuns(const QString& key) const
{
    if (m_runs.isEmpty())
        return false;
    bool ok = false;
    const std::int64_t n = key.toLongLong(&ok);
    if (!ok || QString::number(n) != key)
        return false;
    seal();
    // Finds the first run starting after n; the one before it is the sole candidate. With 1-12 and
    // 20-30, 15 is tested against 1-12 and fails.
    const auto after =
        std::upper_bound(m_merged.cbegin(), m_merged.cend(), n,
                         [](std::int64_t v, const Run& run) { return v < run.first; });
    return after != m_merged.cbegin() && n <= std::prev(after)->last;
}

bool RecordSelection::contains(const QString& key) const
{
    return m_keys.contains(key) || inRuns(key);
}

// With run 5-8 and keys "7" and "abc" the result is 4 + 1 = 5.
std::uint64_t RecordSelection::namedCount() const
{
    seal();
    std::uint64_t count = 0;
    for (const Run& run : m_merged)
        count += std::uint64_t(run.last) - std::uint64_t(run.first) + 1;
    // A key inside a run is counted with the run.
    for (const QString& key : m_keys) {
        if (!inRuns(key))
            ++count;
    }
    return count;
}
