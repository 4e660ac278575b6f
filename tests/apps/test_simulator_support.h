/*
 * Runs the simulator and the Python interpreter as child processes and turns what they leave
 * behind into values a test can compare. A table goes through an embedded Python script that
 * prints JSON, and that JSON is parsed back into a Qt object. Records read that way and events
 * taken straight from the generator are both flattened to one line of text in the same layout, so
 * a plain string comparison shows whether a table holds what was generated. Helpers that fail
 * report it to googletest and then return an empty or default result, so the calling test goes on
 * running. Tests that need dbfread check for it first and are skipped without it.
 */
#pragma once

// Helpers of the simulator tests: running eventbus-sim, and reading tables
// back through an independent reader, Debian's python3-dbfread.

#include "simulator/event_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace simtest
{

inline QString simulatorPath()
{
    // The macro has to expand to a string literal, because the path is formed by joining adjacent
    // literals at compile time.
    return QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/eventbus-sim");
}

inline const char* debianPython()
{
    return "/usr/bin/python3";
}

struct ProgramRun {
    // Stays -1 when the program did not start, timed out or crashed, so such a run cannot pass for
    // exit code 0.
    int exitCode = -1;
    QString errors;
};

// Runs eventbus-sim to its end.
inline ProgramRun runSimulator(const QStringList& arguments)
{
    QProcess p;
    p.start(simulatorPath(), arguments);
    ProgramRun run;
    // The limit is 120000 ms, two minutes; a hanging simulator then fails the test instead of
    // blocking the whole run.
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        ADD_FAILURE() << "eventbus-sim did not run: " << p.errorString().toStdString();
        p.kill();
        // Waits for the killed process to go away, so that the QProcess is not destroyed while its
        // child still runs.
        p.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Dumps a table as JSON: the header facts, the field list, and every record
// (live and deleted) with T values as "YYYY-MM-DDThh:mm:ss.zzz" and each memo
// field's XML also given as "<FIELD>#pairs", the texts of the children of
// every NVP element in document order. Exit code 3: dbfread is missing.
inline const char* dumpScript()
{
    // The PY delimiter lets the script contain quotes and parentheses freely. json.dump escapes
    // non-ASCII characters by default, so the output does not depend on the locale of the child
    // process.
    return R"PY(
import datetime, json, sys
import xml.etree.ElementTree as ET
try:
    import dbfread
except ImportError:
    sys.exit(3)

path = sys.argv[1]
table = dbfread.DBF(path, load=True)
with open(path, 'rb') as f:
    raw = f.read(32)
memo_fields = [f.name for f in table.fields if f.type == 'M']

def value(v):
    if isinstance(v, datetime.datetime):
        return v.replace(microsecond=0).isoformat() + '.%03d' % round(v.microsecond / 1000)
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, bytes):
        return 'hex:' + v.hex()
    return v

def pairs(text):
    try:
        root = ET.fromstring(text)
    except (ET.ParseError, TypeError):
        return None
    return [[''.join(child.itertext()) for child in nvp] for nvp in root.iter('NVP')]

def record(r):
    out = {name: value(v) for name, v in r.items()}
    for name in memo_fields:
        out[name + '#pairs'] = pairs(r[name])
    return out

json.dump({
    'version': raw[0], 'flags': raw[28], 'codepage': raw[29],
    'date': table.date.isoformat() if table.date else None,
    'headerlen': table.header.headerlen, 'recordlen': table.header.recordlen,
    'numrecords': table.header.numrecords,
    'fields': [[f.name, f.type, f.length] for f in table.fields],
    'records': [record(r) for r in table.records],
    'deleted': [record(r) for r in table.deleted],
}, sys.stdout)
)PY";
}

