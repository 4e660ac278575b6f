#pragma once

#include "maintenance/confirm.h"
#include "platform/component_error.h"

#include <QString>

#include <functional>

class ServiceClock;
class ServiceManager;
class StatusLabel;
class UserDialogs;

// The local log's files around the event service that writes them: hiding
// the events logged so far (Clear Log), deleting the table and its memo
// file with the service stopped and putting back what the deletion took
// away, and the offer to start a service that is not running.
class LogFiles
{
public:
    // What the files' operations need of the component around them.
    struct Hooks {
        // The question's options file, title, texts and dialogs.
        std::function<ConfirmContext()> confirmContext;
        // The database store is the chosen one.
        std::function<bool()> databaseChosen;
        // The table named by the settings (LogPath).
        std::function<QString()> logPath;
        // The current event service name, which the checks set.
        std::function<QString&()> serviceName;
        // The local list shows none of the events logged so far; nothing
        // when its store is not open.
        std::function<void()> clearLocalList;
        // The local list lets go of the files (timer off, list empty,
        // detail pane blank, store closed), and takes them up again.
        std::function<void()> releaseLocalList;
        std::function<void()> reopenLocalList;
        // Lets the console paint while the service starts or stops.
        std::function<void()> letEventsRun;
        FailureTrap::LineWriter writeDebug;
    };

    // The manager and clock must outlive this object.
    LogFiles(ServiceManager& services, ServiceClock& clock, Hooks hooks);

    // Clear Log: after the question, the local list starts after the last
    // event logged; the database list has nothing to hide, and says so.
    void ClearLogs();
    // Delete Log: after the question, the service is stopped, the files are
    // deleted and the service started again; a failure puts back what the
    // steps took away (service, list) and says why the deletion ended, in
    // the debug log (ERROR 250) and a message, instead of message 702.
    void DeleteLogs();
    // Offers to start each installed event service that is not running,
    // with lblStatus (when given) saying so while it starts.
    void OfferServiceStart(StatusLabel* lblStatus);

    // Deletes the table at logPath and its memo file beside it, and nothing
    // else. Both are checked before either is touched, so a failure
    // (ComponentError) leaves the log whole, with one exception: a table
    // whose memo file is missing is deleted, and the missing memo is then
    // the failure. Nothing to do for an empty path or a table that is not
    // there.
    static void deleteLogFiles(const QString& logPath);

private:
    UserDialogs& dialogs() const;

    ServiceManager& m_services;
    ServiceClock& m_clock;
    Hooks m_hooks;
};
