#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One record of the local event table as a test writes it. Texts are the
// exact bytes stored (Windows-1252); a C field is blank-padded to its width
// and keeps leading and trailing blanks as given.
struct FixtureEvent {
    QDateTime evtDate; // invalid: a blank date-time (eight zero bytes)
    QByteArray evtID;
    std::int32_t evtType = 0;
    QByteArray evtCat;
    QByteArray evtDesc;
    std::int32_t evtSev = 0;
    QByteArray evtSubj;
    QByteArray evtName;
    QByteArray evtRefID;
    QByteArray evtADesc;
    QByteArray evtAVer;
    std::optional<QByteArray> evtBlob; // nullopt: no memo at all (block 0)
};

// An event numbered n: evtID "EVT-n", evtBlob "<evt n='n'/>", the other
// fields fixed, dated n seconds after 2003-01-15 13:45:00.
FixtureEvent numberedEvent(int n);

// n numbered events, 1 to n.
std::vector<FixtureEvent> numberedEvents(int n);

// Writes a Visual FoxPro table of the event layout (evtDate T, evtType and
// evtSev I, the texts C, evtBlob M) and its memo file with the same base
// name and the extension ".FPT", replacing both. The table path should end
// in ".DBF". Fails the test (and returns false) when a file cannot be written.
bool writeEventTable(const QString& tablePath, const std::vector<FixtureEvent>& events);

// Writes the table and its memo file under other names in the same folder,
// then renames them over tablePath's files (the memo first), as a service
// that makes its log anew does: a reader holding the old files keeps them.
bool replaceEventTable(const QString& tablePath, const std::vector<FixtureEvent>& events);

// The bytes of the header and the first records records of a table that
// writeEventTable writes; a file cut there holds exactly those records.
qint64 eventTableBytes(int records);

// The memo file path belonging to a table path.
QString memoPathOf(const QString& tablePath);

#include "store/code_words.h"

// Code words that name their string identifiers ("s100", "s201", ...), so a
// wrong band or type shows at a glance.
inline CodeWords labelledCodeWords()
{
    CodeWords words;
    words.severity0 = QStringLiteral("s100");
    words.severity1to3 = QStringLiteral("s101");
    words.severity4to6 = QStringLiteral("s104");
    words.severity7to9 = QStringLiteral("s107");
    words.other = QStringLiteral("s110");
    words.type0 = QStringLiteral("s200");
    words.type1 = QStringLiteral("s201");
    words.type2 = QStringLiteral("s202");
    return words;
}

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
