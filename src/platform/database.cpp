#include "platform/database.h"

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
