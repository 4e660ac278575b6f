#include "listview/local_list.h"

#include "listview/list_copy.h"
#include "listview/list_filter.h"
#include "listview/list_input.h"
#include "listview/new_events.h"
#include "listview/timeline_feed.h"
#include "platform/grid.h"
#include "platform/list_inspection.h"
#include "platform/xbase.h"
#include "store/timeline_counts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalBlocker>

#include <cmath>
#include <vector>

namespace
{

const QString popupId = QStringLiteral("ID_Popup");
const QString popup2Id = QStringLiteral("ID_Popup2");

} // namespace

LocalList::LocalList(QWidget* parent, LocalLogStore::LibraryFactory factory, const CodeWords& words,
                     qint32& selectedPosition, Hooks hooks)
    : m_hooks(std::move(hooks)), m_selectedPosition(selectedPosition),
      m_grid(new EventGrid(parent)),
      m_store(std::make_unique<LocalLogStore>(std::move(factory), m_hooks.writeDebug, words))
{
    m_grid->setObjectName(QStringLiteral("grid"));
    // The list stays hidden until its store is chosen.
    m_grid->hide();
}

LocalList::~LocalList()
{
    detach();
}

void LocalList::detach()
{
    m_grid->setRowNoteReader({});
    m_grid->setSortKeyBlockReader({});
    m_grid->setRowReader({});
}

void LocalList::fillFilterHooks(ListFilter::Hooks& hooks)
{
    hooks.logPath = [this] { return m_store->logPath(); };
    hooks.firstRecord = [this] { return m_store->FirstRecord(); };
    hooks.storeRows = [this] {
        return m_store->IsOpen() ? m_store->RecordCount() - m_store->FirstRecord() : 0;
    };
}

void LocalList::attach(ListFilter& filter)
{
    m_filter = &filter;
    m_grid->setRowReader(
        [this](qint32 position, QStringList& values) { readRow(position, values); },
        [this](qint32 position, int column) { return sortValue(position, column); });
    // The dates the list sorts by come in one pass over the table's date
    // field, not from the rows' texts.
    m_grid->setSortKeyBlockReader(
        [this](int column, qint32 first, qint32 count, std::int64_t* keys) {
            return readDateKeys(column, first, count, keys);
        });
    // A row whose record could not be read stays in the list, empty, and
    // says why.
    m_grid->setRowNoteReader([this](qint32 position) { return rowNote(position); });
    // A timeline above the list; dragging across it sets the time window.
    m_timeline =
        attachLocalTimeline(*m_grid, *m_store, m_hooks.text, [this](DataPosition gridPosition) {
            return storePosition(gridPosition);
        });
    connect(m_filter, &ListFilter::filterChanged, this, [this] { m_timeline->invalidate(); });
    connect(m_grid, &EventGrid::currentRowChanged, this, &LocalList::selectionChanged);
    connect(&m_timer, &ComponentTimer::Timer, this, &LocalList::refresh);

    QWidget* parent = m_grid->parentWidget();
    m_popup = new QMenu(parent);
    m_popup->setObjectName(popupId);
    const std::pair<const char*, const char*> items[] = {{"ID_Expand", "Expand"},
                                                         {"ID_Collapse", "Collapse"},
                                                         {nullptr, nullptr},
                                                         {"ID_ExpandAll", "ExpandAll"},
                                                         {"ID_CollapseAll", "CollapseAll"}};
    for (const auto& [id, text] : items) {
        if (!id) {
            m_popup->addSeparator();
            continue;
        }
        QAction* a = m_popup->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(id));
    }
    m_popup2 = new QMenu(parent);
    m_popup2->setObjectName(popup2Id);
    m_popup2->addAction(QStringLiteral("SupportExport"))
        ->setObjectName(QStringLiteral("ID_SupportExport"));
    for (QMenu* menu : {m_popup, m_popup2}) {
        connect(menu, &QMenu::triggered, this,
                [this](QAction* a) { m_hooks.runCommand(a->objectName()); });
    }
    // Copying from the list joins the menu of its event rows.
    m_copy = new ListCopyActions(*m_grid, *m_popup2, this);
    // Following new events, with the refresh's time and count in the
    // console's status panel.
    m_follow = new NewEventsFollower(*m_grid, m_hooks.text, {}, this);
    m_follow->setStatusWriter(m_hooks.noteStatus);
    // A button released over the list: the menu of the row under it.
    connect(m_grid, &EventGrid::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                showContextMenu(ListInput::buttonCode(button), x, y);
            });
}

