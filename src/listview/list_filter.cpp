#include "listview/list_filter.h"

#include "platform/component_error.h"
#include "platform/database.h"
#include "platform/grid.h"
#include "search/filter_bar.h"
#include "store/column_catalogue.h"
#include "store/odbc/odbc_row_source.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QTime>

#include <algorithm>
#include <memory>

namespace
{

// The database list counts its rows by itself while a count of the whole
// table stays this small: a count of that many rows takes well under 50 ms
// on either database (bench/filter_odbc.sh); larger lists count when the
// user clicks "count".
constexpr qint64 kAutoCountRows = 50000;

// The database list looks for the event selected before a filter change
// among this many rows of the new result, fetching up to them: further down
// it is far out of sight, and the search must not read a large result.
constexpr qint32 kKeepSelectionRows = 2000;

// Scrolls the current row into the middle of the view unless it is on
// screen already, whole.
void revealCurrentRow(EventGrid& g)
{
    const DisplayRow row = g.currentRow();
    QTableView* view = g.view();
    if (row <= 0 || !view->model())
        return;
    const QModelIndex index = view->model()->index(row - 1, 0);
    const QRect at = view->visualRect(index);
    if (at.top() >= 0 && at.bottom() <= view->viewport()->height())
        return;
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Uses the default locale, so 50000 reads 50,000 in an English one.
QString number(qint64 n)
{
    return QLocale().toString(n);
}

// Shortens menu labels only; the condition keeps the full text. A text of 41 characters becomes 39
// plus the ellipsis, while one of 40 stays whole.
QString elided(const QString& text)
{
    return text.size() > 40 ? text.left(39) + QChar(0x2026) : text;
}

} // namespace

ListFilter::ListFilter(QWidget* host, EventGrid& grid, EventGrid& grid2, OdbcRowSource& rows2,
                       LocalLogStore& store, LocalListFilter::LibraryFactory factory,
                       const CodeWords& words, Hooks hooks)
    : QObject(host), m_grid(grid), m_grid2(grid2), m_rows2(rows2), m_store(store), m_words(words),
      m_hooks(std::move(hooks)), m_bar(new FilterBar(host)), m_local(std::move(factory), words)
{
    m_bar->hide();
    // The severity counts wait for the bar to be seen (startLocal).
    m_bar->installEventFilter(this);
    connect(m_bar, &FilterBar::filterChanged, this, [this](const EventFilter& f) { apply(f); });
    connect(&m_local, &LocalListFilter::rowsReplaced, this, &ListFilter::rebuildLocalGrid);
    connect(&m_local, &LocalListFilter::rowsAppended, this, &ListFilter::appendLocalRows);
    connect(&m_local, &LocalListFilter::progressChanged, this, [this] {
        m_bar->setProgress(m_local.isScanning(), m_local.scannedRows(), m_local.scanRows());
        if (m_hooks.localShown())
            m_bar->setBandCounts(m_local.bandCounts());
        updateLocalNote();
    });
    connect(&m_grid, &EventGrid::currentRowChanged, this,
            [this] { m_wantedCurrent = StorePosition(); });
    connect(&m_grid2, &EventGrid::navigatorLinkActivated, this, [this] { countDatabaseRows(); });
    // The database list keeps its own count of rows loaded.
    connect(m_grid2.model(), &QAbstractItemModel::rowsInserted, this,
            &ListFilter::updateDatabaseNote);
    connect(m_grid2.model(), &QAbstractItemModel::modelReset, this,
            &ListFilter::updateDatabaseNote);

    // Ctrl+F is the console's (ListKeyActions), anywhere in its window.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), host);
    clear->setContext(Qt::WidgetWithChildrenShortcut);
    connect(clear, &QShortcut::activated, m_bar, &FilterBar::clearAll);

    // The database list's statement, narrowed by the filter at every run.
    m_rows2.setRefinement([this](const SearchStatement& s, const SqlDialect& dialect) {
        m_databaseBase = s;
        m_databaseDialect = dialect;
        return FilteredStatement(s, m_databaseFilter, shownDatabaseKeys(), m_words, dialect);
    });
    retranslate();
}

ListFilter::~ListFilter()
{
    // The refinement captures this, and the row source belongs to someone else; a query run after
    // this object is gone would call into it.
    m_rows2.setRefinement({});
}

void ListFilter::retranslate()
{
    m_bar->setTexts(m_hooks.text, m_words);
}

const EventFilter& ListFilter::filter() const
{
    return m_bar->filter();
}

void ListFilter::setFilter(const EventFilter& filter)
{
    m_bar->setFilter(filter);
    apply(filter);
}

void ListFilter::apply(const EventFilter& filter)
{
    if (m_hooks.localShown()) {
        if (filter == m_local.filter() && filter.isEmpty() == !m_local.isActive())
            return;
        m_placeAfterChange = true;
        startLocal(filter);
    } else {
        if (filter == m_databaseFilter)
            return;
        if (databaseWaitPending()) {
            // Typed while a database call waits: the newest filter runs
            // once the wait is over, and only the newest.
            if (!std::exchange(m_databaseApplyPending, true))
                runWhenDatabaseIdle(this, [this] {
                    m_databaseApplyPending = false;
                    if (!m_hooks.localShown())
                        apply(m_bar->filter());
                });
            return;
        }
        const qint32 current = m_grid2.currentDataPosition();
        const QString currentId =
            current > 0 ? m_rows2.value(current - 1, QStringLiteral("ID")).toString() : QString();
        m_databaseFilter = filter;
        m_hooks.requeryDatabase();
        placeDatabaseSelection(currentId);
    }
    emit filterChanged(filter);
}

void ListFilter::placeDatabaseSelection(const QString& currentId)
{
    if (m_grid2.isHidden())
        return;
    qint32 found = 0;
    for (qint32 r = 0; !currentId.isEmpty() && found == 0 && r < kKeepSelectionRows; ++r) {
        if (r >= m_rows2.rowCount()) {
            if (!m_rows2.canFetchMore())
                break;
            m_grid2.model()->fetchMore(QModelIndex());
            if (r >= m_rows2.rowCount())
                break;
        }
        if (m_rows2.value(r, QStringLiteral("ID")).toString() == currentId)
            found = r + 1;
    }
    if (found > 0 && m_grid2.setCurrentByDataPosition(DataPosition(found)) > 0) {
        revealCurrentRow(m_grid2);
        return;
    }
    m_grid2.setCurrentRow(DisplayRow());
    if (m_grid2.displayRowCount() > 0)
        m_grid2.setTopRow(DisplayRow(1));
    // The event shown is no longer listed; the current row of the new rows
    // (none) is what the pane shows.
    emit selectionSettled();
}

void ListFilter::storeChosen(EventGrid& list)
{
    // The words are loaded by now.
    retranslate();
    list.setTopBar(m_bar);
    // The local list is opened anew when it is shown again.
    if (!m_hooks.localShown())
        m_bar->removeNotice(QStringLiteral("cleared"));
    apply(m_bar->filter());
}

void ListFilter::localStoreReopened()
{
    // A store opened again shows every event of its window: the clearing ended.
    m_bar->removeNotice(QStringLiteral("cleared"));
    startLocal(m_local.filter());
}

void ListFilter::databaseReachable(bool reachable, std::function<void()> retry)
{
    if (reachable)
        m_bar->removeNotice(QStringLiteral("unreachable"));
    else
        m_bar->setNotice(QStringLiteral("unreachable"), m_hooks.text(9033), m_hooks.text(9034),
                         std::move(retry));
}

void ListFilter::databaseWaiting(bool waiting)
{
    if (waiting)
        m_bar->setNotice(QStringLiteral("waiting"), m_hooks.text(9036), QString(), {});
    else
        m_bar->removeNotice(QStringLiteral("waiting"));
}

void ListFilter::showInfo(const QString& text)
{
    m_bar->setInfo(text);
}

void ListFilter::localTableMissing(const QString& text)
{
    if (text.isEmpty())
        m_bar->removeNotice(QStringLiteral("missing"));
    else
        m_bar->setNotice(QStringLiteral("missing"), text, QString(), {});
}

void ListFilter::localListCleared(const QTime& at, std::function<void()> showAll)
{
    m_bar->setNotice(QStringLiteral("cleared"),
                     m_hooks.text(9031).arg(at.toString(QStringLiteral("HH:mm"))),
                     m_hooks.text(9032), std::move(showAll));
}

void ListFilter::startLocal(const EventFilter& filter)
{
    m_localRows = m_hooks.storeRows();
    // Without a filter the scan only counts the severities for the bar's
    // toggles. Where nobody can see the bar (a console without a screen,
    // listing or exporting the whole table) that would be a second read of
    // every record for nothing: the counts start when the bar is shown.
    if (filter.isEmpty() && !m_bar->isVisible()) {
        m_local.clear();
        return;
    }
    m_local.start(filter, m_hooks.logPath(), m_hooks.firstRecord(), m_localRows);
}

bool ListFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The bar already counts as visible when Qt delivers the Show event, so startLocal gets past
    // its visibility test. Without the isChecking test, showing the bar again would restart a
    // check under way.
    if (watched == m_bar && event->type() == QEvent::Show && m_hooks.localShown() &&
        !m_local.isChecking())
        startLocal(m_bar->filter());
    return QObject::eventFilter(watched, event);
}

