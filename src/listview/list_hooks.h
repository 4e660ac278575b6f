#pragma once

#include "platform/component_error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class EventGrid;

// What a list asks of the console around it. The component fills these
// with its console host; a test with recorders.
struct ListHooks {
    FailureTrap::LineWriter writeDebug;
    // The string resources' text of an identifier.
    std::function<QString(long)> text;
    // Puts a notice in the console's status panel, or takes it away (the
    // paused refresh only: the panel holds the component's own notices).
    // Both throw ComponentError when there is no console.
    std::function<void(const QString&)> showStatus;
    std::function<void()> removeStatus;
    // The refresh's time and count, in the list's own line of the filter
    // bar.
    std::function<void(const QString&)> noteStatus;
    // The selection moved: the detail pane shows the selected event (where
    // the console shows it). Throws ComponentError.
    std::function<void()> showSelected;
};

// Receives one row of a list read without the console: its display row and
// the texts of the columns asked for, or no texts for a row the list lacks.
// The texts hold only during the call.
using ListRowSink = std::function<void(int row, const QList<QStringView>& values)>;

// Reads rows of a list cell by cell, with the buffers kept between rows.
class CellReader
{
public:
    CellReader(EventGrid& list, const QList<int>& columns);
    // Hands sink the row's cells in the columns, or no texts for a row
    // outside 1..displayRowCount.
    void read(int row, const ListRowSink& sink);

private:
    EventGrid& m_list;
    const QList<int>& m_columns;
    qint32 m_rows;
    QList<QStringView> m_views;
    QStringList m_texts;
};
