/*
 * Loads the built log viewer library through Qt's plugin loader and checks it from outside: the
 * object it exposes, the tool list in its embedded metadata, then a component made by its factory.
 * Pointers are checked with assertions because later steps dereference them.
 */
#include "fake_console_host.h"
#include "platform/component.h"
#include "platform/list_inspection.h"
#include "shell/thread_state.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

TEST(Plugin, LoadsFromTheComponentFolderAndListsItsTools)
{
    QPluginLoader loader(QStringLiteral(LOGVIEWER_TEST_COMPONENT_DIR "/liblogviewer.so"));
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    // The cast goes by the interface id the plugin declares, so it works across the library
    // boundary; null means the object does not declare that interface.
    auto* factory = qobject_cast<ComponentFactory*>(instance);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->componentFolder(), QStringLiteral(LOGVIEWER_TEST_COMPONENT_DIR));

    QStringList tools, checkable;
    // Qt keeps the plugin's own JSON under "MetaData", beside entries such as the IID. A missing
    // key gives an empty object, so both lists stay empty and the comparisons fail.
    const QJsonObject meta = loader.metaData().value("MetaData").toObject();
    for (const QJsonValue& v : meta.value("tools").toArray()) {
        tools << v["id"].toString();
        if (v["checkable"].toBool())
            checkable << v["id"].toString();
    }
    EXPECT_EQ(tools,
              (QStringList{"ID_Log_Find", "ID_Log_Datasource", "ID_Log_Export", "ID_Log_Clear",
                           "ID_Log_Delete", "ID_Log_GroupByBox", "ID_Log_RecordNav"}));
    EXPECT_EQ(checkable, (QStringList{"ID_Log_GroupByBox", "ID_Log_RecordNav"}));

    // The plugin's copy of the component keeps its own per-thread state.
    FakeConsoleHost host;
    QWidget parent;
    Component* component = factory->create(&parent, &host);
    ASSERT_NE(component, nullptr);
    // What a console without a screen reads is the component's second
    // interface, found on its widget as logview finds it.
    auto* list = qobject_cast<ListInspection*>(component->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->lastLoad().failed());
    EXPECT_TRUE(component->init1(&host));
    EXPECT_EQ(component->GetTitle(), QStringLiteral("Event Log"));
    EXPECT_EQ(host.debugLines.first(), QStringLiteral("Version 1.0.4"));
}
