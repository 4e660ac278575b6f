#include "platform/database.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

// Case is ignored, and the first match wins when two columns share a name. A result of -1 makes
// value() answer with an invalid QVariant.
int QueryResult::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant QueryResult::value(std::size_t r, const QString& name) const
{
    const int c = columnIndex(name);
    if (c < 0 || r >= rows.size() || c >= rows[r].size())
        return QVariant();
    return rows[r].at(c);
}

void RowStore::reset(int columns)
{
    m_columns = std::max(0, columns);
    // The memory of a first screen or so is kept for the next rows; that of
    // a long list read to its end goes.
    constexpr std::size_t keptBytes = 4u * 1024u * 1024u;
    // clear() keeps a vector's capacity, so swapping with an empty temporary is what gives the
    // memory back. If either buffer is over the limit, both are released.
    if (m_bytes.capacity() > keptBytes || m_cells.capacity() * sizeof(Cell) > keptBytes) {
        std::vector<Cell>().swap(m_cells);
        std::vector<char>().swap(m_bytes);
    }
    m_cells.clear();
    m_bytes.clear();
    m_variants.clear();
}

void RowStore::appendCell(Kind kind, const void* data, std::size_t bytes)
{
    // Each value starts on an 8-byte boundary, so it can be read in place.
    const std::size_t offset = (m_bytes.size() + 7) & ~std::size_t(7);
    m_bytes.insert(m_bytes.end(), offset - m_bytes.size(), '\0');
    const char* from = static_cast<const char*>(data);
    m_bytes.insert(m_bytes.end(), from, from + bytes);
    m_cells.push_back({static_cast<quint32>(offset), static_cast<qint32>(bytes), kind});
}

void RowStore::appendNull(Kind kind)
{
    // A length of -1 marks null, which keeps it apart from an empty text or binary value of length
    // 0. The kind is kept so that value() can return a null of the right type.
    m_cells.push_back({0, -1, kind});
}

void RowStore::appendValue(const QVariant& value)
{
    m_cells.push_back({static_cast<quint32>(m_variants.size()), 0, Kind::Variant});
    m_variants.push_back(value);
}

void RowStore::appendRow(const QVariantList& row)
{
    // Adds exactly m_columns cells whatever the length of row: missing values become invalid
    // variants and surplus ones are dropped. A different count would shift every later row.
    for (int c = 0; c < m_columns; ++c)
        appendValue(c < row.size() ? row.at(c) : QVariant());
}

// Removes the last m_columns cells together with their data, so it expects the last row to be
// complete. Does nothing when there is less than one row.
void RowStore::popRow()
{
    if (m_cells.size() < std::size_t(m_columns) || m_columns == 0)
        return;
    const std::size_t first = m_cells.size() - std::size_t(m_columns);
    // npos means the row stored nothing in that buffer; being the largest value, it also lets
    // std::min take the first real offset.
    std::size_t bytes = std::string::npos, variants = std::string::npos;
    for (std::size_t i = first; i < m_cells.size(); ++i) {
        const Cell& cell = m_cells[i];
        if (cell.kind == Kind::Variant)
            variants = std::min<std::size_t>(variants, cell.offset);
        else if (cell.bytes >= 0)
            bytes = std::min<std::size_t>(bytes, cell.offset);
    }
    // Data is appended in cell order, so cutting each buffer at the row's lowest offset leaves
    // earlier rows intact. Alignment padding before that offset may remain; the next append rounds
    // up to the same place.
    m_cells.resize(first);
    if (variants != std::string::npos)
        m_variants.resize(variants);
    if (bytes != std::string::npos)
        m_bytes.resize(bytes);
}

