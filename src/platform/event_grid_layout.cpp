// Layout files of EventGrid: versioned JSON.
//
//     {"format": "EventGridLayout", "version": 2,
//      "columns":   [{"key": "DateTime", "visualIndex": 0, "width": 160, "visible": true,
//                     "fitted": true}, ...],
//      "fittedFor": {"locale": "de_DE", "font": "<QFont::toString()>"},
//      "sortKeys":  [{"key": "DateTime", "order": "descending"}],
//      "groupKeys": [{"key": "Category", "order": "ascending"}]}
//
// "fitted" marks a width the automatic fit gave (not the user), and
// "fittedFor" the locale and font the fit measured with: a date in another
// language or a larger font needs another width, which only those columns
// are given again. Version 1 files, without either, are read as before,
// every width as saved.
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
#include <QLocale>
#include <QSaveFile>
#include <QTableView>

#include <algorithm>

namespace
{

const QString kFormat = QStringLiteral("EventGridLayout");
constexpr int kVersion = 2;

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

struct LayoutColumn {
    QString key;
    int visualIndex;
    int width;
    bool visible;
    bool fitted;
};

QJsonObject fitContext(const QString& locale, const QString& font)
{
    return QJsonObject{{QStringLiteral("locale"), locale}, {QStringLiteral("font"), font}};
}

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
    for (int i = 0; i < columnCount(); ++i) {
        const GridColumnSpec c = column(i);
        columns.append(QJsonObject{{QStringLiteral("key"), c.key},
                                   {QStringLiteral("visualIndex"), header->visualIndex(i)},
                                   {QStringLiteral("width"), c.width},
                                   {QStringLiteral("visible"), c.visible},
                                   {QStringLiteral("fitted"), m_fittedColumns.contains(i)}});
    }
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
    // A list never fitted (never shown) says nothing of a locale or font:
    // its automatic widths are fitted wherever it is shown next.
    QJsonObject written = root;
    if (!m_fitLocale.isEmpty())
        written.insert(QStringLiteral("fittedFor"), fitContext(m_fitLocale, m_fitFont));
    // Written beside the old file and renamed over it: a failed save leaves
    // the earlier layout whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        RuntimeError::raise(
            RuntimeError::PathFileAccess,
            QStringLiteral("Path/File access error: %1: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(written).toJson(QJsonDocument::Indented));
    if (!file.commit())
        RuntimeError::raise(
            RuntimeError::PathFileAccess,
            QStringLiteral("Path/File access error: %1: %2").arg(path, file.errorString()));
}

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
    const int version = root.value(QStringLiteral("version")).toInt(-1);
    if (version != 1 && version != kVersion)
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
        const QJsonValue fitted = o.value(QStringLiteral("fitted"));
        if (!entry.isObject() || !key.isString() || !visual.isDouble() || !width.isDouble() ||
            !visible.isBool() || visual.toInt(-1) < 0 || width.toInt(-1) < 0 ||
            width.toInt() > 100000 || !(fitted.isUndefined() || fitted.isBool()))
            malformed(path, QStringLiteral("bad column entry"));
        columns.append(
            {key.toString(), visual.toInt(), width.toInt(), visible.toBool(), fitted.toBool()});
    }
    const QJsonValue fittedFor = root.value(QStringLiteral("fittedFor"));
    if (!fittedFor.isUndefined() && !fittedFor.isObject())
        malformed(path, QStringLiteral("fittedFor is not an object"));
    const QList<LayoutKey> sort = readKeys(root, QStringLiteral("sortKeys"), path);
    const QList<LayoutKey> group = readKeys(root, QStringLiteral("groupKeys"), path);

    // Everything checked: apply.
    columns.removeIf([this](const LayoutColumn& c) { return columnIndex(c.key) < 0; });
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const LayoutColumn& a, const LayoutColumn& b) { return a.visualIndex < b.visualIndex; });
    QList<int> fitted;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const LayoutColumn& c = columns[i];
        moveColumn(c.key, static_cast<int>(i));
        setColumnWidth(c.key, c.width);
        setColumnVisible(c.key, c.visible);
        if (c.fitted)
            fitted.append(columnIndex(c.key));
    }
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
    // The widths are the user's now, but for those the fit gave for
    // another locale or font: they are fitted again.
    if (m_fitter)
        m_fitter->stop();
    m_fittedColumns = fitted;
    m_fitLocale = fittedFor.toObject().value(QStringLiteral("locale")).toString();
    m_fitFont = fittedFor.toObject().value(QStringLiteral("font")).toString();
    if (!fitted.isEmpty() &&
        (m_fitLocale != QLocale().name() || m_fitFont != m_view->font().toString()))
        startFit(columnIndex(m_fillKey), fitted);
    // One rearrangement for both, so the rows are sorted once.
    std::vector<GridSortKey> sortKeys = toKeys(sort);
    std::vector<GridSortKey> groupKeys = toKeys(group);
    const bool changed = sortKeys != m_model->arrangement().sortKeys() ||
                         groupKeys != m_model->arrangement().groupKeys();
    m_model->setKeys(std::move(sortKeys), std::move(groupKeys));
    updateSortIndicator();
    updateGroupByBox();
    if (changed)
        emit keysChanged();
}

void EventGrid::fitColumnsToContents(const QString& fillKey)
{
    m_fillKey = fillKey;
    startFit(columnIndex(fillKey), {});
}

void EventGrid::startFit(int fillColumn, const QList<int>& only)
{
    delete m_fitter;
    QList<int> whole;
    // The least widths are those the columns were made with, whatever a
    // layout set since.
    QHash<int, int> minimum;
    for (int i = 0; i < columnCount(); ++i) {
        const GridColumnSpec& c = m_model->columns()[static_cast<std::size_t>(i)];
        if (c.kind == GridColumnKind::DateTime)
            whole.append(i);
        minimum.insert(i,
                       c.width >= 0 ? c.width : m_view->horizontalHeader()->defaultSectionSize());
    }
    m_fitter = new eventgrid::ColumnFitter(*m_view, fillColumn, whole, minimum, only, this);
    connect(m_fitter, &eventgrid::ColumnFitter::columnFitted, this, [this](int logical) {
        if (!m_fittedColumns.contains(logical))
            m_fittedColumns.append(logical);
        m_fitLocale = QLocale().name();
        m_fitFont = m_view->font().toString();
    });
}

// Stays true after the first fit, while the fill column still follows the view's width, and turns
// false once a drag or stop() ends that. It is also false when no fit was ever asked for.
bool EventGrid::isFittingColumns() const
{
    return m_fitter && m_fitter->isActive();
}
