/*
 * Sorts, groups and lays out rows known by 1-based data position, without moving the data itself.
 * Cell values are first turned into one comparable number per row and key column. The sort then
 * yields either a permutation of positions or, where position order already fits, a rule that
 * computes it. Group nodes are cut from that order, and display items from the nodes and their
 * expanded state, so each stage must run after the one before it. Rows that arrive later either
 * extend the order or wait as an unsorted tail until they are merged, and lookups translate
 * between display row, sorted index and position.
 */
#include "platform/event_grid_arrangement.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace eventgrid
{

namespace
{
// Negative infinity sorts below every finite number and, unlike NaN, equals itself, so missing
// values tie with one another and fall into one group.
constexpr double kMissing = -std::numeric_limits<double>::infinity();
// Stands between the identities in a group path, so that nested values "a", "bc" and "ab", "c"
// give different paths.
const QChar kPathSeparator(0x1f);

double dateTimeValue(const QDateTime& dt)
{
    return dt.isValid() ? static_cast<double>(dt.toMSecsSinceEpoch()) : kMissing;
}

// Tries the strictest format first and falls back step by step, and text that no format accepts
// counts as missing. The locale steps use the default locale, so the same text can parse
// differently under another one.
double parseDateTimeText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return kMissing;
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid())
        return dateTimeValue(dt);
    // The local list's "General Date" form: short date and long time, or the
    // short date alone at midnight.
    const QLocale locale;
    dt = locale.toDateTime(text, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                     locale.timeFormat(QLocale::LongFormat));
    if (!dt.isValid())
        dt = locale.toDateTime(text, QLocale::ShortFormat);
    if (dt.isValid())
        return dateTimeValue(dt);
    const QDate date = locale.toDate(text, QLocale::ShortFormat);
    // A bare date becomes the first moment of that day in local time, the same value a QDate cell
    // gets in numericSortValue.
    return date.isValid() ? dateTimeValue(date.startOfDay()) : kMissing;
}
} // namespace

