#pragma once

// What the tests of the list units share: recorders for the hooks a list is
// given, a row read as one string, and QAbstractItemModelTester on a grid's
// model.

#include "listview/list_hooks.h"
#include "platform/grid.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <gtest/gtest.h>

// Records what a list asks of the console, one line each: "debug ...",
// "status ...", "status removed", "note ...", "selected".
struct HookLog {
    QStringList lines;

    // The lines that start with prefix, and takes them off the log.
    QStringList take(const QString& prefix)
    {
        QStringList taken;
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->startsWith(prefix)) {
                taken << *it;
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    void fill(ListHooks& hooks)
    {
        hooks.writeDebug = [this](const QString& l) { lines << QStringLiteral("debug ") + l; };
        // A text names its identifier, so a wrong one shows at a glance.
        hooks.text = [](long id) { return QStringLiteral("s%1").arg(id); };
        hooks.showStatus = [this](const QString& t) { lines << QStringLiteral("status ") + t; };
        hooks.removeStatus = [this] { lines << QStringLiteral("status removed"); };
        hooks.noteStatus = [this](const QString& t) { lines << QStringLiteral("note ") + t; };
        hooks.showSelected = [this] { lines << QStringLiteral("selected"); };
    }
};

// The rows of a list as its headless read gives them, one string a row:
// its display row, then the cells of the columns joined by " | "; "row: -"
// for a row the list lacks.
template <typename List>
QString readRows(List& list, const QList<int>& rows, const QList<int>& columns)
{
    QStringList out;
    list.readRows(rows, columns, [&](int row, const QList<QStringView>& values) {
        QStringList cells;
        for (QStringView v : values)
            cells << v.toString();
        out << QString::number(row) + QStringLiteral(": ") +
                   (values.isEmpty() ? QStringLiteral("-") : cells.join(QStringLiteral(" | ")));
    });
    return out.join(QLatin1Char('\n'));
}

// Attaches QAbstractItemModelTester to a grid's model for the life of a
// test and fails the test on any complaint it makes.
class ModelCheck
{
public:
    explicit ModelCheck(const EventGrid& grid)
        : m_previous((failures().clear(), qInstallMessageHandler(record))),
          m_tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }
    ~ModelCheck()
    {
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(failures().isEmpty()) << failures().join(QLatin1Char('\n')).toStdString();
    }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

private:
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && qstrcmp(context.category, "qt.modeltest") == 0)
            failures().append(message);
    }

    QtMessageHandler m_previous;
    QAbstractItemModelTester m_tester;
};
