#pragma once

#include "search/event_filter.h"
#include "store/local_log_store.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The local list under a filter: which rows of the list (data positions of
// the unfiltered list, "store positions" here) meet the filter, in the
// list's order, so that the grid shows only those. The grid's own data
// positions are then places in matches(): shown position s is store
// position storePosition(s).
//
// The scan of the rows present when the filter is set runs in the
// background, from the newest rows to the oldest, on worker threads that
// each open their own handle of the table through the library factory (the
// reader takes no lock and reads with pread, so handles of their own are
// safe beside the list's handle and the event service's appends). The
// matches are handed over on the user-interface thread by a timer: the
// newest block as soon as it is done, then at most four times a second,
// then once at the end. Each hand-over emits rowsReplaced(). Threads,
// rather than chunks on the event loop, because a scan of a million
// records reads every field of every record: spread over a few cores it
// ends in a fraction of the time, and the user-interface thread stays free
// for painting and input the whole time.
//
// Rows added to the table after that (the live refresh) are checked on the
// calling thread by extend(), and appended: the list grows as it does
// without a filter.
//
// Used from the user-interface thread only; the workers touch nothing but
// their own handle and their own blocks.
class LocalListFilter : public QObject
{
    Q_OBJECT
public:
    using LibraryFactory = LocalLogStore::LibraryFactory;

    LocalListFilter(LibraryFactory factory, const CodeWords& words, QObject* parent = nullptr);
    ~LocalListFilter() override;

    // Starts filtering rows 1..rows of the list over the table at logPath
    // whose row r is record firstRecord + r. An empty filter ends filtering
    // (isActive() false): the scan then only counts the severity bands. Any
    // scan running is stopped first. Returns at once; the matches follow
    // through rowsReplaced().
    void start(const EventFilter& filter, const QString& logPath, std::int32_t firstRecord,
               std::int32_t rows);
    // Stops any scan and forgets the matches and the counts.
    void clear();
    bool isActive() const { return m_active; }
    // Checks rows at all, filtering or only counting; false after clear().
    bool isChecking() const { return m_matcher != nullptr; }
    const EventFilter& filter() const { return m_filter; }

    // The rows handed over so far, ascending store positions.
    const std::vector<qint32>& matches() const { return m_matches; }
    qint32 matchCount() const { return static_cast<qint32>(m_matches.size()); }
    // 0 for a shown position out of range.
    qint32 storePosition(qint32 shownPosition) const;
    // 0 when the row is not shown.
    qint32 shownPosition(qint32 storePosition) const;

    // Checks the list's rows after the last one checked up to rows, reading
    // each through store (the list's own), and appends the matching ones.
    // Rows fewer than checked (the table was cut) start the scan again.
    void extend(LocalLogStore& store, std::int32_t rows);

    bool isScanning() const { return m_scanning; }
    // Rows of the scan checked so far and in all.
    qint64 scannedRows() const { return m_scanned; }
    qint64 scanRows() const { return m_scanTotal; }
    // Per severity band (SeverityBand order), the rows checked so far that
    // meet the filter's other conditions.
    const std::array<qint64, severityBandCount>& bandCounts() const { return m_bandCounts; }

    // Waits, processing nothing else, until the scan has ended and its rows
    // are handed over, at most maxWaitMs; true when it ended. For the
    // headless console.
    bool waitForScan(int maxWaitMs);

signals:
    // The matches changed other than by growing at the end.
    void rowsReplaced();
    // Rows were appended to the matches by extend().
    void rowsAppended();
    // The scan's progress; emitted with every hand-over and at its end.
    void progressChanged();

private:
    struct Block;
    void stopScan();
    void collect();
    void handOver();
    void worker();

    LibraryFactory m_factory;
    const CodeWords& m_words;
    EventFilter m_filter;
    std::unique_ptr<EventFilterMatcher> m_matcher;
    bool m_active = false;
    QString m_logPath;
    std::int32_t m_firstRecord = 0;
    std::int32_t m_checkedRows = 0; // rows 1..m_checkedRows are scanned or being scanned

    // The scan: blocks of rows from the newest down, taken by the workers in
    // order and published in that order.
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::atomic<std::size_t> m_nextBlock{0};
    std::atomic<bool> m_cancel{false};
    std::vector<std::thread> m_workers;
    std::size_t m_collected = 0; // blocks handed over, from the newest
    bool m_scanning = false;
    QTimer m_poll;
    qint64 m_lastHandOverMs = 0;
    qint64 m_scanned = 0;
    qint64 m_scanTotal = 0;

    std::vector<qint32> m_scanMatches; // handed-over scan rows, descending
    std::vector<qint32> m_tail;        // rows from extend(), ascending
    std::vector<qint32> m_matches;
    std::array<qint64, severityBandCount> m_bandCounts{};
    std::array<qint64, severityBandCount> m_tailCounts{};
};
