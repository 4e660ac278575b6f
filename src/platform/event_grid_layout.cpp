// Layout files of EventGrid: versioned JSON.
//
//     {"format": "EventGridLayout", "version": 1,
//      "columns":   [{"key": "DateTime", "visualIndex": 0, "width": 133, "visible": true}, ...],
//      "sortKeys":  [{"key": "DateTime", "order": "descending"}],
//      "groupKeys": [{"key": "Category", "order": "ascending"}]}
//
// A file is read and checked completely before anything is applied, so a
// bad file leaves the grid as it was. Keys the grid does not have are
// skipped: a layout outlives a column that was removed.

#include "platform/component_error.h"
#include "platform/event_grid_fit.h"
#include "platform/event_grid_model.h"
#include "platform/event_grid_widgets.h"
#include "platform/grid.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTableView>

#include <algorithm>

namespace
{

const QString kFormat = QStringLiteral("EventGridLayout");
constexpr int kVersion = 1;

// Does not return, so the code after each check may rely on the check having held.
[[noreturn]] void malformed(const QString& path, const QString& why)
{
    RuntimeError::raise(RuntimeError::InvalidPropertyValue,
                        QStringLiteral("Invalid layout file '%1': %2").arg(path, why));
}

// readKeys() accepts exactly these two words, so a change to either must be made in both places or
// saved files can no longer be loaded.
QString orderText(Qt::SortOrder order)
{
    return order == Qt::DescendingOrder ? QStringLiteral("descending")
                                        : QStringLiteral("ascending");
}

// One checked entry of the columns list, held until the whole file has passed. The key stays a
// text because it may name a column the grid does not have.
struct LayoutColumn {
    QString key;
    // Used only to rank the entries against each other; loadLayout() numbers the places anew.
    int visualIndex;
    int width;
    bool visible;
};

// A sort or group key as the file names it, before toKeys() in loadLayout() turns the text into a
// column index.
struct LayoutKey {
    QString key;
    Qt::SortOrder order;
};

// Returns the entries in file order. An absent list means no keys, while a list of another type,
// null included, is refused. Unknown and repeated keys pass here and are dropped when loadLayout()
// converts them.
QList<LayoutKey> readKeys(const QJsonObject& root, const QString& name, const QString& path)
{
    QList<LayoutKey> keys;
    const QJsonValue value = root.value(name);
    if (value.isUndefined())
        return keys;
    if (!value.isArray())
        malformed(path, name + QStringLiteral(" is not a list"));
    for (const QJsonValue& entry : value.toArray()) {
        // toObject() gives an empty object for any other type, so the lookups can come before the
        // isObject() test.
        const QJsonObject o = entry.toObject();
        const QString order = o.value(QStringLiteral("order")).toString();
        if (!entry.isObject() || !o.value(QStringLiteral("key")).isString() ||
            (order != QLatin1String("ascending") && order != QLatin1String("descending")))
            malformed(path, QStringLiteral("bad entry in ") + name);
        keys.append({o.value(QStringLiteral("key")).toString(), order == QLatin1String("descending")
                                                                    ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder});
    }
    return keys;
}

} // namespace

void EventGrid::saveLayout(const QString& path) const
{
    QJsonArray columns;
    const QHeaderView* header = view()->horizontalHeader();
    // Entries are written in column index order; the place on screen is recorded apart from that,
    // as visualIndex.
    for (int i = 0; i < columnCount(); ++i) {
        const GridColumnSpec c = column(i);
        columns.append(QJsonObject{{QStringLiteral("key"), c.key},
                                   {QStringLiteral("visualIndex"), header->visualIndex(i)},
                                   {QStringLiteral("width"), c.width},
                                   {QStringLiteral("visible"), c.visible}});
    }
    // Keys are stored by the column's key text and not by its index, so a file still fits after
    // columns were added or renumbered.
    auto keyList = [this](const QList<GridSortKey>& keys) {
        QJsonArray list;
        for (const GridSortKey& k : keys)
            list.append(QJsonObject{{QStringLiteral("key"), column(k.column).key},
                                    {QStringLiteral("order"), orderText(k.order)}});
        return list;
    };
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("columns"), columns},
                           {QStringLiteral("sortKeys"), keyList(sortKeys())},
                           {QStringLiteral("groupKeys"), keyList(groupKeys())}};
    // Written beside the old file and renamed over it: a failed save leaves
    // the earlier layout whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        RuntimeError::raise(
            RuntimeError::PathFileAccess,
            QStringLiteral("Path/File access error: %1: %2").arg(path, file.errorString()));
    // The result of write() needs no test here: QSaveFile remembers a write error, and commit()
    // then fails and leaves the old file in place.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        RuntimeError::raise(
            RuntimeError::PathFileAccess,
            QStringLiteral("Path/File access error: %1: %2").arg(path, file.errorString()));
}

