/*
 * Reads and counts the events that join a list's statement after a remembered mark. Free functions
 * tell from sampled IDs whether ID or date ranks events, and wrap the list's SQL in an outer
 * query; OdbcArrivals runs the results on its own connection into ArrivalRows. A mark from start
 * or markAfterRows, or a fresh one, goes to readAfter or countAfter, and these four calls settle
 * the order first. That order, the connection it was found on and the date page size persist
 * between calls, while the caller holds the mark.
 */
#include "store/odbc/odbc_arrivals.h"

#include <QStringList>

#include <algorithm>

namespace
{

// The largest set of IDs at the last date that a count binds one by one;
// past it the count leaves the events at that date out.
constexpr int kBoundIdsAtDate = 500;

// Tests the type the value arrived with, not its content: a text "42" is no integer here, and
// neither is a floating-point value.
bool isIntegerValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Whether id ends in a run of digits; prefix is then the text before it.
bool endsInDigits(const QString& id, QStringView& prefix)
{
    // Walks back from the end over ASCII digits: "EV-042" stops at 3, so the prefix is "EV-". With
    // no trailing digit, or for an empty text, nothing is cut and the result is false.
    qsizetype digits = id.size();
    while (digits > 0 && id.at(digits - 1) >= QLatin1Char('0') &&
           id.at(digits - 1) <= QLatin1Char('9'))
        --digits;
    prefix = QStringView(id).left(digits);
    return digits < id.size();
}

// Whether a is after b in the order's `ID` order.
bool idAfter(ArrivalOrder order, const QVariant& a, const QVariant& b)
{
    // An invalid b means no ID has been taken yet, so whatever comes first becomes the greatest.
    if (!b.isValid())
        return true;
    if (order == ArrivalOrder::NumberId)
        return a.toLongLong() > b.toLongLong();
    // Comparing texts is enough for padded IDs: with one prefix and one width, "EV-009" sorts
    // before "EV-010". Plain numbers need the integer comparison above, since "10" sorts before
    // "9" as text.
    return a.toString() > b.toString();
}

// The list's statement as the inner query: its bound values first.
SearchStatement over(const SearchStatement& scope)
{
    // The alias gives the outer clauses one name for the columns, whatever tables the list's
    // statement reads. Callers append their markers and values after the ones copied here, which
    // keeps both in the same sequence.
    SearchStatement s;
    s.sql = QStringLiteral("select * from (") + scope.sql + QStringLiteral(") arrivals");
    s.params = scope.params;
    return s;
}

// Unknown answers false like Date, so a mark moved while the order is unknown records dates only.
bool byId(ArrivalOrder order)
{
    return order == ArrivalOrder::NumberId || order == ArrivalOrder::PaddedTextId;
}

} // namespace

ArrivalOrder arrivalOrderOfIds(const QVariantList& ids)
{
    if (ids.isEmpty())
        return ArrivalOrder::Unknown;
    if (std::all_of(ids.begin(), ids.end(), isIntegerValue))
        return ArrivalOrder::NumberId;
    // Kept in a local that outlives the loop, because prefix is a view into its characters.
    const QString first = ids.first().toString();
    QStringView prefix;
    if (ids.first().typeId() != QMetaType::QString || !endsInDigits(first, prefix))
        return ArrivalOrder::Date;
    for (const QVariant& v : ids) {
        if (v.typeId() != QMetaType::QString)
            return ArrivalOrder::Date;
        const QString id = v.toString();
        QStringView own;
        // Equal length and equal prefix together imply equal digit width. "EV-042" and "EV-100"
        // pass; "9" and "10" differ in length, and "A1-05" and "A2-05" in prefix, so either pair
        // means reading by date.
        if (id.size() != first.size() || !endsInDigits(id, own) || own != prefix)
            return ArrivalOrder::Date;
    }
    return ArrivalOrder::PaddedTextId;
}

bool ArrivalMark::take(ArrivalOrder order, const QVariant& id, const QDateTime& date)
{
    const QString key = id.toString();
    if (!byId(order) && started && date.isValid() && date == lastDate &&
        idsAtLastDate.contains(key))
        return false;
    // Moves only forward, so events may be taken in any sequence. In a date order lastId stays
    // invalid, which readAfter and CountArrivalsStatement use to tell that such a mark must go on
    // by date.
    if (byId(order) && idAfter(order, id, lastId))
        lastId = id;
    // Dates are tracked in the ID orders too: if the ID order later breaks, the reading can go on
    // by date from here. A later date empties the ID set, an equal one adds to it, and an earlier
    // or invalid one leaves both untouched.
    if (date.isValid()) {
        if (!lastDate.isValid() || date > lastDate) {
            lastDate = date;
            idsAtLastDate.clear();
            idsAtLastDate.insert(key);
        } else if (date == lastDate) {
            idsAtLastDate.insert(key);
        }
    }
    started = true;
    return true;
}