QMenu* LocalList::popupMenu(const QString& id) const
{
    if (id == popupId)
        return m_popup;
    if (id == popup2Id)
        return m_popup2;
    return nullptr;
}

void LocalList::setMenuTexts()
{
    const std::pair<const char*, long> texts[] = {{"ID_Expand", 50},
                                                  {"ID_Collapse", 52},
                                                  {"ID_ExpandAll", 51},
                                                  {"ID_CollapseAll", 53},
                                                  {"ID_SupportExport", 54}};
    for (const auto& [id, resId] : texts) {
        for (QMenu* menu : {m_popup, m_popup2}) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(id))
                    a->setText(m_hooks.text(resId));
            }
        }
    }
    m_copy->setTexts(m_hooks.text);
}

void LocalList::open(const QString& logPath, qint16 maxRead)
{
    // A list hidden by DisableComponent keeps its store open; it opens anew.
    if (m_store->hasContext())
        m_store->Close();
    m_store->setLogPath(logPath);
    m_store->setMaxRead(maxRead);
    m_store->Open();
    m_filter->localStoreReopened();
    // "Log files not found." says what; the next line says where to look.
    if (m_store->hasContext() && !m_store->IsOpen())
        m_hooks.writeDebug(FailureTrap::contextLine(m_hooks.pathContext(logPath)));
    m_follow->startOver();
    refresh();
    m_timer.setEnabled(true);
    m_grid->show();
}

void LocalList::hide()
{
    m_grid->hide();
    m_timer.setEnabled(false);
    if (std::exchange(m_missingShown, false) && m_filter)
        m_filter->localTableMissing(QString());
    if (m_store->hasContext()) {
        m_store->Close();
        m_grid->setRowCount(0);
    }
}

StorePosition LocalList::storePosition(DataPosition gridPosition) const
{
    return m_filter->storePosition(gridPosition);
}

void LocalList::readRow(qint32 position, QStringList& values)
{
    LocalRowValues row;
    m_store->ReadRow(storePosition(DataPosition(position)), row);
    values.clear();
    for (const QString& v : row)
        values.append(v);
}

QString LocalList::rowNote(qint32 position)
{
    const StorePosition at = storePosition(DataPosition(position));
    if (!m_store->isUnreadable(at))
        return QString();
    const QString reason = m_store->UnreadableReason(at);
    if (reason.isEmpty())
        return QString();
    QString text = m_hooks.text ? m_hooks.text(1730) : QString();
    // Without the string resources the mark still says what it is.
    if (text.isEmpty())
        text = QStringLiteral("Record %1 could not be read: %2");
    return text.arg(qint64(m_store->FirstRecord()) + at).arg(reason);
}

bool LocalList::rowUnreadable(int row) const
{
    const DataPosition position = m_grid->dataPositionOfRow(DisplayRow(row));
    return position > 0 && m_store->isUnreadable(storePosition(position));
}

// A sort or grouping on a column reads that one value of every row, not
// the whole row: the same text the row shows, so the order is the one the
// row texts give.
QVariant LocalList::sortValue(qint32 position, int column)
{
    if (column < 0 || column >= static_cast<int>(LocalRowValues().size()))
        return {};
    return m_store->ReadValue(storePosition(DataPosition(position)), column);
}

bool LocalList::readDateKeys(int column, qint32 first, qint32 count, std::int64_t* keys)
{
    if (column != 0)
        return false;
    if (!m_filter || !m_filter->isFiltering())
        return m_store->ReadDateKeys(StorePosition(first), count, keys);
    // Under a filter the grid's positions are places among the matching
    // rows: the dates come run by run of adjacent records.
    qint32 i = 0;
    while (i < count) {
        const StorePosition start = m_filter->storePosition(DataPosition(first + i));
        qint32 run = 1;
        while (i + run < count &&
               m_filter->storePosition(DataPosition(first + i + run)) == start + run)
            ++run;
        if (start == 0 || !m_store->ReadDateKeys(start, run, keys + i))
            return false;
        i += run;
    }
    return true;
}