double numericSortValue(const QVariant& value, GridColumnKind kind)
{
    if (!value.isValid() || value.isNull())
        return kMissing;
    // Date cells of the three known types become epoch milliseconds. Any other type falls through
    // to the plain number conversion, so a number in a date column is compared as it stands with
    // those milliseconds.
    if (kind == GridColumnKind::DateTime) {
        switch (value.typeId()) {
        case QMetaType::QDateTime:
            return dateTimeValue(value.toDateTime());
        case QMetaType::QDate:
            return dateTimeValue(value.toDate().startOfDay());
        case QMetaType::QString:
            return parseDateTimeText(value.toString());
        default:
            break;
        }
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    // NaN is turned into the missing value because it compares false with everything, which would
    // break the strict ordering that the sorts depend on.
    return ok && !std::isnan(d) ? d : kMissing;
}

// --- ColumnKeys ---------------------------------------------------------------

ColumnKeys::ColumnKeys(int column, Form form, GridColumnKind kind, QStringList rankedTexts)
    : m_column(column), m_form(form), m_kind(kind), m_rankedTexts(std::move(rankedTexts))
{
}

void ColumnKeys::reserveFor(qint32 n)
{
    const auto wanted = static_cast<std::size_t>(std::max<qint32>(0, n));
    // Reserves for a first load but not for small growth: with 1000 numbers held, a wish for 1010
    // is left to the vector, while with none held a wish for 50000 is met in one allocation.
    if (m_form == Form::Numeric && wanted > 2 * m_numbers.size() && wanted > m_numbers.capacity())
        m_numbers.reserve(wanted);
}

void ColumnKeys::appendNumbers(const std::int64_t* values, qint32 n)
{
    Q_ASSERT(m_form == Form::Numeric);
    // No exact reserve: a refresh adds a few rows at a time, and growth by
    // doubling keeps each one from copying the whole array.
    for (qint32 i = 0; i < n; ++i) {
        // The smallest 64-bit integer is the block reader's mark for a missing value. Other values
        // become doubles, which are exact up to 2^53 in magnitude; beyond that, neighbours may
        // compare equal.
        const std::int64_t v = values[i];
        m_numbers.push_back(v == std::numeric_limits<std::int64_t>::min() ? kMissing
                                                                          : static_cast<double>(v));
    }
}

qint32 ColumnKeys::size() const
{
    // Counts rows, not distinct texts: text forms hold one id per row in m_ids, and extendKeys
    // relies on this to find the next position to read.
    return static_cast<qint32>(m_form == Form::Numeric ? m_numbers.size() : m_ids.size());
}

// Adds the value of the next position, so calls must come in position order without gaps. For
// ranked texts, finishAppend has to run before key is read again, since a new text gets a
// provisional rank.
void ColumnKeys::append(const QVariant& value)
{
    if (m_form == Form::Numeric) {
        m_numbers.push_back(numericSortValue(value, m_kind));
        return;
    }
    // A null or invalid value gives an empty string here, so missing cells and empty texts share
    // one id and one group.
    const QString text = value.toString();
    auto it = m_idOf.constFind(text);
    quint32 id;
    if (it != m_idOf.constEnd()) {
        id = *it;
    } else {
        id = static_cast<quint32>(m_distinct.size());
        m_distinct.push_back(text);
        m_idOf.insert(text, id);
        // First seen: ids are handed out in position order, so the id is the rank.
        m_rank.push_back(id);
        // A new text leaves first-seen ranks valid, but in the ranked form it may belong anywhere
        // among the others. Once set, the flag stays set until finishAppend, as later new texts
        // assign the same value.
        m_ranksStale = m_form == Form::Ranked;
    }
    m_ids.push_back(id);
}

void ColumnKeys::finishAppend()
{
    if (!m_ranksStale)
        return;
    // Only the distinct texts are sorted; a new text renumbers the ranks but
    // keeps the order of the texts already there, so a permutation sorted by
    // the old ranks stays sorted.
    std::vector<quint32> order(m_distinct.size());
    std::iota(order.begin(), order.end(), 0u);
    // Ranked texts come first, by their place in the list.
    std::vector<qsizetype> place(m_distinct.size());
    // Texts outside the list share the place just past its end. With the list {High, Low}, High
    // gets 0, Low gets 1 and Mid gets 2, so Mid follows both and is ordered alphabetically among
    // other unlisted texts.
    for (std::size_t i = 0; i < m_distinct.size(); ++i) {
        const qsizetype at = m_rankedTexts.indexOf(m_distinct[i]);
        place[i] = at < 0 ? m_rankedTexts.size() : at;
    }
    std::sort(order.begin(), order.end(), [this, &place](quint32 a, quint32 b) {
        if (place[a] != place[b])
            return place[a] < place[b];
        const int c = QString::compare(m_distinct[a], m_distinct[b], Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        // The case-sensitive comparison splits texts such as "abc" and "ABC", so that each
        // distinct text has its own rank and equal ranks mean equal texts.
        return QString::compare(m_distinct[a], m_distinct[b], Qt::CaseSensitive) < 0;
    });
    // Inverts the sorted list of ids into a rank per id: for the texts {b, a} the order is {1, 0},
    // so b gets rank 1 and a gets rank 0. The ids stored per row stay as they are.
    for (std::size_t i = 0; i < order.size(); ++i)
        m_rank[order[i]] = static_cast<quint32>(i);
    m_ranksStale = false;
}

// Takes a 1-based position that has already been appended. Ranks, being 32-bit, fit a double
// exactly, so texts and numbers can be compared by the same code.
double ColumnKeys::key(qint32 position) const
{
    const auto i = static_cast<std::size_t>(position - 1);
    if (m_form == Form::Numeric)
        return m_numbers[i];
    return static_cast<double>(m_rank[m_ids[i]]);
}

// Names a value in a form that does not depend on ranks or ids, which can change as rows arrive.
// Group paths are built from it, so expanded state can be matched again after a rebuild.
QString ColumnKeys::identity(qint32 position) const
{
    const auto i = static_cast<std::size_t>(position - 1);
    // Seventeen significant digits are enough to tell any two different doubles apart, so two
    // groups with different numbers cannot get the same identity.
    if (m_form == Form::Numeric)
        return QString::number(m_numbers[i], 'g', 17);
    return m_distinct[m_ids[i]];
}

// --- GridArrangement ----------------------------------------------------------

void GridArrangement::setColumns(std::vector<ColumnTraits> columns)
{
    m_columns = std::move(columns);
    // The keys were built from the old traits. The effective keys and group levels still point at
    // the dropped objects, so rebuild or rearrange must run before anything compares rows.
    m_keys.clear();
}

void GridArrangement::rebuild(qint32 count)
{
    // Dropping the keys makes every key cell be read again, which is what lets changed values or a
    // smaller count take effect. Calling rearrange alone keeps the values already read.
    m_keys.clear();
    m_count = std::max<qint32>(0, count);
    rearrange();
}

void GridArrangement::rearrange()
{
    // The order is fixed: sorting takes pointers to the keys made here, grouping walks the sorted
    // order, and the items are laid out from the group nodes.
    ensureKeys();
    sortAll();
    buildGroups();
    buildItems();
}

// Tells whether the rows up to count would simply follow the order as held, and is meant to be
// asked before append. Grouped rows and an existing tail rule that out, because a new row could
// belong in the middle.
bool GridArrangement::appendsInOrder(qint32 count)
{
    if (count <= m_count || grouping() || hasTail())
        return false;
    // The keys are read for the check now, and kept for the append.
    const qint32 old = m_count;
    // extendKeys reads up to m_count, so the count is raised for the call and then put back. The
    // keys read in advance stay, and append finds them there.
    m_count = count;
    extendKeys();
    m_count = old;
    if (m_computed && !m_orderKeys)
        return true; // the order is the position order, which new rows keep
    // Starts from the last row of the held order: the last position where that order is the
    // position order, otherwise the last sorted entry of m_perm. Zero means there is no row yet,
    // and the first new one fits without a check.
    qint32 previous =
        m_computed ? old
                   : (m_sortedCount > 0 ? m_perm[static_cast<std::size_t>(m_sortedCount - 1)] : 0);
    for (qint32 p = old + 1; p <= count; ++p) {
        // Each new row must follow the one before it, not just the old last row, since they are
        // appended in position order.
        if (previous > 0 && !storedLess(previous, p))
            return false;
        previous = p;
    }
    return true;
}

// The flag must be true only when the new rows really continue the held order, as appendsInOrder
// reports; binary searches over m_perm depend on it.
void GridArrangement::append(qint32 count, bool inOrder)
{
    if (count <= m_count)
        return;
    const qint32 old = m_count;
    m_count = count;
    extendKeys();
    if (!m_computed) {
        // In order they go on at the end of the order as held; otherwise
        // they are the tail, which follows it in the same array.
        for (qint32 p = old + 1; p <= count; ++p)
            m_perm.push_back(p);
    }
    // Without this step the sorted part keeps its size and the new rows form the tail. With 10
    // sorted rows and append(12, false), positions 11 and 12 sit at sorted indexes 10 and 11.
    if (inOrder)
        m_sortedCount = count;
    buildItems();
}

void GridArrangement::mergeTail()
{
    if (!hasTail())
        return;
    // The order was the position order because the keys happened to rise with it. The tail is
    // checked row by row against its predecessor; if it also rises, the order stays computed and
    // only the sorted count moves.
    if (m_computed && m_orderKeys) {
        bool inOrder = true;
        for (qint32 p = m_sortedCount + 1; p <= m_count && inOrder; ++p)
            inOrder = p == 1 || storedLess(p - 1, p);
        if (!inOrder) {
            // The first row out of order: the position order becomes a
            // permutation, held in the same direction.
            m_perm.resize(static_cast<std::size_t>(m_count));
            std::iota(m_perm.begin(), m_perm.end(), 1);
            m_computed = false;
            m_orderKeys = nullptr;
        }
    }
    if (!m_computed) {
        // The tail sorted on its own, then each of its rows, from the last,
        // put in place by a binary search, moving the rows after it once.
        const auto less = [this](qint32 a, qint32 b) { return storedLess(a, b); };
        qint32* held = m_perm.data();
        std::vector<qint32> tail(m_perm.begin() + m_sortedCount, m_perm.end());
        std::sort(tail.begin(), tail.end(), less);
        qint32 write = m_count;
        qint32 read = m_sortedCount;
        for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
            // Working from the largest tail row down, each search covers only the held rows not
            // yet moved. With keys 10, 20, 30 at positions 1 to 3 and a tail of 15 and 40 at 4 and
            // 5, row 5 goes last, rows 2 and 3 shift by one, and row 4 lands at index 1: 1, 4, 2,
            // 3, 5.
            const qint32 at =
                static_cast<qint32>(std::upper_bound(held, held + read, *it, less) - held);
            const qint32 moved = read - at;
            // Source and target can overlap when a long block shifts by a few places, hence
            // memmove and not memcpy.
            if (moved > 0 && write - moved != at)
                std::memmove(held + write - moved, held + at,
                             static_cast<std::size_t>(moved) * sizeof(qint32));
            write -= moved;
            read = at;
            held[--write] = *it;
        }
    }
    m_sortedCount = m_count;
    buildGroups();
    buildItems();
}

// Brings m_keys in line with the current grouping and sorting, keeping key arrays that still fit
// so that their cells are not read again.
void GridArrangement::ensureKeys()
{
    struct Need {
        int column;
        ColumnKeys::Form form;
    };
    std::vector<Need> needs;
    auto traits = [this](int column) {
        return column >= 0 && column < static_cast<int>(m_columns.size())
                   ? m_columns[static_cast<std::size_t>(column)]
                   : ColumnTraits{};
    };
    auto formOf = [](const ColumnTraits& t) {
        return t.kind == GridColumnKind::Text ? ColumnKeys::Form::Ranked
                                              : ColumnKeys::Form::Numeric;
    };
    for (const GridSortKey& g : m_groupKeys) {
        const ColumnTraits t = traits(g.column);
        // Grouping needs values even when the column follows position order, because groups are
        // found by comparing neighbours. First-seen ranks serve that without a text sort.
        needs.push_back({g.column, t.positionOrder ? ColumnKeys::Form::FirstSeen : formOf(t)});
    }
    for (const GridSortKey& s : m_sortKeys) {
        const ColumnTraits t = traits(s.column);
        // A sort column that follows position order is compared by position, so it needs no stored
        // values; in the feed's order no sort column does.
        if (!t.positionOrder && !m_feedOrdered)
            needs.push_back({s.column, formOf(t)});
    }
    if (!m_feedOrdered && m_tieColumn >= 0 && m_tieColumn < static_cast<int>(m_columns.size())) {
        const ColumnTraits t = traits(m_tieColumn);
        if (!t.positionOrder)
            needs.push_back({m_tieColumn, formOf(t)});
    }
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        // The form must match as well as the column: a column held as first-seen for grouping
        // cannot serve a ranked sort and is dropped here to be built anew.
        const bool used = std::any_of(needs.begin(), needs.end(), [&](const Need& n) {
            return n.column == it->first && n.form == it->second->form();
        });
        it = used ? std::next(it) : m_keys.erase(it);
    }
    for (const Need& n : needs) {
        // One key object serves each column, so a column used for both grouping and sorting is
        // read once.
        if (!m_keys.count(n.column))
            m_keys.emplace(n.column,
                           std::make_unique<ColumnKeys>(n.column, n.form, traits(n.column).kind,
                                                        traits(n.column).rankedTexts));
    }
    extendKeys();
}