// Works in the order open, parse, check, collect, apply. A new check that can raise belongs before
// the loop that calls moveColumn(), because from there on the grid is being changed and nothing
// restores it.
void EventGrid::loadLayout(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        RuntimeError::raise(RuntimeError::FileNotFound, QStringLiteral("File not found: ") + path);
    if (!file.open(QIODevice::ReadOnly))
        RuntimeError::raise(
            RuntimeError::PathFileAccess,
            QStringLiteral("Path/File access error: %1: %2").arg(path, file.errorString()));
    // Layouts are a few kilobytes; a huge file is not one.
    constexpr qint64 kMaxSize = 1 << 20;
    // Tested before readAll(), so that an oversized file is not brought into memory. The limit is
    // 1,048,576 bytes, and a file of exactly that size still passes.
    if (file.size() > kMaxSize)
        malformed(path, QStringLiteral("too large"));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        malformed(path, error.error != QJsonParseError::NoError ? error.errorString()
                                                                : QStringLiteral("not an object"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        malformed(path, QStringLiteral("not a grid layout"));
    // A missing version, or one that is not a whole number, becomes -1 and is refused along with
    // other versions.
    if (root.value(QStringLiteral("version")).toInt(-1) != kVersion)
        malformed(path, QStringLiteral("unsupported version"));

    QList<LayoutColumn> columns;
    const QJsonValue columnsValue = root.value(QStringLiteral("columns"));
    if (!columnsValue.isArray())
        malformed(path, QStringLiteral("columns is not a list"));
    for (const QJsonValue& entry : columnsValue.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue key = o.value(QStringLiteral("key"));
        const QJsonValue visual = o.value(QStringLiteral("visualIndex"));
        const QJsonValue width = o.value(QStringLiteral("width"));
        const QJsonValue visible = o.value(QStringLiteral("visible"));
        // isDouble() holds for every JSON number, so toInt(-1) does the finer test: it gives -1
        // for fractions and for values beyond an int. A width of 133 passes, while 133.5, -5 and
        // 100001 are refused. A width of 0 is accepted.
        if (!entry.isObject() || !key.isString() || !visual.isDouble() || !width.isDouble() ||
            !visible.isBool() || visual.toInt(-1) < 0 || width.toInt(-1) < 0 ||
            width.toInt() > 100000)
            malformed(path, QStringLiteral("bad column entry"));
        columns.append({key.toString(), visual.toInt(), width.toInt(), visible.toBool()});
    }
    const QList<LayoutKey> sort = readKeys(root, QStringLiteral("sortKeys"), path);
    const QList<LayoutKey> group = readKeys(root, QStringLiteral("groupKeys"), path);

    // Everything checked: apply.
    columns.removeIf([this](const LayoutColumn& c) { return columnIndex(c.key) < 0; });
    // Only the relative order counts from here on. If the entries left have visual indices 0, 2
    // and 5, they are applied at places 0, 1 and 2; entries with equal indices keep their order in
    // the file.
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const LayoutColumn& a, const LayoutColumn& b) { return a.visualIndex < b.visualIndex; });
    // The targets rise from 0, left to right, so that a later move need not disturb places already
    // filled. A fit that was posted earlier runs from the event loop, thus only after this
    // function has stopped the fitter.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const LayoutColumn& c = columns[i];
        moveColumn(c.key, static_cast<int>(i));
        setColumnWidth(c.key, c.width);
        setColumnVisible(c.key, c.visible);
    }
    // Converts key texts to column indices. A column listed twice counts at its first place only:
    // Category ascending, DateTime descending, Category descending gives Category ascending, then
    // DateTime descending. Unknown keys have a negative index and are left out.
    auto toKeys = [this](const QList<LayoutKey>& keys) {
        std::vector<GridSortKey> result;
        for (const LayoutKey& k : keys) {
            const int index = columnIndex(k.key);
            const bool seen =
                std::any_of(result.begin(), result.end(),
                            [index](const GridSortKey& r) { return r.column == index; });
            if (index >= 0 && !seen)
                result.push_back({index, k.order});
        }
        return result;
    };
    // The widths are the user's now.
    if (m_fitter)
        m_fitter->stop();
    // One rearrangement for both, so the rows are sorted once.
    m_model->setKeys(toKeys(sort), toKeys(group));
    updateSortIndicator();
    updateGroupByBox();
}

// Starts a new fit, also after a user's drag has ended the last one. The old fitter goes first, so
// that two never set widths on the same header. The new one takes the present widths as its
// minimums, so calling this again does not make the other columns narrower than they are now. With
// an unknown fillKey no column fills, and the fitted columns share the whole width.
void EventGrid::fitColumnsToContents(const QString& fillKey)
{
    delete m_fitter;
    // Date columns are exempt from the cap that makes room for the fill column.
    QList<int> whole;
    for (int i = 0; i < columnCount(); ++i) {
        if (column(i).kind == GridColumnKind::DateTime)
            whole.append(i);
    }
    m_fitter = new eventgrid::ColumnFitter(*m_view, columnIndex(fillKey), whole, this);
}

// Stays true after the first fit, while the fill column still follows the view's width, and turns
// false once a drag or stop() ends that. It is also false when no fit was ever asked for.
bool EventGrid::isFittingColumns() const
{
    return m_fitter && m_fitter->isActive();
}