void ArrivalRows::reset(const QStringList& columns)
{
    m_columns = columns;
    m_columnOf.clear();
    for (qsizetype i = 0; i < columns.size(); ++i)
        m_columnOf.insert(columns.at(i).toLower(), static_cast<int>(i));
    m_rows.reset(static_cast<int>(columns.size()));
}

QVariant ArrivalRows::value(qint32 row, const QString& field) const
{
    // The negative test must come before the cast, which would turn -1 into a huge unsigned index.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return QVariant();
    const auto it = m_columnOf.constFind(field.toLower());
    if (it == m_columnOf.constEnd())
        return QVariant();
    const QVariant v = m_rows.value(static_cast<std::size_t>(row), *it);
    // A typed null becomes a plain invalid value, so callers see a null, an unknown field and a
    // row out of range alike.
    return v.isNull() ? QVariant() : v;
}

SearchStatement ArrivalsByIdStatement(const SearchStatement& scope, const QVariant& lastId,
                                      int limit)
{
    SearchStatement s = over(scope);
    if (lastId.isValid()) {
        s.sql += QStringLiteral(" where arrivals.ID > ?");
        s.params << lastId;
    }
    s.sql += QStringLiteral(" order by arrivals.ID limit ?");
    s.params << limit;
    return s;
}

SearchStatement ArrivalsByDateStatement(const SearchStatement& scope, const QDateTime& from,
                                        int limit, const SqlDialect& dialect)
{
    SearchStatement s = over(scope);
    if (from.isValid()) {
        // Includes the starting time itself, since more events may have been stamped with it after
        // the last read. The ones already read come back as well, and ArrivalMark::take drops
        // them.
        s.sql += QStringLiteral(" where arrivals.evtDate >= ?");
        s.params << dialect.dateTimeValue(from);
    }
    s.sql += QStringLiteral(" order by arrivals.evtDate, arrivals.ID limit ?");
    s.params << limit;
    return s;
}

SearchStatement NewestArrivalsStatement(const SearchStatement& scope, ArrivalOrder order, int limit)
{
    SearchStatement s = over(scope);
    s.sql += byId(order) ? QStringLiteral(" order by arrivals.ID desc limit ?")
                         : QStringLiteral(" order by arrivals.evtDate desc, arrivals.ID desc "
                                          "limit ?");
    s.params << limit;
    return s;
}

SearchStatement CountArrivalsStatement(const SearchStatement& scope, ArrivalOrder order,
                                       const ArrivalMark& mark, const SqlDialect& dialect)
{
    SearchStatement s;
    s.sql = QStringLiteral("select count(*) as \"Events\" from (") + scope.sql +
            QStringLiteral(") arrivals");
    s.params = scope.params;
    if (!mark.started)
        return s;
    // A mark without an ID, as one moved by date leaves it, falls through to the date conditions
    // even in an ID order.
    if (byId(order) && mark.lastId.isValid()) {
        s.sql += QStringLiteral(" where arrivals.ID > ?");
        s.params << mark.lastId;
        return s;
    }
    if (!mark.lastDate.isValid())
        return s;
    // The last date as the millisecond it names, [date, after): SQLite
    // compares its dates as texts, where the same moment may be written
    // with or without ".000", and PostgreSQL keeps microseconds that a read
    // in milliseconds cuts off.
    const QVariant date = dialect.dateTimeValue(mark.lastDate);
    const QVariant after = dialect.dateTimeValue(mark.lastDate.addMSecs(1));
    // For a last date ending in .123 the conditions become: from .124 on, or within [.123, .124)
    // with an ID not in the mark. Values are bound in the sequence of the markers: after, date,
    // after, then the IDs.
    s.sql += QStringLiteral(" where arrivals.evtDate >= ?");
    s.params << after;
    if (mark.idsAtLastDate.size() <= kBoundIdsAtDate) {
        s.sql += QStringLiteral(" or (arrivals.evtDate >= ? and arrivals.evtDate < ?");
        s.params << date << after;
        // An empty "not in ()" is a syntax error in PostgreSQL, so the clause is left out when
        // there are no IDs.
        if (!mark.idsAtLastDate.isEmpty()) {
            QStringList markers;
            for (const QString& id : mark.idsAtLastDate) {
                markers << QStringLiteral("?");
                s.params << id;
            }
            s.sql += QStringLiteral(" and arrivals.ID not in (") + markers.join(QLatin1Char(',')) +
                     QLatin1Char(')');
        }
        s.sql += QLatin1Char(')');
    }
    return s;
}