void GridArrangement::extendKeys()
{
    // Number columns the block reader serves come in runs of rows, one call
    // a run; a column it refuses is read row by row below.
    if (m_blockReader) {
        constexpr qint32 kRun = 65536;
        std::vector<std::int64_t> run;
        for (auto& entry : m_keys) {
            ColumnKeys& keys = *entry.second;
            if (keys.form() != ColumnKeys::Form::Numeric)
                continue;
            keys.reserveFor(m_count);
            while (keys.size() < m_count) {
                const qint32 first = keys.size() + 1;
                // For 150000 rows the runs are 65536, 65536 and 18928, which bounds the buffer
                // while keeping the number of calls low.
                const qint32 n = std::min(kRun, m_count - keys.size());
                run.resize(static_cast<std::size_t>(n));
                // A refusal ends the runs for this column alone. Rows already taken are kept, and
                // the loop below goes on from keys.size() + 1.
                if (!m_blockReader(keys.column(), first, n, run.data()))
                    break;
                keys.appendNumbers(run.data(), n);
            }
        }
    }
    qint32 from = m_count + 1;
    for (const auto& entry : m_keys) {
        // A shrink (rebuild) clears the keys first, so sizes never exceed the count.
        from = std::min(from, entry.second->size() + 1);
    }
    // Positions outer, columns inner: a reader that reads whole rows reads
    // each row once however many key columns there are.
    for (qint32 p = from; p <= m_count; ++p) {
        for (auto& entry : m_keys) {
            ColumnKeys& keys = *entry.second;
            // Columns may have reached different lengths, so each takes a value only at the
            // position it is missing; appending at any other would shift its later rows.
            if (keys.size() < p)
                keys.append(m_reader ? m_reader(p, keys.column()) : QVariant());
        }
    }
    // Ranks are settled once after all rows are in, not per row, and before any key is compared.
    for (auto& entry : m_keys)
        entry.second->finishAppend();
}

