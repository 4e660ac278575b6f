#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>

#include <cstdint>

class ResourceComponent;

// The console's detail pane, as the host hands it out through Detail().
class DetailPane
{
public:
    virtual ~DetailPane() = default;
    // Empties the pane; the component always passes 0.
    virtual void DisplayBlank(qint16 mode) = 0;
    // Shows page as HTML; the component always passes 0 as mode.
    virtual void DisplayString(qint16 mode, const QString& page) = 0;
};

// The console's image list handed to init3. Indexes are 1-based.
class ConsoleImageList
{
public:
    virtual ~ConsoleImageList() = default;
    virtual int ListImagesCount() const = 0;
    // Adds picture at index, with no key. An index past Count()+1 fails.
    virtual void ListImagesAdd(int index, const QIcon& picture) = 0;
};

// The label LoadData writes its progress texts into.
class StatusLabel
{
public:
    virtual ~StatusLabel() = default;
    virtual void setCaption(const QString& caption) = 0;
};

// A colour as the console passes it: red in the low byte, then green, then blue.
using ConsoleColor = std::uint32_t;

// The colour a console colour names; bits above blue are ignored.
inline QColor fromConsoleColor(ConsoleColor c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The console that hosts the component. These are all the members the
// component calls; everything runs on the console's user-interface thread.
// A member may throw ComponentError, which the calling operation traps.
class ConsoleHost
{
public:
    virtual ~ConsoleHost() = default;

    // Appends text as one line to the console's debug log.
    virtual void WriteDebugInfo(const QString& text) = 0;
    // Must equal the component's configured caller code.
    virtual QString CallerName() const = 0;
    // The console's locale, as a number or text whose text form names the
    // resource table (for example 409). An invalid value means the console
    // has none.
    virtual QVariant LocalID() const = 0;

    virtual void SetComponentVersion(const QString& version) = 0;
    virtual void SetComponentVersionLevel(const QString& level) = 0;
    virtual void SetComponentVersionLevelNumber(const QString& number) = 0;
    // The component keeps ownership; the pointer stays valid until the
    // component is destroyed.
    virtual void SetStringResources(ResourceComponent* resources) = 0;
    virtual void UseDetail(qint16 use) = 0;

    virtual ConsoleColor GetShortcutBackColor() = 0;
    virtual ConsoleColor GetShortcutForeColor() = 0;

    // The detail pane; null when the console has none.
    virtual DetailPane* Detail() = 0;
    // True when the detail pane is shown; an invalid value counts as false.
    virtual QVariant IsDetailVisible(qint16 which) = 0;

    virtual void UpdateStatusPanel(const QString& text) = 0;
    virtual void RemoveStatusPanel() = 0;
    virtual void EnableTool(const QString& toolId, bool enabled) = 0;
    virtual void SetToolsImageID(const QString& toolId, qint16 a, qint16 b, qint16 c, qint16 d) = 0;
};
