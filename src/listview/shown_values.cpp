#include "listview/shown_values.h"

#include "platform/database.h"
#include "platform/grid.h"
#include "store/event_record.h"

#include <limits>

namespace
{

// The longest a reference identifier lookup for painted rows may wait.
constexpr int kPaintLookupWaitMs = 1500;

} // namespace

std::optional<QString> RefIdCache::value(OdbcLogStore& store, const GridRowSource& source,
                                         qint32 row)
{
    const auto hit = m_rows.constFind(row);
    if (hit != m_rows.constEnd())
        return *hit;
    // Blocks start at multiples of blockRows, and the last is cut at the row count. Were blockRows
    // 50, row 137 of 140 would read rows 100 to 139.
    const qint32 first = row - row % blockRows;
    const qint32 last = std::min(source.rowCount(), first + blockRows);
    QVariantList ids;
    for (qint32 r = first; r < last; ++r)
        ids.append(source.value(r, QStringLiteral("ID")));
    // If this throws, nothing of the block has been stored, so a later call for the row asks
    // again.
    const QHash<QString, QString> found = store.LookupRefIDs(ids);
    for (qint32 r = first; r < last; ++r) {
        const QString id = ids.at(r - first).toString();
        // An ID without an answer is stored as nullopt, which counts as a hit next time and saves
        // another query.
        const auto f = found.constFind(id);
        m_rows.insert(r, f == found.constEnd() ? std::nullopt : std::optional<QString>(*f));
    }
    return m_rows.value(row);
}

std::optional<QString> FetchShownValue(int position, const GridRowSource& source, qint32 row,
                                       const CodeWords& words, OdbcLogStore& store,
                                       const std::function<void(const QString&)>& writeDebug,
                                       RefIdCache* cache)
{
    auto code = [&](const char* field) -> std::optional<qint16> {
        bool ok = false;
        const qlonglong v = source.value(row, QLatin1String(field)).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Codes beyond 16 bits are no known code: they show the word for
        // other values, like any other unknown code.
        if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
            return qint16(-1);
        return static_cast<qint16>(v);
    };
    switch (position) {
    case 3:
        if (const auto c = code("evtType"))
            return TypeText(*c, words);
        return std::nullopt;
    case 6:
        if (const auto c = code("evtSeverity"))
            return SeverityText(*c, words);
        return std::nullopt;
    case 9: {
        // While the server cannot be reached the column stays blank, with
        // no line and no wait for each row painted.
        if (!store.isReachable()) {
            store.noteLookupSkipped();
            return std::nullopt;
        }
        // Not while another call waits (the row is painted from inside that
        // wait): blank for now, and the list paints again after the wait.
        if (databaseWaitPending())
            return std::nullopt;
        std::optional<QString> value;
        // The row is being painted: no other event is handled meanwhile,
        // and a server that does not answer costs one short wait, after
        // which it counts as unreachable and the column stays blank.
        const DatabaseWaitWithoutEvents inPaint;
        const DatabaseWaitLimit paintWait(kPaintLookupWaitMs);
        FailureTrap trap(writeDebug, QStringLiteral("RefID lookup failed - "));
        trap([&] {
            value = cache ? cache->value(store, source, row)
                          : store.LookupRefID(source.value(row, QStringLiteral("ID")));
        });
        return value;
    }
    default:
        return std::nullopt;
    }
}