qint32 ListFilter::localRowCount(std::int32_t rows, LocalLogStore& store)
{
    // Set before extend, whose signals may lead to updateLocalNote, which prints this total.
    m_localRows = rows;
    // Without a filter this only keeps the severity counts.
    m_local.extend(store, rows);
    updateLocalNote();
    return m_local.isActive() ? m_local.matchCount() : rows;
}

// Looks the 1-based grid position up in m_shownBefore. With store rows 3, 7 and 12 shown, position
// 2 reads index 1 and gives 7; position 4 is past the end and gives an empty position.
StorePosition ListFilter::storePosition(DataPosition gridPosition) const
{
    // The rows the grid holds, which may lag m_local by a hand-over.
    if (!m_wasFiltering)
        return StorePosition(gridPosition.value());
    if (gridPosition < 1 || gridPosition > static_cast<qint32>(m_shownBefore.size()))
        return StorePosition();
    return StorePosition(m_shownBefore[static_cast<std::size_t>(gridPosition - 1)]);
}

DataPosition ListFilter::gridPosition(StorePosition storePosition) const
{
    if (!m_wasFiltering)
        return DataPosition(storePosition.value());
    // The binary search needs m_shownBefore in ascending order. With 3, 7 and 12 shown, 7 is found
    // at index 1 and gives position 2; for 8 the search stops at 12, which differs, so the row
    // counts as not shown.
    const auto it =
        std::lower_bound(m_shownBefore.begin(), m_shownBefore.end(), storePosition.value());
    if (it == m_shownBefore.end() || *it != storePosition)
        return DataPosition();
    return DataPosition(static_cast<qint32>(it - m_shownBefore.begin()) + 1);
}