void GridArrangement::buildEffectiveKeys()
{
    m_effective.clear();
    m_groupLevels.clear();
    auto positionOrder = [this](int column) {
        if (m_feedOrdered)
            return true;
        return column >= 0 && column < static_cast<int>(m_columns.size()) &&
               m_columns[static_cast<std::size_t>(column)].positionOrder;
    };
    std::vector<int> seen;
    auto add = [&](const GridSortKey& k) {
        // A repeated column is skipped because rows that tie on its first use tie again on the
        // second. The first use also sets the direction, so a group key wins over a sort key.
        if (std::find(seen.begin(), seen.end(), k.column) != seen.end())
            return;
        seen.push_back(k.column);
        const ColumnKeys* keys = nullptr;
        // A null key pointer marks position order. For the other columns, at() expects ensureKeys
        // to have made the entry already.
        if (!positionOrder(k.column))
            keys = m_keys.at(k.column).get();
        // In the feed's order every key is the position order, ascending.
        m_effective.push_back({keys, !m_feedOrdered && k.order == Qt::DescendingOrder});
    };
    for (const GridSortKey& g : m_groupKeys) {
        // Kept even where the effective key is null or the column repeats, so that level l always
        // matches m_groupKeys[l].
        m_groupLevels.push_back(m_keys.at(g.column).get());
        add(g);
    }
    for (const GridSortKey& s : m_sortKeys)
        add(s);
    if (!m_feedOrdered && m_tieColumn >= 0 && m_tieColumn < static_cast<int>(m_columns.size()))
        add({m_tieColumn, m_tieDescending ? Qt::DescendingOrder : Qt::AscendingOrder});
    // If every key is the position order, no permutation is needed. Positions are unique, so the
    // first key decides alone and gives the direction; with no keys at all, the tie direction
    // does.
    m_computed = std::all_of(m_effective.begin(), m_effective.end(),
                             [](const EffectiveKey& k) { return k.keys == nullptr; });
    m_computedDescending = m_feedOrdered         ? false
                           : m_effective.empty() ? m_tieDescending
                                                 : m_effective.front().descending;
}

