/*
 * Builds a LogViewer wired to fakes and runs it through the console's call sequence. SetUp makes
 * the folder and names the store file, makeViewer constructs the component from them, and start
 * drives init1, init2, init3 and LoadData in that order. Options and store files must be written
 * before the step that reads them. The component also keeps per-thread state that outlives a
 * viewer, so it is reset before and after each test.
 */
#pragma once

#include "../maintenance/fake_service_manager.h"
#include "fake_console_host.h"
#include "platform/reg_file_machine_store.h"
#include "search/find_panel.h"
#include "shell/log_viewer.h"
#include "shell/thread_state.h"
#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

// A component in a temporary folder of its own: options.ini there, the
// shipped string tables in its resources/ folder, a machine store file beside
// it, and a recording console.
class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetThreadState();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("component/resources"));
        for (const char* table : {"ORVA_LOG_RS409.clsResources", "ORVA_LOG_RS407.clsResources"}) {
            QFile::copy(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/resources/") +
                            QLatin1String(table),
                        componentPath(QStringLiteral("resources/") + QLatin1String(table)));
        }
        machine =
            std::make_shared<RegFileMachineStore>(dir.filePath(QStringLiteral("machine.reg")));
    }

    void TearDown() override
    {
        // The viewer goes before the reset, so nothing its destruction does to the thread state
        // reaches the next test.
        viewer.reset();
        resetThreadState();
    }

    QString componentPath(const QString& name = {}) const
    {
        return QDir(dir.filePath(QStringLiteral("component"))).filePath(name);
    }

    void writeFile(const QString& path, const QByteArray& content)
    {
        // Opening with WriteOnly truncates, so a second call replaces the content. A failed ASSERT
        // leaves only this helper, not the calling test.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void writeOptions(const QByteArray& content)
    {
        writeFile(componentPath("options.ini"), content);
    }
    void writeMachineStore(const QByteArray& content) { writeFile(machine->path(), content); }

    LogViewer& makeViewer()
    {
        ComponentEnvironment env =
            testEnvironment(componentPath(), machine, &host, services, clock);
        viewer = std::make_unique<LogViewer>(std::move(env));
        return *viewer;
    }

    // init1 to LoadData, as a console does.
    void start()
    {
        // An existing viewer is reused; a test that wants a fresh start must call viewer.reset()
        // first.
        LogViewer& v = viewer ? *viewer : makeViewer();
        ASSERT_TRUE(v.init1(&host));
        ASSERT_TRUE(v.init2());
        ASSERT_TRUE(v.init3(nullptr, &host));
        ASSERT_TRUE(v.LoadData(&host));
    }

    QTemporaryDir dir;
    std::shared_ptr<RegFileMachineStore> machine;
    FakeConsoleHost host;
    std::shared_ptr<FakeServiceClock> clock = std::make_shared<FakeServiceClock>();
    // Dereferences clock, so clock must stay declared above it.
    std::shared_ptr<FakeServiceManager> services = std::make_shared<FakeServiceManager>(*clock);
    std::unique_ptr<LogViewer> viewer;
};

// A part of the find panel by its design name ("SSCommand1", "cmbSearchIn").
template <typename W> W& panelPart(FindPanel& panel, const char* name)
{
    W* part = panel.findChild<W*>(QLatin1String(name));
    if (!part)
        throw std::logic_error(std::string("the find panel has no ") + name);
    return *part;
}
