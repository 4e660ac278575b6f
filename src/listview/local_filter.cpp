#include "listview/local_filter.h"

#include "detail/local_event_source.h"
#include "platform/component_error.h"
#include "platform/foxpro_format.h"
#include "platform/xml.h"
#include "store/event_record.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace
{

// Rows per block of the scan: small enough that the newest block is read
// in a few milliseconds, large enough that taking blocks costs nothing.
constexpr std::int32_t kBlockRows = 4096;
// Hand-overs after the first, at most one per this many milliseconds: each
// makes the grid rebuild its order.
constexpr qint64 kHandOverMs = 250;

unsigned workerCount()
{
    // hardware_concurrency() may return 0 when the count is unknown. One core gives 1 / 2 = 0,
    // raised to 1; 16 cores give 8, cut to 4.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1u, 4u);
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Whether the pairs of a record's memo hold the filter's text: the memo's
// bytes are searched first, and only a memo that holds the text somewhere
// (in a name, the markup or a value) has its pairs parsed. One per thread:
// it keeps the memo read last and the pairs' texts for the next record.
class MemoPairsProbe
{
public:
    explicit MemoPairsProbe(const EventFilterMatcher& matcher) : m_matcher(matcher) {}

    // A record that cannot be read, or a memo that cannot be parsed, holds
    // no pairs here: its row shows what it can, and the detail view says
    // what is wrong with it.
    bool holdsText(LocalLogStore& store, StorePosition position)
    {
        bool held = false;
        FailureTrap::quiet([&] {
            if (!store.GoToRow(DataPosition(position.value())))
                return;
            const QByteArray field(LocalField::evtBlob);
            if (store.currentFieldWindows1252(field, m_bytes)) {
                if (!m_matcher.memoMayHoldText(m_bytes))
                    return;
                if (readPlainWindows1252BlobPairs(m_bytes, m_pairs)) {
                    held = anyValue();
                    return;
                }
                m_text = foxpro::windows1252ToUnicode(m_bytes.constData(), m_bytes.size());
            } else {
                m_text = store.currentField(field);
                if (!m_matcher.memoMayHoldText(m_text))
                    return;
                if (readPlainBlobPairs(m_text, m_pairs)) {
                    held = anyValue();
                    return;
                }
            }
            held = parsedValueHolds();
        });
        return held;
    }

private:
    bool anyValue() const
    {
        for (const auto& pair : m_pairs) {
            if (m_matcher.holdsText(pair.second))
                return true;
        }
        return false;
    }
    // A memo of another shape goes through the XML parser, as the detail
    // view reads it.
    bool parsedValueHolds()
    {
        if (!m_parser)
            m_parser = createXmlDocument();
        if (!m_parser)
            return false;
        bool held = false;
        FailureTrap trap([](const QString&) {}, QString());
        readBlobPairs(
            *m_parser, m_text,
            [&](const QString&, const QString& value) {
                held = held || m_matcher.holdsText(value);
            },
            trap);
        return held;
    }

    const EventFilterMatcher& m_matcher;
    QByteArray m_bytes;
    QString m_text;
    QList<QPair<QString, QString>> m_pairs;
    std::unique_ptr<XmlDocument> m_parser;
};

// One worker alone fills rows and counts until it sets done; after that they belong to collect().
// Held by pointer in m_blocks because the atomic member makes the struct immovable.
struct LocalListFilter::Block {
    std::int32_t first = 0; // rows first..last, read from last down
    std::int32_t last = 0;
    std::vector<qint32> rows; // descending
    std::array<qint64, severityBandCount> counts{};
    std::atomic<bool> done{false};
};

LocalListFilter::LocalListFilter(LibraryFactory factory, const CodeWords& words, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_words(words)
{
    m_poll.setInterval(10);
    connect(&m_poll, &QTimer::timeout, this, &LocalListFilter::collect);
}

LocalListFilter::~LocalListFilter()
{
    // The workers capture this, and destroying a std::thread that is still joinable ends the
    // program.
    stopScan();
}

void LocalListFilter::stopScan()
{
    // Workers look at the flag only between blocks, so the joins can last as long as the blocks in
    // hand. It is lowered again after the joins, or the next scan's workers would quit at once.
    m_cancel = true;
    for (std::thread& t : m_workers)
        t.join();
    m_workers.clear();
    m_cancel = false;
    m_poll.stop();
    m_blocks.clear();
    m_nextBlock = 0;
    m_collected = 0;
    m_scanning = false;
}

void LocalListFilter::clear()
{
    start(EventFilter(), QString(), 0, 0);
    // With zero rows start() launches no worker, so nothing can be using the matcher here. Without
    // it extend() returns early.
    m_matcher.reset();
}

void LocalListFilter::start(const EventFilter& filter, const QString& logPath,
                            std::int32_t firstRecord, std::int32_t rows)
{
    // Has to come first: running workers read the matcher, the path and the blocks that are
    // replaced below.
    stopScan();
    const bool wasActive = m_active;
    m_filter = filter;
    m_logPath = logPath;
    m_firstRecord = firstRecord;
    m_scanMatches.clear();
    m_tail.clear();
    m_matches.clear();
    m_bandCounts.fill(0);
    m_tailCounts.fill(0);
    m_scanned = 0;
    m_scanTotal = 0;
    m_lastHandOverMs = 0;
    m_active = !filter.isEmpty();
    // Without a filter the scan still counts the severities, for the bar.
    m_matcher = std::make_unique<EventFilterMatcher>(filter, m_words);
    m_checkedRows = std::max<std::int32_t>(0, rows);
    if (!logPath.isEmpty() && m_checkedRows > 0) {
        // 10000 rows give the blocks 5905..10000, 1809..5904 and 1..1808; only the oldest can be
        // short.
        for (std::int32_t last = m_checkedRows; last >= 1; last -= kBlockRows) {
            auto block = std::make_unique<Block>();
            block->last = last;
            block->first = std::max<std::int32_t>(1, last - kBlockRows + 1);
            m_blocks.push_back(std::move(block));
        }
        m_scanTotal = m_checkedRows;
        m_scanning = true;
        const unsigned n =
            std::min<unsigned>(workerCount(), static_cast<unsigned>(m_blocks.size()));
        // Workers start only once the block list is complete, since they index it without a lock
        // and a growing vector would move its elements.
        for (unsigned i = 0; i < n; ++i)
            m_workers.emplace_back([this] { worker(); });
        m_poll.start();
    }
    // Without a filter before or now the list's rows stay as they are.
    if (m_active || wasActive)
        emit rowsReplaced();
    emit progressChanged();
}

void LocalListFilter::worker()
{
    // A handle of its own: the list's store is the user-interface thread's.
    LocalLogStore store(m_factory, {}, m_words);
    store.setLogPath(m_logPath);
    store.setMaxRead(0);
    store.Open();
    store.setFirstRecord(m_firstRecord);
    const bool open = store.IsOpen();
    const bool needsDate = m_matcher->needsDate();
    const bool keepRows = m_active;
    MemoPairsProbe pairs(*m_matcher);
    std::vector<std::int32_t> positions;
    std::vector<std::int64_t> keys;
    while (!m_cancel) {
        const std::size_t i = m_nextBlock++;
        if (i >= m_blocks.size())
            break;
        Block& block = *m_blocks[i];
        const std::int32_t n = block.last - block.first + 1;
        positions.resize(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k)
            positions[static_cast<std::size_t>(k)] = block.last - k;
        // The dates of the block in one pass over their field, oldest first.
        keys.assign(static_cast<std::size_t>(n), XbaseTable::missingDateKey);
        if (open && needsDate)
            store.ReadDateKeys(StorePosition(block.first), n, keys.data());
        if (open) {
            store.ReadRows(positions.data(), n, [&](qsizetype index, const LocalRowValues& values) {
                QDateTime date;
                if (needsDate) {
                    const std::int64_t key = keys[static_cast<std::size_t>(n - 1 - index)];
                    if (key != XbaseTable::missingDateKey) {
                        // The stored wall-clock time, in the local time the
                        // window is given in.
                        const QDateTime stored = QDateTime::fromMSecsSinceEpoch(key, Qt::UTC);
                        date = QDateTime(stored.date(), stored.time());
                    }
                }
                const StorePosition position(positions[static_cast<std::size_t>(index)]);
                int band = -1;
                if (!m_matcher->matchesBesidesSeverity(
                        values, date, &band, [&] { return pairs.holdsText(store, position); }))
                    return;
                if (band >= 0)
                    ++block.counts[static_cast<std::size_t>(band)];
                if (keepRows && m_matcher->severityShown(band))
                    block.rows.push_back(positions[static_cast<std::size_t>(index)]);
            });
        }
        block.done = true;
    }
    store.Close();
}

void LocalListFilter::collect()
{
    const bool hadNone = m_scanMatches.empty();
    bool grew = false;
    // Stops at the first unfinished block even if later ones are ready, which keeps m_scanMatches
    // descending across blocks.
    while (m_collected < m_blocks.size() && m_blocks[m_collected]->done) {
        Block& block = *m_blocks[m_collected];
        m_scanMatches.insert(m_scanMatches.end(), block.rows.begin(), block.rows.end());
        for (int b = 0; b < severityBandCount; ++b)
            m_bandCounts[static_cast<std::size_t>(b)] += block.counts[static_cast<std::size_t>(b)];
        m_scanned += block.last - block.first + 1;
        // Swapping with an empty vector frees the memory; clear() would keep the capacity.
        std::vector<qint32>().swap(block.rows);
        ++m_collected;
        grew = true;
    }
    const bool finished = m_collected == m_blocks.size();
    if (finished) {
        for (std::thread& t : m_workers)
            t.join();
        m_workers.clear();
        m_poll.stop();
        m_scanning = false;
    }
    if (!grew && !finished)
        return;
    // The last hand-over time starts at 0, so the first block collected passes the interval test
    // even without a match.
    if (m_active && (finished || (hadNone && !m_scanMatches.empty()) ||
                     nowMs() - m_lastHandOverMs >= kHandOverMs)) {
        handOver();
        emit rowsReplaced();
    }
    emit progressChanged();
}

void LocalListFilter::handOver()
{
    m_lastHandOverMs = nowMs();
    // Scan rows are all older than tail rows, so reversing the scan and adding the tail gives one
    // ascending list.
    m_matches.assign(m_scanMatches.rbegin(), m_scanMatches.rend());
    m_matches.insert(m_matches.end(), m_tail.begin(), m_tail.end());
}

qint32 LocalListFilter::storePosition(qint32 shownPosition) const
{
    if (shownPosition < 1 || shownPosition > matchCount())
        return 0;
    return m_matches[static_cast<std::size_t>(shownPosition - 1)];
}

qint32 LocalListFilter::shownPosition(qint32 storePosition) const
{
    // The binary search relies on ascending matches. With 3, 7, 9, store position 7 is shown at 2,
    // and 8 gives 0.
    const auto it = std::lower_bound(m_matches.begin(), m_matches.end(), storePosition);
    if (it == m_matches.end() || *it != storePosition)
        return 0;
    return static_cast<qint32>(it - m_matches.begin()) + 1;
}

void LocalListFilter::extend(LocalLogStore& store, std::int32_t rows)
{
    if (!m_matcher)
        return;
    // A cut table, or more rows than the live refresh brings (a table that
    // appeared), is scanned again in the background.
    if (rows < m_checkedRows || rows - m_checkedRows > 2 * kBlockRows) {
        start(m_filter, m_logPath, m_firstRecord, rows);
        return;
    }
    const bool needsDate = m_matcher->needsDate();
    LocalRowValues values;
    MemoPairsProbe pairs(*m_matcher);
    const std::size_t before = m_tail.size();
    for (std::int32_t p = m_checkedRows + 1; p <= rows; ++p) {
        store.ReadRow(StorePosition(p), values);
        const QDateTime date = needsDate ? store.CurrentRowDate() : QDateTime();
        int band = -1;
        if (!m_matcher->matchesBesidesSeverity(
                values, date, &band, [&] { return pairs.holdsText(store, StorePosition(p)); }))
            continue;
        if (band >= 0) {
            ++m_tailCounts[static_cast<std::size_t>(band)];
            ++m_bandCounts[static_cast<std::size_t>(band)];
        }
        if (m_active && m_matcher->severityShown(band))
            m_tail.push_back(p);
    }
    m_checkedRows = rows;
    emit progressChanged();
    if (m_tail.size() == before)
        return;
    m_matches.insert(m_matches.end(), m_tail.begin() + static_cast<std::ptrdiff_t>(before),
                     m_tail.end());
    emit rowsAppended();
}

bool LocalListFilter::waitForScan(int maxWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_scanning) {
        // Called directly because the timer cannot fire while this loop holds the thread. It runs
        // before the time check, so even a wait of 0 collects once.
        collect();
        if (!m_scanning)
            break;
        if (clock.elapsed() >= maxWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