OdbcArrivals::OdbcArrivals(DatabaseFactory factory, ConnectionStringSource connectionString,
                           DatabaseOpenOptions options)
    : m_factory(std::move(factory)), m_connectionString(std::move(connectionString)),
      m_options(options)
{
}

OdbcArrivals::~OdbcArrivals() = default;

// Keeps the order and the string it was found on, so reopening the same data source does not
// sample the IDs again.
void OdbcArrivals::close()
{
    if (m_db)
        m_db->close();
    m_connectedWith.clear();
}

Database& OdbcArrivals::connection()
{
    // Asked for on every call, so a changed connection string reopens the database at the next
    // statement. Changed open options alone do not: they are applied at the next opening.
    const QString wanted = m_connectionString ? m_connectionString() : QString();
    if (!m_db)
        m_db = m_factory();
    if (!m_db->isOpen() || m_connectedWith != wanted) {
        // Another data source may tell its events apart another way.
        if (wanted != m_orderOf)
            m_order = ArrivalOrder::Unknown;
        // Cleared before opening, so that if open throws, no string is recorded as connected.
        m_connectedWith.clear();
        m_db->open(wanted, m_options);
        m_connectedWith = wanted;
    }
    return *m_db;
}

SqlDialect OdbcArrivals::dialect()
{
    return SqlDialect::forDbms(connection().dbmsName());
}

void OdbcArrivals::run(const SearchStatement& statement, ArrivalRows& rows)
{
    Database& db = connection();
    try {
        // The cursor lives inside the try block, so it is destroyed before the handler closes the
        // connection under it.
        const std::unique_ptr<DatabaseCursor> cursor =
            db.openCursor(statement.sql, statement.params);
        rows.reset(cursor->columns());
        while (cursor->fetchInto(rows.store())) {
        }
    } catch (const ComponentError&) {
        // The connection may be what failed; the next call connects anew.
        close();
        throw;
    }
}

void OdbcArrivals::findOrder()
{
    // Over an empty table the order stays Unknown, and each later call samples again until an
    // event is there.
    if (m_order != ArrivalOrder::Unknown)
        return;
    Database& db = connection();
    try {
        // The newest events by date, through the date index, and the two
        // ends of the key, through the key's index: a few reads however
        // large the table.
        const QueryResult newest = db.execute(
            QStringLiteral("select ID from evt order by evtDate desc limit ?"), {sampledIds});
        const QueryResult ends = db.execute(
            QStringLiteral("select min(ID) as \"Lowest\", max(ID) as \"Highest\" from evt"));
        QVariantList ids;
        for (const QVariantList& row : newest.rows)
            ids << row.value(0);
        // The ends of the key catch an older ID of another width that the newest ones do not show:
        // beside "1000" to "2500", an early "999" is the highest as text, and its length makes the
        // order Date. Over an empty table both are null and are skipped.
        for (const char* column : {"Lowest", "Highest"}) {
            const QVariant v = ends.value(0, QLatin1String(column));
            if (!v.isNull() && v.isValid())
                ids << v;
        }
        m_order = arrivalOrderOfIds(ids);
        // The newest ID by date serves as the pattern that readAfter compares each padded ID with.
        m_sampleId = ids.value(0);
        m_orderOf = m_connectedWith;
    } catch (const ComponentError&) {
        close();
        throw;
    }
}

void OdbcArrivals::start(const SearchStatement& scope, int count, ArrivalMark& mark,
                         ArrivalRows& rows)
{
    findOrder();
    mark = ArrivalMark();
    rows.reset({});
    if (m_order == ArrivalOrder::Unknown)
        return;
    ArrivalRows newest;
    // Reads at least one event even for a count of 0: the mark still needs the newest event, while
    // the r < count test below keeps that event out of rows.
    run(NewestArrivalsStatement(scope, m_order, std::max(1, count)), newest);
    rows.reset(newest.columns());
    // Oldest first, the newest count of them; the mark goes after every one.
    const qint32 n = newest.rowCount();
    for (qint32 r = n - 1; r >= 0; --r) {
        mark.take(m_order, newest.value(r, QStringLiteral("ID")),
                  newest.value(r, QStringLiteral("evtDate")).toDateTime());
        if (r < count) {
            QVariantList row;
            for (qsizetype c = 0; c < newest.columns().size(); ++c)
                row << newest.store().value(static_cast<std::size_t>(r), static_cast<int>(c));
            rows.store().appendRow(row);
        }
    }
    // With a count of 10 and 25 events at the newest time, the mark would know 10 IDs, and the
    // next read would hand over the other 15 as new. This query adds them to the mark.
    if (!byId(m_order) && mark.lastDate.isValid()) {
        // More events than were read may carry the newest time; each of
        // them is one read before.
        ArrivalRows atDate;
        SearchStatement s;
        s.sql = QStringLiteral("select arrivals.ID from (") + scope.sql +
                QStringLiteral(") arrivals where arrivals.evtDate >= ? and arrivals.evtDate < ?");
        s.params = scope.params;
        s.params << dialect().dateTimeValue(mark.lastDate)
                 << dialect().dateTimeValue(mark.lastDate.addMSecs(1));
        run(s, atDate);
        for (qint32 r = 0; r < atDate.rowCount(); ++r)
            mark.idsAtLastDate.insert(atDate.value(r, QStringLiteral("ID")).toString());
    }
}

