/*
 * Tells newly arrived events apart within the statement the list's rows last ran, using one reader
 * for two independent jobs. Paged reading keeps its place in a member mark and turns each page
 * into column texts for a sink. Counting leaves the mark with the caller, who takes it before a
 * re-query and passes it back afterwards. Without a statement, both do nothing.
 */
#include "listview/odbc_list_arrivals.h"

#include "listview/shown_values.h"
#include "platform/grid.h"
#include "store/odbc/odbc_row_source.h"

#include <algorithm>
#include <limits>

namespace
{

// The list's rows looked at for where they stand: its first blocks and a
// good deal more, never a whole large result.
constexpr qint32 kMarkRows = 5000;

} // namespace

OdbcListArrivals::OdbcListArrivals(EventGrid& grid, OdbcRowSource& rows, OdbcLogStore& store,
                                   DatabaseFactory databases, const CodeWords& words,
                                   FailureTrap::LineWriter writeDebug)
    : m_grid(grid), m_rows(rows), m_store(store), m_words(words),
      m_writeDebug(std::move(writeDebug)),
      m_reader(
          std::move(databases), [&store] { return store.BuildConnectionString(); },
          store.openOptions())
{
}

bool OdbcListArrivals::readNext(int newest, const QList<int>& columns, const RowSink& sink)
{
    const SearchStatement& scope = m_rows.lastStatement();
    if (scope.sql.isEmpty())
        return false;
    // Taken from the store on every call, so a timeout changed since the last read applies to this
    // one too.
    m_reader.setOpenOptions(m_store.openOptions());
    ArrivalRows page;
    bool more = false;
    if (!m_started) {
        // Over an empty table the mark stays unstarted: once events come,
        // every one of them is new.
        m_reader.start(scope, newest, m_mark, page);
        // Reached only when start() returned: if it throws, the next call starts again instead of
        // reading after a mark that was never set.
        m_started = true;
    } else {
        more = m_reader.readAfter(scope, m_mark, page);
    }
    hand(page, columns, sink);
    return more;
}

QString OdbcListArrivals::orderName() const
{
    switch (m_reader.order()) {
    case ArrivalOrder::NumberId:
    case ArrivalOrder::PaddedTextId:
        return QStringLiteral("ID");
    case ArrivalOrder::Date:
        return QStringLiteral("date");
    case ArrivalOrder::Unknown:
        break;
    }
    return QString();
}

void OdbcListArrivals::hand(const ArrivalRows& page, const QList<int>& columns, const RowSink& sink)
{
    // A cache of the page's own rows: the list's cache is by its rows.
    RefIdCache refIds;
    QList<GridColumnSpec> definitions;
    for (int c : columns)
        definitions.append(m_grid.column(c));
    QStringList texts(columns.size());
    QList<QStringView> views(columns.size());
    for (qint32 r = 0; r < page.rowCount(); ++r) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const GridColumnSpec& column = definitions.at(i);
            std::optional<QString> shown;
            // Grid columns count from 0 and shown-value positions from 1, so column 2 asks for
            // position 3, the type word. An empty answer falls back to the bound field's own text.
            if (column.asksShownValue)
                shown = FetchShownValue(columns.at(i) + 1, page, r, m_words, m_store, m_writeDebug,
                                        &refIds);
            texts[i] = shown ? *shown : EventGrid::boundValueText(page.value(r, column.boundField));
            // The view points into texts[i], so it must be set again after each assignment; the
            // next row overwrites both.
            views[i] = texts[i];
        }
        // The database gives the stored wall-clock time carried as UTC.
        const QDateTime stored = page.value(r, QStringLiteral("evtDate")).toDateTime();
        // Rebuilding from date and time drops the UTC mark without shifting the clock: 14:30 stays
        // 14:30, now local.
        sink(stored.isValid() ? QDateTime(stored.date(), stored.time()) : QDateTime(), views);
    }
}

std::optional<ArrivalMark> OdbcListArrivals::markOfRows()
{
    std::optional<ArrivalMark> mark;
    if (m_rows.lastStatement().sql.isEmpty())
        return mark;
    m_reader.setOpenOptions(m_store.openOptions());
    // A failed read leaves the mark empty, which arrivedSince answers with no count.
    FailureTrap(m_writeDebug, QStringLiteral("New events count failed - "))(
        [&] { mark = m_reader.markAfterRows(m_rows, kMarkRows); });
    return mark;
}

std::optional<qint32> OdbcListArrivals::arrivedSince(const std::optional<ArrivalMark>& mark)
{
    std::optional<qint32> count;
    if (!mark || m_rows.lastStatement().sql.isEmpty())
        return count;
    FailureTrap(m_writeDebug, QStringLiteral("New events count failed - "))([&] {
        const qint64 n = m_reader.countAfter(m_rows.lastStatement(), *mark);
        // Capped before narrowing: 3,000,000,000 events give 2,147,483,647, not a negative number.
        count = static_cast<qint32>(std::min<qint64>(n, std::numeric_limits<qint32>::max()));
    });
    return count;
}
