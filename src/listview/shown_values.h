#pragma once

#include "store/code_words.h"
#include "store/odbc/odbc_log_store.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class GridRowSource;

// The words and reference identifiers the database list shows in place of
// the codes and keys of its rows.

// The reference identifiers of the database list's rows, looked up a block
// of rows at a time: the list paints a screen of rows with one query instead
// of one per row. Rows are those of one result; clear() when the list
// fetches anew.
class RefIdCache
{
public:
    static constexpr qint32 blockRows = 64;
    void clear() { m_rows.clear(); }
    // The row's reference identifier; throws ComponentError when the block
    // holding it cannot be read.
    std::optional<QString> value(OdbcLogStore& store, const GridRowSource& source, qint32 row);

private:
    QHash<qint32, std::optional<QString>> m_rows;
};

// The shown value of ODBC list column position 3 (type word), 6 (severity
// word) or 9 (reference identifier, looked up through store) for one row of
// source; nothing for any other position, for a type or severity that is
// empty or not a number, and for a row without a "RefID" pair. A failed
// lookup writes one line "RefID lookup failed - " number " - " description
// through writeDebug and gives nothing. Never throws.
std::optional<QString> FetchShownValue(int position, const GridRowSource& source, qint32 row,
                                       const CodeWords& words, OdbcLogStore& store,
                                       const std::function<void(const QString&)>& writeDebug,
                                       RefIdCache* cache = nullptr);