void ListFilter::rebuildLocalGrid()
{
    // The grid's positions now name other rows: it is emptied and filled
    // again, and the selected and the top event are put back by their
    // place in the table. m_local has already moved on, so the old places
    // come from the rows the grid still holds.
    EventGrid& g = m_grid;
    const QSignalBlocker quiet(&g);
    g.suspendRepaint();
    // An event selected before the filter stays wanted until a hand-over
    // brings its row, or the user selects another.
    StorePosition current = storePosition(g.currentDataPosition());
    if (current == 0)
        current = m_wantedCurrent;
    const StorePosition top = storePosition(g.topDataPosition());
    const qint32 target = m_local.isActive() ? m_local.matchCount() : m_localRows;
    g.setRowCount(0);
    m_shownBefore = m_local.isActive() ? m_local.matches() : std::vector<qint32>();
    m_wasFiltering = m_local.isActive();
    g.setRowCount(target);
    m_wantedCurrent = current;
    bool placed = false;
    if (current > 0 && gridPosition(current) > 0) {
        g.setCurrentByDataPosition(gridPosition(current));
        m_wantedCurrent = StorePosition();
        placed = true;
    }
    // After a change of the filter the selected event stays in view, seen
    // from the same top event where that shows it; an event not listed
    // (or not yet, while the scan looks for it) leaves the list at its top.
    // Later hand-overs of the same scan keep the top event, wherever the
    // user has scrolled since.
    if (m_placeAfterChange && !placed && g.displayRowCount() > 0)
        g.setTopRow(DisplayRow(1));
    else if (top > 0 && gridPosition(top) > 0)
        g.scrollToTop(gridPosition(top));
    const bool settled = placed || m_wantedCurrent == 0 || !m_local.isScanning();
    if (m_placeAfterChange && placed)
        revealCurrentRow(g);
    if (settled)
        m_placeAfterChange = false;
    g.resumeRepaint();
    updateLocalNote();
    if (settled && m_hooks.localShown())
        emit selectionSettled();
}