void GridArrangement::sortAll()
{
    buildEffectiveKeys();
    m_sortedCount = m_count;
    m_orderKeys = nullptr;
    m_permReversed = false;
    if (m_computed) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<qint32>().swap(m_perm);
        return;
    }
    // A descending order is held back to front, so that rows with higher leading keys, such as
    // newer dates, go on at the end of the array instead of at its front. positionAtSorted and
    // sortedIndexOf turn the index round.
    m_permReversed = !grouping() && m_effective.front().descending;
    const EffectiveKey& last = m_effective.back();
    const bool numberLast = last.keys && last.keys->form() == ColumnKeys::Form::Numeric;
    std::vector<qint32> order;
    if (m_effective.size() == 1 && numberLast && !grouping()) {
        // A sort on the date alone, the list's usual order: the order as
        // held comes straight from the one pass over the keys.
        if (numberOrder(*last.keys, last.descending, order)) {
            m_computed = true;
            m_computedDescending = last.descending;
            m_orderKeys = last.keys;
            std::vector<qint32>().swap(m_perm);
            return;
        }
        m_perm = std::move(order);
        return;
    }
    // Otherwise: the order of the last key (with the position's tie), then a
    // stable sort by the keys before it, so rows equal on those keep it.
    std::size_t keyCount = m_effective.size();
    if (numberLast) {
        // A true result comes with an empty vector, so the position order it stands for has to be
        // written out before the stable sort can use it.
        if (numberOrder(*last.keys, last.descending, order)) {
            order.resize(static_cast<std::size_t>(m_count));
            std::iota(order.begin(), order.end(), 1);
        }
        // numberOrder gives rising keys with ties laid out for this reversal, so turning the whole
        // array puts both the keys and the ties in their display order.
        if (last.descending)
            std::reverse(order.begin(), order.end());
        // The starting order already carries the last key, so the stable sort leaves it out.
        --keyCount;
    } else {
        order.resize(static_cast<std::size_t>(m_count));
        std::iota(order.begin(), order.end(), 1);
        if (m_tieDescending)
            std::reverse(order.begin(), order.end());
    }
    stableSortByKeys(order, keyCount);
    // Up to here the array was in display order; this turns it into the order as held.
    if (m_permReversed)
        std::reverse(order.begin(), order.end());
    m_perm = std::move(order);
}

// Gives the rows by rising key, whatever the direction, with ties arranged so that a descending
// sort can read the result backwards. Returns true with out empty when that is simply positions 1
// to n; otherwise out holds the order.
bool GridArrangement::numberOrder(const ColumnKeys& keys, bool descending,
                                  std::vector<qint32>& out) const
{
    const qint32 n = m_count;
    // Ties must rise in the held order when both directions agree: with both descending, ties held
    // as 4, 5 read backwards as 5, 4.
    const bool tiesRise = descending == m_tieDescending;
    // The loops below run over every row: the values straight from the array.
    const double* numbers = keys.numbers();
    const auto key = [numbers](qint32 p) { return numbers[p - 1]; };
    bool sorted = true;
    bool equal = false;
    for (qint32 p = 2; p <= n && sorted; ++p) {
        const double a = key(p - 1);
        const double b = key(p);
        if (b < a)
            sorted = false;
        else if (b == a)
            equal = true;
    }
    out.clear();
    // Rising keys are not enough if equal ones exist and ties must fall, since the equal rows then
    // have to be swapped round.
    if (sorted && (tiesRise || !equal))
        return true;
    out.resize(static_cast<std::size_t>(n));
    if (sorted) {
        std::iota(out.begin(), out.end(), 1);
    } else {
        // Records come mostly in date order, a few late. The rows that keep
        // the order so far make one sorted run; the others are sorted apart
        // and merged in from the back.
        const auto rising = [key](qint32 a, qint32 b) {
            const double ka = key(a);
            const double kb = key(b);
            return ka < kb || (ka == kb && a < b);
        };
        std::vector<qint32> late;
        qint32 run = 0;
        double high = kMissing;
        for (qint32 p = 1; p <= n; ++p) {
            const double k = key(p);
            // A row equal to the highest key so far stays in the run, as its position is higher
            // too. One very high value early on sends many later rows to the late list, which
            // costs time but does not change the result.
            if (k >= high) {
                out[static_cast<std::size_t>(run++)] = p;
                high = k;
            } else {
                late.push_back(p);
            }
        }
        std::sort(late.begin(), late.end(), rising);
        qint32 i = run - 1;
        qint32 w = n - 1;
        // Fills out from the back, so run rows are moved before they are overwritten. With keys
        // 10, 30, 20, 40 the run is 1, 2, 4 and row 3 is late: 4 and 2 move up, 3 goes in at index
        // 1, giving 1, 3, 2, 4.
        for (auto j = late.rbegin(); j != late.rend(); ++j) {
            while (i >= 0 && rising(*j, out[static_cast<std::size_t>(i)]))
                out[static_cast<std::size_t>(w--)] = out[static_cast<std::size_t>(i--)];
            out[static_cast<std::size_t>(w--)] = *j;
        }
    }
    if (!tiesRise) {
        // Reverses each block of equal keys in place: if rows 2 and 3 tie, 1, 2, 3 becomes 1, 3,
        // 2.
        for (qint32 b = 0; b < n;) {
            qint32 e = b + 1;
            const double k = key(out[static_cast<std::size_t>(b)]);
            while (e < n && key(out[static_cast<std::size_t>(e)]) == k)
                ++e;
            std::reverse(out.begin() + b, out.begin() + e);
            b = e;
        }
    }
    return false;
}

