#include "listview/new_events.h"

#include "platform/grid.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableView>

#include <utility>

namespace
{

// A bound list is searched for an event among the rows it holds, up to this
// many: past them the event is out of sight anyway, and the search must not
// fetch the rest of a large result.
constexpr qint32 kIdentitySearchRows = 5000;

} // namespace

NewEventsFollower::NewEventsFollower(EventGrid& list, TextLookup text, KeyReader keyOf,
                                     QObject* parent)
    : QObject(parent), m_list(list), m_text(std::move(text)), m_keyOf(std::move(keyOf)),
      m_bar(new QPushButton(list.view()))
{
    m_bar->setObjectName(QStringLiteral("newEventsBar"));
    m_bar->setCursor(Qt::PointingHandCursor);
    m_bar->setAutoDefault(false);
    m_bar->setFocusPolicy(Qt::NoFocus);
    // The palette's highlight, so the bar reads as a notice in light and
    // dark schemes alike.
    m_bar->setStyleSheet(
        QStringLiteral("QPushButton#newEventsBar { background: palette(highlight); "
                       "color: palette(highlighted-text); border: none; "
                       "border-radius: 10px; padding: 3px 14px; font-weight: bold; }"));
    m_bar->hide();
    connect(m_bar, &QPushButton::clicked, this, &NewEventsFollower::showNewest);
    // The toggle is outlined while off and filled with a check mark while
    // on, so that its state reads at a glance in light and dark schemes.
    m_toggle = new QPushButton(list.view());
    m_toggle->setObjectName(QStringLiteral("followNewEvents"));
    m_toggle->setCheckable(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setAutoDefault(false);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setStyleSheet(
        QStringLiteral("QPushButton#followNewEvents { background: palette(base); "
                       "color: palette(text); border: 1px solid palette(highlight); "
                       "border-radius: 10px; padding: 2px 12px; } "
                       "QPushButton#followNewEvents:checked { background: palette(highlight); "
                       "color: palette(highlighted-text); }"));
    m_toggle->hide();
    connect(m_toggle, &QPushButton::toggled, this, [this](bool on) {
        setFollowing(on);
        retranslate();
        if (on)
            showNewest();
        updateBar();
    });
    m_toggle->setChecked(isFollowing());
    retranslate();
    // Scrolled back to the top by hand: the user sees the new rows.
    connect(list.view()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == 0 && m_pending > 0) {
            m_pending = 0;
            updateBar();
        }
    });
    list.view()->installEventFilter(this);
}

QString NewEventsFollower::identityOf(DisplayRow row) const
{
    if (row <= 0)
        return {};
    if (!m_keyOf) {
        const qint32 position = m_list.dataPositionOfRow(row);
        return position > 0 ? QString::number(position) : QString();
    }
    if (m_list.isGroupRow(row))
        return {};
    const qint32 position = m_list.dataPositionOfRow(row);
    return position > 0 ? m_keyOf(position) : QString();
}

DataPosition NewEventsFollower::newestPosition() const
{
    // The local table appends; the database hands its rows over newest first.
    return DataPosition(!m_keyOf ? m_list.rowCount() : 1);
}

DisplayRow NewEventsFollower::rowOfIdentity(const QString& id) const
{
    if (id.isEmpty())
        return DisplayRow();
    if (!m_keyOf)
        return m_list.rowOfDataPosition(DataPosition(id.toInt()));
    const qint32 limit = std::min(m_list.displayRowCount(), kIdentitySearchRows);
    for (DisplayRow row(1); row <= limit; row = DisplayRow(row + 1)) {
        if (identityOf(row) == id)
            return row;
    }
    return DisplayRow();
}

NewEventsFollower::Look NewEventsFollower::look() const
{
    Look l;
    l.rows = m_list.rowCount();
    const DisplayRow current = m_list.currentRow();
    const DisplayRow top = m_list.topRow();
    // Older rows selected with the newest (a range from the top) count as
    // something older selected.
    bool olderSelected = false;
    for (const QItemSelectionRange& range : m_list.view()->selectionModel()->selection())
        olderSelected = olderSelected || range.bottom() > 0;
    l.following = top <= 1 && current <= 1 && !olderSelected;
    l.newestCurrent = current == 1;
    l.currentId = identityOf(current);
    l.topId = identityOf(top);
    l.newestId = identityOf(m_list.rowOfDataPosition(newestPosition()));
    return l;
}

void NewEventsFollower::settle(const Look& before, std::optional<qint32> arrived)
{
    const qint32 rows = m_list.rowCount();
    if (rows < before.rows || rows == 0) {
        reset();
        return;
    }
    if (!std::exchange(m_primed, true))
        return;
    // The choice may have been made on the other list.
    if (m_toggle->isChecked() != isFollowing()) {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(isFollowing());
        retranslate();
    }
    // The rows that show new events.
    qint32 shown = rows - before.rows;
    if (m_keyOf && !before.newestId.isEmpty()) {
        // The database list was read anew, newest first: the events before
        // the old newest one are the new ones, whatever the total says. Not
        // found among the rows read, every one of them is new.
        shown = rows;
        const qint32 limit = std::min(rows, kIdentitySearchRows);
        for (qint32 p = 1; p <= limit; ++p) {
            if (identityOf(m_list.rowOfDataPosition(DataPosition(p))) == before.newestId) {
                shown = p - 1;
                break;
            }
        }
    }
    const qint32 added = arrived ? *arrived : shown;
    if (added <= 0)
        return;
    if (!m_keyOf) {
        m_list.markArrivals(DataPosition(before.rows + 1), DataPosition(rows));
    } else if (shown > 0) {
        m_list.shiftArrivals(shown);
        m_list.markArrivals(DataPosition(1), DataPosition(shown));
    }
    // Following, the view and the selection go to the newest event, where
    // the list's order puts it.
    if (m_toggle->isChecked()) {
        showNewest();
        return;
    }
    if (m_keyOf) {
        // The same selected and top event, as the local refresh keeps them.
        const DisplayRow current = rowOfIdentity(before.currentId);
        if (current > 0 && current != m_list.currentRow())
            m_list.setCurrentRow(current);
        const DisplayRow top = rowOfIdentity(before.topId);
        if (top > 0)
            m_list.setTopRow(top);
    }
    m_pending += added;
    updateBar();
}

