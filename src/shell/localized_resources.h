#pragma once

#include <QString>

#include <functional>

class ConsoleHost;
class QWidget;
class ResourceFactory;
class UserDialogs;
struct CodeWords;
class FindPanel;

// The string table of the console's locale, with the fallback to 409, held in
// the thread's state.
namespace LocalizedResources
{

inline const QString fallbackLocale = QStringLiteral("409");

// "ORVA_LOG_RS" + locale + ".clsResources".
QString classIdFor(const QString& locale);

// Finds the table of the host's LocalID, else of 409. When neither exists it
// shows "Cannot locate language resource file." through dialogs, titled
// appTitle, and returns false.
bool LoadResources(const ConsoleHost& host, const ResourceFactory& factory, UserDialogs& dialogs,
                   const QString& appTitle);

} // namespace LocalizedResources

// The localized text of id; the empty text while no table is loaded.
QString ResourceText(long id);

// Fetches the severity and type words once (100, 101, 104, 107, 110, 200-202).
void LoadCodeWords(CodeWords& words);

// Sets the seven find panel captions (6000-6006) in order.
void ApplyFindPanelCaptions(FindPanel& panel);

// For a locale other than 409: gives the component its font (reporting a
// failure as "SetFontAttr:err:" + description through writeDebug) and copies
// its name and size to every named child control, and to the column header
// of the control named "grid".
void ApplyLocaleFont(QWidget& component, const std::function<void(const QString&)>& writeDebug);