namespace
{

// The type a null cell reports, matching what value() returns for a filled cell of the same kind.
QMetaType metaTypeOf(RowStore::Kind kind)
{
    switch (kind) {
    case RowStore::Kind::Int:
        return QMetaType::fromType<int>();
    case RowStore::Kind::BigInt:
        return QMetaType::fromType<qlonglong>();
    case RowStore::Kind::Bool:
        return QMetaType::fromType<bool>();
    case RowStore::Kind::Double:
        return QMetaType::fromType<double>();
    case RowStore::Kind::DateTime:
        return QMetaType::fromType<QDateTime>();
    case RowStore::Kind::Date:
        return QMetaType::fromType<QDate>();
    case RowStore::Kind::Time:
        return QMetaType::fromType<QTime>();
    case RowStore::Kind::Binary:
        return QMetaType::fromType<QByteArray>();
    case RowStore::Kind::Text:
    case RowStore::Kind::Latin1Text:
    case RowStore::Kind::Variant:
        break;
    }
    return QMetaType::fromType<QString>();
}

} // namespace

QVariant RowStore::value(std::size_t r, int c) const
{
    // Outside the table the answer is an invalid QVariant, whereas a null cell below gives a null
    // one that still has its type.
    if (c < 0 || c >= m_columns || r >= size())
        return QVariant();
    const Cell& cell = m_cells[r * std::size_t(m_columns) + std::size_t(c)];
    if (cell.kind == Kind::Variant)
        return m_variants[cell.offset];
    if (cell.bytes < 0)
        return QVariant(metaTypeOf(cell.kind));
    const char* data = m_bytes.data() + cell.offset;
    switch (cell.kind) {
    case Kind::Text:
        // The length is in bytes and QString wants UTF-16 units, so 10 bytes make 5 characters.
        return QString(reinterpret_cast<const QChar*>(data), cell.bytes / qsizetype(sizeof(QChar)));
    case Kind::Latin1Text:
        return QString::fromLatin1(data, cell.bytes);
    case Kind::Int: {
        qint32 v = 0;
        std::memcpy(&v, data, sizeof(v));
        return QVariant(static_cast<int>(v));
    }
    case Kind::BigInt: {
        qint64 v = 0;
        std::memcpy(&v, data, sizeof(v));
        return QVariant(static_cast<qlonglong>(v));
    }
    case Kind::Bool:
        return QVariant(*data != 0);
    case Kind::Double: {
        double v = 0;
        std::memcpy(&v, data, sizeof(v));
        return QVariant(v);
    }
    case Kind::DateTime:
    case Kind::Date:
    case Kind::Time: {
        DateParts v{};
        std::memcpy(&v, data, sizeof(v));
        if (cell.kind == Kind::Date)
            return QVariant(QDate(v.year, v.month, v.day));
        if (cell.kind == Kind::Time)
            return QVariant(QTime(v.hour, v.minute, v.second));
        // The stored parts are taken as UTC and keep their milliseconds; a Time cell above drops
        // them.
        return QDateTime(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second, v.msec),
                         Qt::UTC);
    }
    case Kind::Binary:
        return QVariant(QByteArray(data, cell.bytes));
    case Kind::Variant:
        break;
    }
    return QVariant();
}

// Fetches through a QVariantList, so each cell lands in rows as a Variant. On false, rows is left
// unchanged.
bool DatabaseCursor::fetchInto(RowStore& rows)
{
    QVariantList row;
    if (!fetch(row))
        return false;
    rows.appendRow(row);
    return true;
}

DatabaseWaitPump eventLoopDatabaseWaitPump()
{
    return [](const std::function<bool()>& finished, int sliceMs) {
        if (QCoreApplication::closingDown())
            return false;
        QEventLoop loop;
        bool ownEnd = false;
        // The call's end is looked for every few milliseconds rather than
        // signalled: the connection's thread knows nothing of event loops,
        // and a call that reaches the pump is a slow one already.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished()) {
                ownEnd = true;
                loop.quit();
            }
        });
        QTimer slice;
        slice.setSingleShot(true);
        QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
            ownEnd = true;
            loop.quit();
        });
        poll.start();
        slice.start(sliceMs);
        loop.exec();
        // An end that was not ours: the application is quitting, which ends
        // every event loop of the thread.
        return ownEnd && !QCoreApplication::closingDown();
    };
}

void runWhenDatabaseIdle(QObject* context, std::function<void()> what)
{
    if (!databaseWaitPending()) {
        what();
        return;
    }
    constexpr int retryMs = 100;
    QTimer::singleShot(retryMs, context, [context, what = std::move(what)]() mutable {
        runWhenDatabaseIdle(context, std::move(what));
    });
}