void ListFilter::appendLocalRows()
{
    // New matches come after the old ones, so the positions already in the grid keep their meaning
    // and nothing has to be selected again.
    m_shownBefore = m_local.matches();
}

void ListFilter::updateLocalNote()
{
    if (!m_local.isActive()) {
        m_grid.setNavigatorNote(QString());
        return;
    }
    const QString format = m_hooks.text ? m_hooks.text(8106) : QString();
    m_grid.setNavigatorNote((format.isEmpty() ? QStringLiteral("%1 of %2 matching") : format)
                                .arg(number(m_local.matchCount()), number(m_localRows)));
}

QStringList ListFilter::shownDatabaseKeys() const
{
    QStringList keys;
    // Goes by column index, not by the order on screen, and reads visibility anew at each call.
    for (int c = 0; c < m_grid2.columnCount(); ++c) {
        const GridColumnSpec shown = m_grid2.column(c);
        if (shown.visible)
            keys << shown.key;
    }
    return keys;
}

void ListFilter::databaseRequeried()
{
    // Forgotten first, so that the old total cannot appear beside the new rows if no count
    // follows.
    m_databaseTotal = -1;
    maybeCountDatabase();
    updateDatabaseNote();
}

void ListFilter::maybeCountDatabase()
{
    // An unknown table size (-1) starts no count. A larger list that is already fully loaded takes
    // its loaded rows as the total; otherwise the total stays -1 and the note offers the link.
    if (m_hooks.tableRows && m_hooks.tableRows() >= 0 && m_hooks.tableRows() <= kAutoCountRows)
        countDatabaseRows();
    else if (!m_rows2.canFetchMore())
        m_databaseTotal = m_rows2.rowCount();
}

void ListFilter::countDatabaseRows()
{
    // Nothing has been run yet, so there is no base statement to count.
    if (m_rows2.lastStatement().sql.isEmpty())
        return;
    // One count over the statement without the severity condition gives the
    // toggles' counts too; the total is then the shown bands' sum.
    const EventFilter f = m_databaseFilter.withoutSeverities();
    const SearchStatement counted = CountStatement(
        FilteredStatement(m_databaseBase, f, shownDatabaseKeys(), m_words, m_databaseDialect));
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ODBC list count failed - "));
    trap([&] {
        const QueryResult r = m_rows2.runAside(counted);
        // The row holds the overall count first, then one count per severity band. A shorter or
        // empty result leaves the earlier total and the bar as they were.
        if (!r.rows.empty() && r.rows.front().size() >= 1 + severityBandCount) {
            const QVariantList& v = r.rows.front();
            std::array<qint64, severityBandCount> bands{};
            qint64 shown = 0;
            for (int b = 0; b < severityBandCount; ++b) {
                bands[static_cast<std::size_t>(b)] = v.at(1 + b).toLongLong();
                if (m_databaseFilter.severities[static_cast<std::size_t>(b)])
                    shown += bands[static_cast<std::size_t>(b)];
            }
            // With band counts of 5, 20 and 30 and only the first two chosen, the total is 25.
            // Without a severity condition the overall count is taken.
            m_databaseTotal =
                m_databaseFilter.hasSeverityCondition() ? shown : v.at(0).toLongLong();
            if (!m_hooks.localShown())
                m_bar->setBandCounts(bands);
        }
    });
    updateDatabaseNote();
}