void LocalList::refresh()
{
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ERROR 120 - "));
    trap([&] {
        LocalLogStore& store = *m_store;
        store.ReopenIfClosed();
        followTable(store.CheckTable());
        if (!store.IsOpen())
            return;
        // The status panel tells when the list last looked, unless it says
        // that the table is missing.
        const auto looked = [this] {
            if (!m_missingShown)
                m_follow->refreshed();
        };
        const qint32 rows =
            m_filter->localRowCount(store.RecordCount() - store.FirstRecord(), store);
        if (m_grid->rowCount() == rows) {
            looked();
            return;
        }
        EventGrid& g = *m_grid;
        g.suspendRepaint();
        const NewEventsFollower::Look look = m_follow->look();
        const DataPosition current = g.currentDataPosition();
        // The top row by its key: a group row at the top stays there, where
        // its first event would scroll the rows above it out of reach at
        // every refresh.
        const GridRowKey top = g.rowKey(g.topRow());
        // Without Resort new rows wait at the end until the user sorts; the
        // first rows of an empty list always come in the list's order.
        const bool sorted = m_resortNewRows || g.rowCount() == 0;
        g.setRowCount(rows, sorted ? GridRowPlacement::Sorted : GridRowPlacement::Appended);
        {
            // The same event stays selected: moving the current row back and
            // forth on the way is no selection change.
            const QSignalBlocker quiet(&g);
            if (current > 0)
                g.setCurrentByDataPosition(current);
        }
        if (const DisplayRow topRow = g.rowOfKey(top); topRow > 0)
            g.setTopRow(topRow);
        m_follow->settle(look);
        g.resumeRepaint();
        looked();
    });
}

// The status panel says whether the table is missing; a table that replaced
// the old one shows its rows as at a start: the list empties here and the
// refresh fills it, with nothing selected and the detail pane blank. A table
// cut short loses the selection, and the page, only with the selected event.
void LocalList::followTable(LocalTableCheck check)
{
    const bool missing = m_store->isMissing();
    if (missing != m_missingShown) {
        m_missingShown = missing;
        // In the list's own bar, as the database list says it cannot reach
        // its server: the status panel keeps the paused-refresh notice.
        if (m_filter)
            m_filter->localTableMissing(
                missing ? m_hooks.text(81) + QStringLiteral(": ") + m_store->logPath() : QString());
    }
    if (check == LocalTableCheck::Replaced) {
        const QSignalBlocker quiet(m_grid);
        m_grid->setRowCount(0);
        m_filter->localStoreReopened();
        m_follow->startOver();
    } else if (check != LocalTableCheck::Shrunk ||
               m_selectedPosition <= m_store->RecordCount() - m_store->FirstRecord()) {
        return;
    }
    m_selectedPosition = 0;
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ERROR 120 - "));
    trap([&] { m_hooks.blankDetail(); });
}

void LocalList::toggleRefresh()
{
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ERROR 170 - "));
    // Either text replaces a missing table's notice; the refresh puts it back.
    m_missingShown = false;
    if (m_timer.isEnabled()) {
        trap([&] { m_hooks.showStatus(m_hooks.text(80)); });
        trap([&] { m_timer.setEnabled(false); });
    } else {
        trap([&] { m_hooks.removeStatus(); });
        trap([&] { m_timer.setEnabled(true); });
    }
}

void LocalList::selectionChanged()
{
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ERROR 160 - "));
    qint32 position = 0;
    bool changed = false;
    trap([&] {
        position = storePosition(m_grid->currentDataPosition());
        changed = position != m_selectedPosition;
    });
    if (!changed)
        return;
    trap([&] { m_selectedPosition = position; });
    trap([&] { m_hooks.showSelected(); });
}

void LocalList::showContextMenu(int button, double x, double y)
{
    if (button != ListInput::RightButton)
        return;
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    const DisplayRow row = m_grid->rowAt(px, py);
    if (m_grid->isGroupRow(row)) {
        const bool expanded = m_grid->isExpanded(m_grid->rowAt(px, py));
        for (QAction* a : m_popup->actions()) {
            if (a->objectName() == QLatin1String("ID_Expand"))
                a->setEnabled(!expanded);
            else if (a->objectName() == QLatin1String("ID_Collapse"))
                a->setEnabled(expanded);
        }
        showPopup(*m_popup, m_grid->mapToGlobal(QPoint(px, py)));
    } else if (row != 0) {
        m_filter->addCellEntries(*m_popup2, *m_grid, px, py);
        showPopup(*m_popup2, m_grid->mapToGlobal(QPoint(px, py)));
    }
}