// Sorts by the first keyCount effective keys and leaves rows that tie in their incoming order,
// which is how the last key and the position tie prepared by sortAll survive.
void GridArrangement::stableSortByKeys(std::vector<qint32>& order, std::size_t keyCount) const
{
    if (keyCount == 0)
        return;
    const EffectiveKey& first = m_effective.front();
    if (keyCount == 1 && first.keys && first.keys->form() != ColumnKeys::Form::Numeric) {
        // One text key, the common case of a click on a header: a counting
        // sort by the text's rank, linear and stable.
        const ColumnKeys& keys = *first.keys;
        const qint32 ranks = keys.distinctCount();
        std::vector<qint32> start(static_cast<std::size_t>(ranks) + 1, 0);
        const auto rankOf = [&](qint32 p) {
            const auto r = static_cast<qint32>(keys.key(p));
            // Flipping the rank, and not the output, keeps ties in their incoming order for a
            // descending sort as well: of 3 ranks, 0 becomes 2.
            return first.descending ? ranks - 1 - r : r;
        };
        // Counts go one slot up so that the running sum turns them into the first index of each
        // rank. Rows 1, 2, 3 with ranks 1, 0, 1 give {0, 1, 2}, then {0, 1, 3}, and the result is
        // 2, 1, 3.
        for (qint32 p : order)
            ++start[static_cast<std::size_t>(rankOf(p)) + 1];
        for (std::size_t r = 1; r < start.size(); ++r)
            start[r] += start[r - 1];
        std::vector<qint32> sorted(order.size());
        for (qint32 p : order)
            sorted[static_cast<std::size_t>(start[static_cast<std::size_t>(rankOf(p))]++)] = p;
        order.swap(sorted);
        return;
    }
    std::stable_sort(order.begin(), order.end(), [this, keyCount](qint32 a, qint32 b) {
        for (std::size_t i = 0; i < keyCount; ++i) {
            const EffectiveKey& k = m_effective[i];
            if (!k.keys) {
                if (a != b)
                    return k.descending ? a > b : a < b;
                continue;
            }
            const double ka = k.keys->key(a);
            const double kb = k.keys->key(b);
            if (ka != kb)
                return k.descending ? ka > kb : ka < kb;
        }
        return false;
    });
}

bool GridArrangement::tieLess(qint32 a, qint32 b) const
{
    return m_tieDescending ? a > b : a < b;
}

// Compares two rows in display order. The final tie by position makes the order total, so two
// different rows never compare as equal.
bool GridArrangement::less(qint32 a, qint32 b) const
{
    for (const EffectiveKey& k : m_effective) {
        if (!k.keys) {
            if (a != b)
                return k.descending ? a > b : a < b;
            continue;
        }
        const double ka = k.keys->key(a);
        const double kb = k.keys->key(b);
        if (ka != kb)
            return k.descending ? ka > kb : ka < kb;
    }
    return tieLess(a, b);
}

// Maps a 0-based index to a 1-based position and expects an index below m_count. With 10 sorted
// rows in descending position order, index 0 gives 10 and index 9 gives 1, while tail index 10
// gives 11: the tail is not reversed.
qint32 GridArrangement::positionAtSorted(qint32 k) const
{
    if (!m_computed) {
        if (m_permReversed && k < m_sortedCount)
            return m_perm[static_cast<std::size_t>(m_sortedCount - 1 - k)];
        return m_perm[static_cast<std::size_t>(k)];
    }
    if (k < m_sortedCount)
        return m_computedDescending ? m_sortedCount - k : k + 1;
    return k + 1;
}

// The inverse of positionAtSorted. It searches m_perm by comparing keys instead of storing a
// second array, so the keys must be those the rows were sorted by.
qint32 GridArrangement::sortedIndexOf(qint32 position) const
{
    if (position < 1 || position > m_count)
        return -1;
    // Tail positions follow the sorted part in data position order.
    if (position > m_sortedCount)
        return position - 1;
    if (m_computed)
        return m_computedDescending ? m_sortedCount - position : position - 1;
    const auto end = m_perm.begin() + m_sortedCount;
    const auto it = std::lower_bound(m_perm.begin(), end, position,
                                     [this](qint32 a, qint32 b) { return storedLess(a, b); });
    // The search finds the first row not less than this one, so anything but the position itself
    // means it is not in the sorted part.
    if (it == end || *it != position)
        return -1;
    const auto held = static_cast<qint32>(it - m_perm.begin());
    return m_permReversed ? m_sortedCount - 1 - held : held;
}