void ListFilter::updateDatabaseNote()
{
    const qint64 loaded = m_rows2.rowCount();
    // Once nothing is left to fetch, the loaded rows are the exact total and replace any earlier
    // count.
    if (!m_rows2.canFetchMore())
        m_databaseTotal = loaded;
    const auto text = [this](long id, const char* fallback) {
        const QString t = m_hooks.text ? m_hooks.text(id) : QString();
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    if (m_databaseTotal >= 0) {
        m_grid2.setNavigatorNote(
            text(8107, "%1 of %2").arg(number(loaded), number(m_databaseTotal)));
    } else {
        // A click on this link comes back through navigatorLinkActivated, which runs
        // countDatabaseRows.
        m_grid2.setNavigatorNote(text(8114, "%1 loaded").arg(number(loaded)) +
                                 QStringLiteral(" <a href=\"count\">") + text(8108, "count") +
                                 QStringLiteral("</a>"));
    }
}

std::optional<ValueCondition> ListFilter::cellCondition(EventGrid& list, DisplayRow row,
                                                        int column) const
{
    if (row <= 0 || row > list.displayRowCount() || list.isGroupRow(row) || column < 0 ||
        column >= list.columnCount())
        return std::nullopt;
    const GridColumnSpec clicked = list.column(column);
    const bool local = &list == &m_grid;
    const ColumnCatalogue& catalogue = local ? ColumnCatalogue::local() : ColumnCatalogue::odbc();
    ValueCondition condition;
    condition.position = catalogue.positionOf(clicked.key);
    if (condition.position == 0)
        return std::nullopt;
    condition.text = list.cellText(row, column);
    if (!local && condition.position != 3 && condition.position != 6 && condition.position != 9) {
        const qint32 position = list.dataPositionOfRow(row);
        if (position > 0)
            condition.raw = m_rows2.value(
                position - 1, clicked.boundField.isEmpty() ? clicked.key : clicked.boundField);
    }
    return condition;
}

bool ListFilter::addCellCondition(EventGrid& list, DisplayRow row, int column, bool hide)
{
    std::optional<ValueCondition> condition = cellCondition(list, row, column);
    if (!condition)
        return false;
    condition->hide = hide;
    m_bar->addValueCondition(*condition);
    return true;
}

void ListFilter::addCellEntries(QMenu& menu, EventGrid& list, int x, int y)
{
    for (QAction* a : menu.actions()) {
        if (a->property("lvFilterEntry").toBool()) {
            menu.removeAction(a);
            a->deleteLater();
        }
    }
    const DisplayRow row = list.rowAt(x, y);
    QTableView* view = list.view();
    const QPoint at = view->viewport()->mapFrom(&list, QPoint(x, y));
    const std::optional<ValueCondition> condition =
        cellCondition(list, row, view->columnAt(at.x()));
    if (!condition)
        return;
    const auto text = [this](long id, const char* fallback) {
        const QString t = m_hooks.text ? m_hooks.text(id) : QString();
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    // After the menu's own entries, below a separator; they show the keys
    // of the console's entries for the current cell (ListKeyActions), which
    // count here only while the menu has the keyboard.
    QList<QAction*> entries;
    if (!menu.isEmpty()) {
        QAction* separator = new QAction(&menu);
        separator->setSeparator(true);
        entries.append(separator);
    }
    QAction* only = new QAction(text(8104, "Show only \"%1\"").arg(elided(condition->text)), &menu);
    QAction* hide = new QAction(text(8105, "Hide \"%1\"").arg(elided(condition->text)), &menu);
    only->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    entries << only << hide;
    for (QAction* a : entries) {
        a->setProperty("lvFilterEntry", true);
        a->setShortcutContext(Qt::WidgetShortcut);
        menu.addAction(a);
    }
    only->setObjectName(QStringLiteral("listShowOnly")); // no tool command
    hide->setObjectName(QStringLiteral("listHide"));
    connect(only, &QAction::triggered, this,
            [this, shown = *condition] { m_bar->addValueCondition(shown); });
    ValueCondition hidden = *condition;
    hidden.hide = true;
    connect(hide, &QAction::triggered, this, [this, hidden] { m_bar->addValueCondition(hidden); });
}

bool ListFilter::waitForLocalScan(int maxWaitMs)
{
    return m_local.waitForScan(maxWaitMs);
}

InspectionResult ListFilter::setFilterAndWait(const EventFilter& filter, int maxWaitMs)
{
    InspectionResult result;
    setFilter(filter);
    // Only the local scan is waited for; on the database list the result is done as soon as
    // setFilter returns.
    if (m_hooks.localShown() && !waitForLocalScan(maxWaitMs)) {
        result.error = QStringLiteral("The filter did not end within the wait.");
        return result;
    }
    result.done = true;
    return result;
}
