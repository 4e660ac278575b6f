#pragma once

#include "store/code_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

// One event as read from either store. Each field carries the name of its
// column in the ODBC table `evt`; eventFieldNames() gives the local table's
// spelling. A field that a store does not have stays empty (0 for the codes,
// an invalid date-time) for events of that store.
struct EventRecord {
    QString ID;               // record identifier, as stored; ODBC only (local: record number)
    QDateTime evtDate;        // date and time of the event
    QString evtID;            // the event's own identifier
    std::int32_t evtType = 0; // type code: 0, 1, 2 known (TypeText)
    QString evtCategory;      // local `evtCat`
    QString evtDesc;
    std::int32_t evtSeverity = 0; // severity code 0 to 9 (SeverityText); local `evtSev`
    QString evtSubj;
    QString evtName;
    QString evtRefID;       // ODBC: the "RefID" pair of `evt_nvp`
    QString evtWkID;        // ODBC only
    QString evtWkDesc;      // ODBC only
    QString evtWkLoc;       // ODBC only
    QString evtOS;          // ODBC only
    QString evtAgentDLLVer; // ODBC only
    QString evtSrcUser;     // ODBC only
    QString evtSrcIP;       // ODBC only
    QString evtSrcHost;     // ODBC only
    QString evtAgentDesc;   // local `evtADesc`
    QString evtAgentID;     // ODBC only
    QString evtAgentVer;    // local `evtAVer`
    QString evtBlob;        // local only: the XML memo of name/value data (ODBC: rows of `evt_nvp`)
};

// The type word of a type code: 0, 1 and 2 their own words, anything else
// the word for other values. Never fails.
QString TypeText(qint16 code, const CodeWords& words);

// The severity word of the code's band: 0; 1 to 3; 4 to 6; 7 to 9; anything
// else (negative codes included) the word for other values. Never fails.
QString SeverityText(qint16 code, const CodeWords& words);

// The spelling of one event field in each store. A null pointer means the
// store has no such field.
struct EventFieldName {
    const char* odbcColumn; // column of `evt` (evtRefID: the column the ODBC list binds)
    const char* localField; // field of the local table, at most 10 characters
};

// Every field of EventRecord, in its declaration order.
const std::array<EventFieldName, 22>& eventFieldNames();

// The local field for an ODBC column name (compared without regard to case),
// the empty array when the local table has no such field.
QByteArray localFieldName(const QString& odbcColumn);

// The ODBC column for a local field name (compared without regard to case),
// the empty text when `evt` has no such column.
QString odbcColumnName(const QByteArray& localField);

// The local table's field names that the store reads.
namespace LocalField
{
constexpr char evtDate[] = "evtDate";
constexpr char evtID[] = "evtID";
constexpr char evtType[] = "evtType";
constexpr char evtCat[] = "evtCat";
constexpr char evtDesc[] = "evtDesc";
constexpr char evtSev[] = "evtSev";
constexpr char evtSubj[] = "evtSubj";
constexpr char evtName[] = "evtName";
constexpr char evtRefID[] = "evtRefID";
constexpr char evtADesc[] = "evtADesc";
constexpr char evtAVer[] = "evtAVer";
constexpr char evtBlob[] = "evtBlob";
} // namespace LocalField
