/*
 * Picks the string table for the console's locale, keeps it in the state that threadState()
 * returns, and serves texts from it to the find panel's captions and the code words. LoadResources
 * has to succeed before these are filled, since ResourceText gives empty strings while no table is
 * held. The font functions read no table: they set the component's font and then copy its family
 * and size down to its named child widgets.
 */
#include "shell/localized_resources.h"

#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/resources.h"
#include "platform/user_dialogs.h"
#include "search/find_panel.h"
#include "shell/thread_state.h"
#include "store/code_words.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

namespace LocalizedResources
{

// A locale of "409" gives "ORVA_LOG_RS409.clsResources".
QString classIdFor(const QString& locale)
{
    return QStringLiteral("ORVA_LOG_RS") + locale + QStringLiteral(".clsResources");
}

bool LoadResources(const ConsoleHost& host, const ResourceFactory& factory, UserDialogs& dialogs,
                   const QString& appTitle)
{
    ThreadState& state = threadState();
    QString locale;
    // A console that cannot tell its locale gets the fallback.
    FailureTrap::quiet([&] {
        const QVariant id = host.LocalID();
        if (id.isValid() && !id.isNull())
            locale = id.toString().trimmed();
    });
    std::unique_ptr<ResourceComponent> table;
    if (!locale.isEmpty())
        table = factory.create(classIdFor(locale));
    // Reached with an empty locale as well as with one the factory has no table for. The locale is
    // overwritten too, so that the stored one names the table really loaded.
    if (!table) {
        locale = fallbackLocale;
        table = factory.create(classIdFor(locale));
    }
    if (!table) {
        dialogs.showMessage(appTitle, QStringLiteral("Cannot locate language resource file."));
        return false;
    }
    // Stored only once a table is found, so a failed load leaves the earlier locale and table in
    // place.
    state.locale = locale;
    state.resources = std::move(table);
    return true;
}

} // namespace LocalizedResources

QString ResourceText(long id)
{
    const ThreadState& state = threadState();
    return state.resources ? state.resources->GetResourceString(id) : QString();
}

void LoadCodeWords(CodeWords& words)
{
    words = codeWordsFrom(ResourceText);
}

void ApplyFindPanelCaptions(FindPanel& panel)
{
    FindPanel::Captions captions;
    captions.findNow = ResourceText(6000);
    captions.clear = ResourceText(6001);
    captions.find = ResourceText(6002);
    captions.dateRange = ResourceText(6003);
    captions.search = ResourceText(6004);
    captions.searchIn = ResourceText(6005);
    captions.lookFor = ResourceText(6006);
    panel.setCaptions(captions);
}

namespace
{

// The component's font for a locale other than 409: the application's font,
// which the desktop chooses to cover the user's language.
void SetFontAttr(QWidget& component)
{
    // Both checks raise before setFont, so a failure leaves the component's font wholly unchanged.
    const QFont source = QApplication::font();
    QFont font = component.font();
    if (source.family().isEmpty())
        RuntimeError::raise(RuntimeError::InvalidPropertyValue,
                            QStringLiteral("No font name is available"));
    font.setFamily(source.family());
    // Qt reports a point size of -1 for a font whose size was set in pixels.
    if (source.pointSizeF() <= 0)
        RuntimeError::raise(RuntimeError::InvalidPropertyValue,
                            QStringLiteral("No font size is available"));
    font.setPointSizeF(source.pointSizeF());
    component.setFont(font);
}

void SetDefaultFont(QWidget& component)
{
    const QFont own = component.font();
    const auto children = component.findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Only the component's own controls carry names; the inner parts of a
        // control (scroll bars, viewports) are left to the control itself.
        if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Starting from the child's own font keeps its weight and slant; only family and size
        // change.
        QFont f = child->font();
        f.setFamily(own.family());
        f.setPointSizeF(own.pointSizeF());
        child->setFont(f);
        // The headers are found by type, since the name test above passes over unnamed ones.
        if (child->objectName() == QLatin1String("grid")) {
            for (QHeaderView* header : child->findChildren<QHeaderView*>()) {
                QFont h = header->font();
                h.setFamily(own.family());
                h.setPointSizeF(own.pointSizeF());
                header->setFont(h);
            }
        }
    }
}

} // namespace

void ApplyLocaleFont(QWidget& component, const std::function<void(const QString&)>& writeDebug)
{
    // A failure here is only logged; the children then get the font the component already had.
    FailureTrap::answer([&] { SetFontAttr(component); },
                        [&](const ComponentError& e) {
                            writeDebug(QStringLiteral("SetFontAttr:err:") + e.description());
                        });
    SetDefaultFont(component);
}