bool OdbcArrivals::readAfter(const SearchStatement& scope, ArrivalMark& mark, ArrivalRows& rows)
{
    findOrder();
    rows.reset({});
    if (m_order == ArrivalOrder::Unknown)
        return false;
    // A started mark without an ID has only its date to go on from, so this call reads by date
    // although the table allows an ID order.
    const ArrivalOrder order =
        byId(m_order) && mark.started && !mark.lastId.isValid() ? ArrivalOrder::Date : m_order;
    ArrivalRows page;
    const int limit = byId(order) ? pageRows : m_datePage;
    run(byId(order) ? ArrivalsByIdStatement(scope, mark.started ? mark.lastId : QVariant(), limit)
                    : ArrivalsByDateStatement(scope, mark.started ? mark.lastDate : QDateTime(),
                                              limit, dialect()),
        page);
    rows.reset(page.columns());
    // The whole page is checked before any of its events is taken, so a rejected page hands over
    // no rows and leaves the mark's date alone. Returning true then makes the caller read again at
    // once, by date.
    if (order == ArrivalOrder::PaddedTextId) {
        for (qint32 r = 0; r < page.rowCount(); ++r) {
            if (arrivalOrderOfIds({m_sampleId, page.value(r, QStringLiteral("ID"))}) !=
                ArrivalOrder::PaddedTextId) {
                // An ID of another shape ("10" after "9"): IDs no longer sort
                // as they were written, so this page's order means nothing.
                // The reading goes on by date from the latest date handed
                // over, which every event written since is at or after.
                m_order = ArrivalOrder::Date;
                mark.lastId = QVariant();
                return true;
            }
        }
    }
    // Works on a copy and assigns it at the end, so an exception on the way leaves the caller's
    // mark where it was.
    ArrivalMark next = mark;
    qint32 taken = 0;
    for (qint32 r = 0; r < page.rowCount(); ++r) {
        if (!next.take(order, page.value(r, QStringLiteral("ID")),
                       page.value(r, QStringLiteral("evtDate")).toDateTime()))
            continue;
        ++taken;
        QVariantList row;
        for (qsizetype c = 0; c < page.columns().size(); ++c)
            row << page.store().value(static_cast<std::size_t>(r), static_cast<int>(c));
        rows.store().appendRow(row);
    }
    mark = next;
    // Counts the rows read, not the ones taken: a page by date may be full and still hand over
    // nothing, and more events may follow it.
    const bool full = page.rowCount() >= limit;
    // With 700 events at one time, the first page of 500 is taken, the second returns the same 500
    // and takes none, so the size doubles to 1000 and the third read reaches the other 200. The
    // size stops growing at 1048576 and falls back to pageRows once a page comes back short.
    if (!byId(order)) {
        // A full page of events read before: the events at one time fill
        // a page, so the next page must be larger to get past them.
        if (full && taken == 0)
            m_datePage = std::min(m_datePage * 2, 1 << 20);
        else if (!full)
            m_datePage = pageRows;
    }
    return full;
}

qint64 OdbcArrivals::countAfter(const SearchStatement& scope, const ArrivalMark& mark)
{
    findOrder();
    // Uses the reader's order as it stands, so after a switch to dates a mark that still holds an
    // ID is counted by its date.
    const SearchStatement s = CountArrivalsStatement(scope, m_order, mark, dialect());
    try {
        const QueryResult result = connection().execute(s.sql, s.params);
        return result.value(0, QStringLiteral("Events")).toLongLong();
    } catch (const ComponentError&) {
        close();
        throw;
    }
}

// Rows may come in any sequence because take keeps the greatest ID and the latest date. With no
// rows, or a limit of 0, the mark stays unstarted, and everything then counts as new.
ArrivalMark OdbcArrivals::markAfterRows(const GridRowSource& rows, qint32 limit)
{
    findOrder();
    ArrivalMark mark;
    const qint32 n = std::min(rows.rowCount(), limit);
    for (qint32 r = 0; r < n; ++r)
        mark.take(m_order, rows.value(r, QStringLiteral("ID")),
                  rows.value(r, QStringLiteral("evtDate")).toDateTime());
    return mark;
}