// Cuts the sorted rows into nested groups in one pass. Parents come before their children in
// m_nodes, and tail rows belong to no group until they are merged.
void GridArrangement::buildGroups()
{
    m_nodes.clear();
    m_leaves.clear();
    const std::size_t levels = m_groupLevels.size();
    if (levels == 0)
        return;
    std::vector<qint32> open(levels, -1);
    std::vector<double> previous(levels, 0.0);
    auto close = [&](std::size_t fromLevel, qint32 end) {
        // Closes from the deepest level up. As nothing new has been added yet, the current node
        // count is the index just past each closed subtree, which buildItems uses to skip it.
        for (std::size_t l = levels; l-- > fromLevel;) {
            if (open[l] < 0)
                continue;
            GroupNode& n = m_nodes[static_cast<std::size_t>(open[l])];
            n.end = end;
            n.subtreeEnd = static_cast<qint32>(m_nodes.size());
            open[l] = -1;
        }
    };
    for (qint32 k = 0; k < m_sortedCount; ++k) {
        const qint32 p = positionAtSorted(k);
        std::size_t first = levels;
        if (k == 0) {
            first = 0;
        } else {
            // Finds the outermost level whose value changed. Every level below it starts a new
            // group too, even if its own value is the same: after (A, y), a row (B, y) opens both
            // B and a new y.
            for (std::size_t l = 0; l < levels; ++l) {
                if (m_groupLevels[l]->key(p) != previous[l]) {
                    first = l;
                    break;
                }
            }
        }
        for (std::size_t l = 0; l < levels; ++l)
            previous[l] = m_groupLevels[l]->key(p);
        if (first == levels)
            continue;
        close(first, k);
        for (std::size_t l = first; l < levels; ++l) {
            GroupNode n;
            n.level = static_cast<int>(l);
            n.column = m_groupKeys[l].column;
            n.begin = k;
            // The parent is the group open one level up, either just opened in this loop or still
            // open from an earlier row.
            n.parent = l > 0 ? open[l - 1] : -1;
            const QString identity = m_groupLevels[l]->identity(p);
            n.path = n.parent >= 0 ? m_nodes[static_cast<std::size_t>(n.parent)].path +
                                         kPathSeparator + identity
                                   : identity;
            open[l] = static_cast<qint32>(m_nodes.size());
            if (l + 1 == levels)
                m_leaves.push_back(open[l]);
            m_nodes.push_back(std::move(n));
        }
    }
    close(0, m_sortedCount);
}

void GridArrangement::buildItems()
{
    m_items.clear();
    // Clears the old item links first, so nodes hidden inside a collapsed group are left at -1 and
    // lookups can tell that they are not shown.
    for (GroupNode& n : m_nodes) {
        n.item = -1;
        n.dataItem = -1;
    }
    qint32 start = 0;
    if (!grouping()) {
        // One item covers sorted rows and tail alike, because positionAtSorted handles both.
        if (m_count > 0)
            m_items.push_back({0, m_count, -1, 0, 0});
        m_displayCount = m_count;
        return;
    }
    const int levels = static_cast<int>(m_groupKeys.size());
    std::size_t i = 0;
    while (i < m_nodes.size()) {
        GroupNode& n = m_nodes[i];
        n.item = static_cast<qint32>(m_items.size());
        m_items.push_back({start, 1, static_cast<qint32>(i), -1, n.level});
        ++start;
        if (!isExpanded(static_cast<qint32>(i))) {
            // Jumps over all nested groups, so neither they nor their rows take up display rows.
            i = static_cast<std::size_t>(n.subtreeEnd);
            continue;
        }
        if (n.level + 1 == levels) {
            n.dataItem = static_cast<qint32>(m_items.size());
            const qint32 length = n.end - n.begin;
            // Just the innermost groups carry data rows, and a whole group takes one item, so the
            // list grows with the groups shown and not with the rows.
            m_items.push_back({start, length, -1, n.begin, levels});
            start += length;
        }
        ++i;
    }
    // The tail comes after all groups as the last item; displayRowOfPosition finds it there
    // through back().
    if (hasTail()) {
        const qint32 length = m_count - m_sortedCount;
        m_items.push_back({start, length, -1, m_sortedCount, 0});
        start += length;
    }
    m_displayCount = start;
}

GridArrangement::RowRef GridArrangement::at(qint32 displayRow) const
{
    RowRef ref;
    if (displayRow < 0 || displayRow >= m_displayCount)
        return ref;
    // Finds the first item starting after the row; the one before it holds the row. Items start at
    // 0 and leave no gaps, so for a row in range there is always one before.
    auto it = std::upper_bound(m_items.begin(), m_items.end(), displayRow,
                               [](qint32 row, const Item& item) { return row < item.start; });
    const Item& item = *std::prev(it);
    ref.valid = true;
    ref.level = item.level;
    if (item.node >= 0) {
        ref.group = true;
        ref.node = item.node;
    } else {
        // For an item starting at display row 5 with sorted index 3, display row 7 is sorted index
        // 5.
        ref.position = positionAtSorted(item.sortedBegin + displayRow - item.start);
    }
    return ref;
}

