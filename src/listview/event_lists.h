#pragma once

#include "platform/grid.h"

#include <QString>
#include <QStringList>

#include <functional>

class ConsoleHost;

// Set-up, layouts and shared toggles of the two event lists: `grid` over the
// local store and `grid2` over the database.
namespace EventLists
{

using TextLookup = std::function<QString(long)>;
using DebugWriter = std::function<void(const QString&)>;

// Builds both lists from scratch (9 and 21 columns, newest first, group-by
// box and navigator shown, the host's shortcut back colour). A failing step
// writes "ERROR 190 - ..." and the set-up goes on; always true.
bool initGrid(EventGrid& grid, EventGrid& grid2, ConsoleHost* host, const TextLookup& text,
              const DebugWriter& writeDebug);

// The mark of each severity word of the string resources: High, Medium,
// Low, Information; none for any other text.
GridMarkReader severityMarks(const TextLookup& text);

// Applies grid.dat and grid2.dat from folder when present, then the
// "Columns" entries of the options file to grid2. Failures write
// "ERROR 140 - ..." and the next step runs.
void LoadLayouts(EventGrid& grid, EventGrid& grid2, const QString& folder,
                 const QString& optionsPath, const DebugWriter& writeDebug);

// Empties grid and saves both layouts to folder. Failures write
// "ERROR 150 - ..." and the next step runs.
void SaveLayouts(EventGrid& grid, EventGrid& grid2, const QString& folder,
                 const DebugWriter& writeDebug);

// Shows grid2's column strColName when strVisible is exactly "1", hides it
// otherwise. Throws ComponentError 9 for a name that is no column of grid2.
void SetColumnVisibility(EventGrid& grid2, const QString& strColName, const QString& strVisible);

// The columns of list, all or only the shown ones, in the order the list
// shows them.
QList<int> displayColumns(const EventGrid& list, bool all);

// The headless reads of a list: the captions and keys of its columns (all
// or the shown ones) in display order, and a display row's (1-based) texts
// in those columns, none for a row outside the list.
QStringList columnCaptions(const EventGrid& list, bool all);
QStringList columnKeys(const EventGrid& list, bool all);
QStringList rowTexts(const EventGrid& list, int row, bool all);
// Makes a display row (1-based) the current one; false for a row outside
// the list.
bool selectRow(EventGrid& list, int row);

// Both lists take the opposite of grid's state.
void ToggleGroupByBox(EventGrid& grid, EventGrid& grid2);
void ToggleRecordNavigator(EventGrid& grid, EventGrid& grid2);

// "ID_Log_RecordNav\0" when grid shows its navigator, then
// "ID_Log_GroupByBox\0" when it shows its group-by box.
QString checkedTools(const EventGrid& grid);

} // namespace EventLists
