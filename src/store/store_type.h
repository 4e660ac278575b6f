#pragma once

#include <QtGlobal>

// Where the lists read their events: the local table the event service
// writes, or a database through an ODBC data source. The settings keep it as
// its number ("Type"), so the numbers are fixed; a stored number that is none
// of these is kept as it is and chooses no store.
enum class StoreType : qint16 {
    Unset = 0,
    Local = 1,
    Database = 2,
};

inline qint16 storeTypeNumber(StoreType type)
{
    return static_cast<qint16>(type);
}

inline StoreType storeTypeFromNumber(qint16 number)
{
    return static_cast<StoreType>(number);
}