qint32 GridArrangement::leafOfSorted(qint32 k) const
{
    auto it =
        std::upper_bound(m_leaves.begin(), m_leaves.end(), k, [this](qint32 value, qint32 node) {
            return value < m_nodes[static_cast<std::size_t>(node)].begin;
        });
    if (it == m_leaves.begin())
        return -1;
    const qint32 leaf = *std::prev(it);
    // Leaves are stored by rising begin, so the last one starting at or before k is the candidate;
    // the end check rejects indexes past its rows, such as those in the tail.
    return k < m_nodes[static_cast<std::size_t>(leaf)].end ? leaf : -1;
}

qint32 GridArrangement::displayRowOfPosition(qint32 position) const
{
    const qint32 k = sortedIndexOf(position);
    if (k < 0)
        return -1;
    if (!grouping())
        return k;
    if (k >= m_sortedCount)
        return m_items.back().start + (k - m_sortedCount);
    const qint32 leaf = leafOfSorted(k);
    if (leaf < 0)
        return -1;
    const GroupNode& n = m_nodes[static_cast<std::size_t>(leaf)];
    // The row exists but sits in a collapsed group, either its own or one above, so it has no
    // display row.
    if (n.dataItem < 0)
        return -1;
    return m_items[static_cast<std::size_t>(n.dataItem)].start + (k - n.begin);
}

qint32 GridArrangement::displayRowOfNode(qint32 node) const
{
    if (node < 0 || node >= static_cast<qint32>(m_nodes.size()))
        return -1;
    const qint32 item = m_nodes[static_cast<std::size_t>(node)].item;
    return item < 0 ? -1 : m_items[static_cast<std::size_t>(item)].start;
}

bool GridArrangement::isExpanded(qint32 node) const
{
    // m_toggled holds the paths that differ from the default. If the default is expanded, a listed
    // path is collapsed, and the other way round. The node index must be valid.
    return m_defaultExpanded != m_toggled.contains(m_nodes[static_cast<std::size_t>(node)].path);
}

void GridArrangement::setExpanded(qint32 node, bool expanded)
{
    if (node < 0 || node >= static_cast<qint32>(m_nodes.size()) || isExpanded(node) == expanded)
        return;
    const QString& path = m_nodes[static_cast<std::size_t>(node)].path;
    // The state is known to differ from the wanted one, so flipping membership is enough. Paths
    // are stored, not node indexes, because indexes change when groups are rebuilt.
    if (m_toggled.contains(path))
        m_toggled.remove(path);
    else
        m_toggled.insert(path);
    buildItems();
}

qint32 GridArrangement::expansionDelta(qint32 node, bool expanded)
{
    if (node < 0 || node >= static_cast<qint32>(m_nodes.size()) || isExpanded(node) == expanded)
        return 0;
    const qint32 before = m_displayCount;
    // Measures by making the change and undoing it, so the items are built twice and end as they
    // were. The result is positive for expanding, negative for collapsing and 0 for a node hidden
    // in a collapsed parent.
    setExpanded(node, expanded);
    const qint32 delta = m_displayCount - before;
    setExpanded(node, !expanded);
    return delta;
}

void GridArrangement::setAllExpanded(bool expanded)
{
    m_defaultExpanded = expanded;
    // The exceptions were relative to the old default and would now mean the opposite, including
    // for paths that have no group at present.
    m_toggled.clear();
    buildItems();
}

// Lets a caller find a group again after a rebuild has renumbered the nodes. It scans all nodes
// and returns -1 if the path no longer exists.
qint32 GridArrangement::nodeOfPath(const QString& path) const
{
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].path == path)
            return static_cast<qint32>(i);
    }
    return -1;
}

// Opens the collapsed groups around a row so that it gets a display row. Returns false if nothing
// had to change, which includes tail rows, unknown positions and ungrouped data.
bool GridArrangement::expandTo(qint32 position)
{
    const qint32 k = sortedIndexOf(position);
    if (k < 0 || k >= m_sortedCount || !grouping())
        return false;
    bool changed = false;
    for (qint32 n = leafOfSorted(k); n >= 0; n = m_nodes[static_cast<std::size_t>(n)].parent) {
        if (!isExpanded(n)) {
            // Flips the path here instead of calling setExpanded, so that the items are built once
            // after the walk up to the root and not once per level.
            const QString& path = m_nodes[static_cast<std::size_t>(n)].path;
            if (m_toggled.contains(path))
                m_toggled.remove(path);
            else
                m_toggled.insert(path);
            changed = true;
        }
    }
    if (changed)
        buildItems();
    return changed;
}

} // namespace eventgrid