void LocalList::showPopup(QMenu& menu, const QPoint& at)
{
    m_lastPopup = menu.objectName();
    if (!m_hooks.menusShown())
        return; // headless: the menu is only recorded
    menu.popup(at);
}

void LocalList::readRows(const QList<int>& rows, const QList<int>& columns, const ListRowSink& sink)
{
    // The data positions come from the list, in its order, and their rows
    // from the store in runs. Column c of the list shows value c of the row
    // the store reads (readRow); a column past the nine shows nothing. A
    // group row is read cell by cell.
    const qint32 displayRows = m_grid->displayRowCount();
    CellReader cells(*m_grid, columns);
    QList<QStringView> views(columns.size());
    constexpr qsizetype kRun = 4096;
    std::vector<qint32> positions;
    std::vector<int> runRows;
    positions.reserve(kRun);
    runRows.reserve(kRun);
    const QString blank;
    const auto flush = [&] {
        m_store->ReadRows(positions.data(), static_cast<qsizetype>(positions.size()),
                          [&](qsizetype index, const LocalRowValues& values) {
                              for (qsizetype i = 0; i < columns.size(); ++i) {
                                  const int c = columns[i];
                                  views[i] = c < static_cast<int>(values.size())
                                                 ? QStringView(values[static_cast<size_t>(c)])
                                                 : QStringView(blank);
                              }
                              sink(runRows[static_cast<size_t>(index)], views);
                          });
        positions.clear();
        runRows.clear();
    };
    for (int row : rows) {
        // Under a filter the list's positions are places among the matching
        // records; the store reads by its own.
        const StorePosition position =
            row >= 1 && row <= displayRows
                ? storePosition(m_grid->dataPositionOfRow(DisplayRow(row)))
                : StorePosition();
        if (position > 0) {
            positions.push_back(position);
            runRows.push_back(row);
            if (static_cast<qsizetype>(positions.size()) == kRun)
                flush();
            continue;
        }
        flush();
        cells.read(row, sink);
    }
    flush();
}

qint32 LocalList::rowDataPosition(int row) const
{
    return storePosition(m_grid->dataPositionOfRow(DisplayRow(row)));
}

QDateTime LocalList::rowDate(int row)
{
    const DataPosition position = m_grid->dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    QDateTime date;
    m_store->ReadEventTimes(
        storePosition(position), 1,
        [&](std::int32_t, std::int64_t key, std::int32_t) { date = wallClockDateTime(key); });
    return date;
}

QStringList LocalList::shownRecordKeys() const
{
    const qint64 first = qint64(m_store->FirstRecord());
    const qint32 rows = m_grid->rowCount();
    if (!m_filter->isFiltering())
        return {QStringLiteral("%1-%2").arg(first + 1).arg(first + rows)};
    QStringList keys;
    for (qint32 p = 1; p <= rows; ++p)
        keys.append(QString::number(first + m_filter->storePosition(DataPosition(p))));
    return keys;
}

QString LocalList::rowRecordKey(int row)
{
    const DataPosition position = m_grid->dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    return QString::number(qint64(m_store->FirstRecord()) + storePosition(position));
}

bool LocalList::clear()
{
    if (!m_store->IsOpen())
        return false;
    m_store->setFirstRecord(m_store->RecordCount());
    // The pane keeps the page it shows: the event is still in the table and
    // its page still true. Data positions now count from the new first
    // record, so the next event at the old selected position is another
    // event: nothing is selected, and the next selection builds its page.
    m_selectedPosition = 0;
    m_grid->setRowCount(0);
    m_filter->localStoreReopened();
    m_follow->reset();
    return true;
}

void LocalList::release()
{
    m_timer.setEnabled(false);
    m_grid->setRowCount(0);
    m_hooks.blankDetail();
    QCoreApplication::processEvents();
    m_store->Close();
}

LocalTableWatch LocalList::tableWatch() const
{
    LocalTableWatch watch;
    const LocalLogStore& store = *m_store;
    watch.path = store.logPath();
    watch.replaced = store.replacements();
    watch.shrunk = store.shrinks();
    watch.missing = store.isMissing();
    return watch;
}