void NewEventsFollower::reset()
{
    m_pending = 0;
    m_list.clearArrivals();
    updateBar();
}

void NewEventsFollower::startOver()
{
    reset();
    m_primed = false;
}

void NewEventsFollower::refreshed()
{
    if (!m_status)
        return;
    // A database list that holds only its first blocks says so: "200+".
    const bool more = m_list.model()->canFetchMore(QModelIndex());
    m_status(statusText(m_text, m_clock ? m_clock() : QDateTime::currentDateTime(),
                        m_list.rowCount(), more));
}

void NewEventsFollower::showNewest()
{
    m_pending = 0;
    updateBar();
    // Newest first the newest is row 1; a list sorted otherwise, or not
    // re-sorted, has it where the sort puts it.
    if (m_list.displayRowCount() == 0)
        return;
    DisplayRow row = m_list.setCurrentByDataPosition(newestPosition());
    if (row <= 0) {
        row = DisplayRow(1);
        m_list.setCurrentRow(row);
    }
    if (row == 1)
        m_list.setTopRow(row);
    else
        m_list.view()->scrollTo(m_list.model()->index(row - 1, 0));
}

void NewEventsFollower::updateBar()
{
    const bool following = m_toggle->isChecked();
    retranslate();
    if (m_pending <= 0) {
        m_bar->hide();
    } else {
        m_bar->setText(m_pending == 1 ? m_text(1711)
                                      : m_text(1710).arg(QLocale().toString(m_pending)));
        m_bar->adjustSize();
        m_bar->show();
        m_bar->raise();
    }
    m_toggle->setVisible(m_pending > 0 || following);
    if (m_toggle->isVisible()) {
        m_toggle->adjustSize();
        m_toggle->raise();
    }
    placeBar();
}

void NewEventsFollower::placeBar()
{
    // The bar centred just below the header, over the first rows, with the
    // toggle beside it; the toggle alone keeps to the right, where it
    // covers the least of the rows.
    const QTableView* view = m_list.view();
    const int top = view->horizontalHeader()->isVisible() ? view->horizontalHeader()->height() : 0;
    const int gap = 6;
    if (m_bar->isVisible()) {
        const int both = m_bar->width() + gap + m_toggle->width();
        const int left = std::max(0, (view->width() - both) / 2);
        m_bar->move(left, top + gap);
        m_toggle->move(left + m_bar->width() + gap,
                       top + gap + (m_bar->height() - m_toggle->height()) / 2);
    } else {
        const int right = view->viewport()->geometry().right();
        m_toggle->move(std::max(0, right - m_toggle->width() - gap), top + gap);
    }
}

bool NewEventsFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list.view() && event->type() == QEvent::Resize &&
        (m_bar->isVisible() || m_toggle->isVisible()))
        placeBar();
    return QObject::eventFilter(watched, event);
}

void NewEventsFollower::retranslate()
{
    const auto text = [this](long id, const char* fallback) {
        const QString t = m_text ? m_text(id) : QString();
        return t.isEmpty() ? QString::fromUtf8(fallback) : t;
    };
    const QString caption = text(1720, "Follow new events");
    m_toggle->setText(m_toggle->isChecked() ? QStringLiteral("\u2713 ") + caption : caption);
    m_toggle->setToolTip(text(1721, "New events move the view and the selection to the newest"));
    if (m_toggle->isVisible()) {
        m_toggle->adjustSize();
        placeBar();
    }
}

QString NewEventsFollower::followingFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quor/logviewer.conf"));
}

namespace
{
const QString followingKey = QStringLiteral("Lists/FollowNewEvents");
}

bool NewEventsFollower::isFollowing()
{
    // QSettings keeps the parsed file between calls, so a look per refresh
    // costs no read of the disk.
    return QSettings(followingFile(), QSettings::IniFormat).value(followingKey, false).toBool();
}

void NewEventsFollower::setFollowing(bool following)
{
    QSettings settings(followingFile(), QSettings::IniFormat);
    settings.setValue(followingKey, following);
    settings.sync();
}

QString NewEventsFollower::statusText(const TextLookup& text, const QDateTime& when, qint32 events,
                                      bool more)
{
    const QLocale locale;
    // One event, read whole, is said in the singular.
    const QString one = events == 1 && !more ? text(1735) : QString();
    if (!one.isEmpty())
        return one.arg(locale.toString(when.time(), QStringLiteral("HH:mm:ss")));
    return text(1712).arg(locale.toString(when.time(), QStringLiteral("HH:mm:ss")),
                          locale.toString(events) + (more ? QStringLiteral("+") : QString()));
}
