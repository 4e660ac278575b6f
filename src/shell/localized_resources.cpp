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
    if (!table) {
        locale = fallbackLocale;
        table = factory.create(classIdFor(locale));
    }
    if (!table) {
        dialogs.showMessage(appTitle, QStringLiteral("Cannot locate language resource file."));
        return false;
    }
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
    words.severity0 = ResourceText(100);
    words.severity1to3 = ResourceText(101);
    words.severity4to6 = ResourceText(104);
    words.severity7to9 = ResourceText(107);
    words.other = ResourceText(110);
    words.type0 = ResourceText(200);
    words.type1 = ResourceText(201);
    words.type2 = ResourceText(202);
}

void ApplyFindPanelCaptions(FindPanel& panel)
{
    panel.SSCommand1->setText(ResourceText(6000));
    panel.SSCommand2->setText(ResourceText(6001));
    panel.SSCommand4->setText(ResourceText(6002));
    panel.SSCommand5->setText(ResourceText(6003));
    panel.SSCommand88->setText(ResourceText(6004));
    panel.Label1->setText(ResourceText(6005));
    panel.lblLookFor->setText(ResourceText(6006));
}

namespace
{

// The component's font for a locale other than 409: the application's font,
// which the desktop chooses to cover the user's language.
void SetFontAttr(QWidget& component)
{
    const QFont source = QApplication::font();
    QFont font = component.font();
    if (source.family().isEmpty())
        RuntimeError::raise(RuntimeError::InvalidPropertyValue,
                            QStringLiteral("No font name is available"));
    font.setFamily(source.family());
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
        QFont f = child->font();
        f.setFamily(own.family());
        f.setPointSizeF(own.pointSizeF());
        child->setFont(f);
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
    FailureTrap::answer([&] { SetFontAttr(component); },
                        [&](const ComponentError& e) {
                            writeDebug(QStringLiteral("SetFontAttr:err:") + e.description());
                        });
    SetDefaultFont(component);
}