// Why dbfread cannot be used here; empty when it can.
inline QString dbfreadMissing()
{
    if (!QFileInfo::exists(QString::fromLatin1(debianPython())))
        return QStringLiteral("Debian's %1 is missing").arg(QString::fromLatin1(debianPython()));
    QProcess p;
    p.start(QString::fromLatin1(debianPython()),
            {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    p.waitForFinished();
    // An import that fails makes Python exit with a nonzero code, which is all that is looked at
    // here.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("python3-dbfread is not installed (apt-get install python3-dbfread)");
    return {};
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; it must
// be used directly in the test body. The do/while makes it one statement that takes a semicolon.
#define SKIP_WITHOUT_DBFREAD()                                                                     \
    do {                                                                                           \
        const QString why = simtest::dbfreadMissing();                                             \
        if (!why.isEmpty())                                                                        \
            GTEST_SKIP() << why.toStdString();                                                     \
    } while (false)

// The table as dbfread reads it; an empty object (and a test failure) when
// it cannot.
inline QJsonObject readWithDbfread(const QString& dbfPath)
{
    QProcess p;
    p.start(QString::fromLatin1(debianPython()),
            {QStringLiteral("-c"), QString::fromUtf8(dumpScript()), dbfPath});
    // The script's exit code 3 for a missing dbfread also lands here as a failure, so tests use
    // SKIP_WITHOUT_DBFREAD before they read a table.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "dbfread could not read " << dbfPath.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    // A document that did not parse gives an empty object below, so lookups in the result yield
    // undefined values and do not crash.
    if (!doc.isObject())
        ADD_FAILURE() << "dbfread's dump is not JSON: " << error.errorString().toStdString();
    return doc.object();
}

// Joins the children of a pair with '=' and the pairs with "; ", so
// [["RefID","A-1"],["Action","Block"]] becomes "RefID=A-1; Action=Block". A null, which the script
// gives for XML it cannot parse, becomes empty text.
inline QString pairsText(const QJsonValue& pairs)
{
    QStringList out;
    for (const QJsonValue& p : pairs.toArray()) {
        QStringList parts;
        for (const QJsonValue& child : p.toArray())
            parts << child.toString();
        out << parts.join(QLatin1Char('='));
    }
    return out.join(QStringLiteral("; "));
}

// Must keep the separators of the JSON overload, since the two results are compared with each
// other.
inline QString pairsText(const std::vector<NameValuePair>& pairs)
{
    QStringList out;
    for (const NameValuePair& p : pairs)
        out << p.name + QLatin1Char('=') + p.value;
    return out.join(QStringLiteral("; "));
}

// One record of the event log, read by dbfread, as one line.
inline std::string rowText(const QJsonObject& r)
{
    // The default -1 makes a missing or non-numeric column visible; 0 would look like a valid type
    // or severity.
    return QStringList{r[QLatin1String("EVTDATE")].toString(),
                       r[QLatin1String("EVTID")].toString(),
                       QString::number(r[QLatin1String("EVTTYPE")].toInt(-1)),
                       r[QLatin1String("EVTCAT")].toString(),
                       r[QLatin1String("EVTDESC")].toString(),
                       QString::number(r[QLatin1String("EVTSEV")].toInt(-1)),
                       r[QLatin1String("EVTSUBJ")].toString(),
                       r[QLatin1String("EVTNAME")].toString(),
                       r[QLatin1String("EVTREFID")].toString(),
                       r[QLatin1String("EVTADESC")].toString(),
                       r[QLatin1String("EVTAVER")].toString(),
                       pairsText(r[QLatin1String("EVTBLOB#pairs")])}
        .join(QStringLiteral(" | "))
        .toStdString();
}

// The same line for a generated event.
inline std::string rowText(const SecurityEvent& e)
{
    // Order of columns, separator and the three millisecond digits must match the overload for
    // dbfread records; a change in one needs the same change in the other.
    return QStringList{e.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                       e.id,
                       QString::number(e.type),
                       e.category,
                       e.description,
                       QString::number(e.severity),
                       e.subject,
                       e.name,
                       e.refId,
                       e.agentDescription,
                       e.agentVersion,
                       pairsText(e.pairs)}
        .join(QStringLiteral(" | "))
        .toStdString();
}

inline QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns from this function only, which is why it returns void; the calling test
    // continues after the failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file of a folder by name, with its bytes.
inline QMap<QString, QByteArray> folderSnapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    // Hidden files are included so that leftover dot files show up in a comparison; subfolders are
    // not looked into. The map sorts by name, so two snapshots compare independently of directory
    // order.
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        out.insert(name, fileBytes(QDir(dir).filePath(name)));
    return out;
}

} // namespace simtest
