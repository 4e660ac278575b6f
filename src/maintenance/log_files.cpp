#include "maintenance/log_files.h"

#include "maintenance/service_control.h"
#include "platform/console_host.h"
#include "platform/user_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

LogFiles::LogFiles(ServiceManager& services, ServiceClock& clock, Hooks hooks)
    : m_services(services), m_clock(clock), m_hooks(std::move(hooks))
{
}

UserDialogs& LogFiles::dialogs() const
{
    return *m_hooks.confirmContext().dialogs;
}

void LogFiles::ClearLogs()
{
    const ConfirmContext context = m_hooks.confirmContext();
    // Clearing hides the local log's events; the database list has nothing
    // to hide, and a question followed by nothing would read as done.
    if (m_hooks.databaseChosen()) {
        context.dialogs->showMessage(context.appTitle, context.text(704));
        return;
    }
    if (Confirm(context, QStringLiteral("CLEARLOGS"), context.text(703), 1) != ConfirmAnswer::Yes)
        return;
    m_hooks.clearLocalList();
}

void LogFiles::DeleteLogs()
{
    const ConfirmContext context = m_hooks.confirmContext();
    if (Confirm(context, QStringLiteral("DELETELOGS"), context.text(701), 1,
                /*noIsDefault=*/true) != ConfirmAnswer::Yes)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString& serviceName = m_hooks.serviceName();
    ServiceControl control(m_services, m_clock);
    bool wasRunning = false;
    try {
        m_hooks.writeDebug(QStringLiteral("Deleting log files."));
        m_hooks.releaseLocalList();
        wasRunning = control.IsServiceRunning(serviceName, serviceName);
        if (wasRunning)
            control.StopEventService(serviceName);
        deleteLogFiles(m_hooks.logPath());
    } catch (const ComponentError& e) {
        // Put back what the steps took away, so the console goes on working
        // with the logs as they are, and say why the deletion ended. Only a
        // missing memo ends it after a deletion (the table's); every other
        // failure comes before any file is touched.
        if (wasRunning)
            control.StartEventService(serviceName);
        m_hooks.reopenLocalList();
        QGuiApplication::restoreOverrideCursor();
        m_hooks.writeDebug(
            FailureTrap::failureLine(QStringLiteral("ERROR 250 - "), e.number(), e.description()));
        context.dialogs->showMessage(context.appTitle, e.description());
        return;
    }
    if (wasRunning)
        control.StartEventService(serviceName);
    m_hooks.reopenLocalList();
    QGuiApplication::restoreOverrideCursor();
    context.dialogs->showMessage(context.appTitle, context.text(702));
}

void LogFiles::OfferServiceStart(StatusLabel* lblStatus)
{
    ServiceControl control(m_services, m_clock);
    QString& serviceName = m_hooks.serviceName();
    for (const QString& name : kEventServiceNames) {
        if (!control.ServiceExists(name, serviceName))
            continue;
        if (control.IsServiceRunning(name, serviceName))
            continue;
        // A remembered answer counts as no for this question.
        const ConfirmContext context = m_hooks.confirmContext();
        if (Confirm(context, QStringLiteral("STARTSERVICE"), context.text(700), 2) !=
            ConfirmAnswer::Yes)
            continue;
        if (lblStatus)
            lblStatus->setCaption(context.text(501));
        m_hooks.letEventsRun();
        control.StartEventService(serviceName);
        if (lblStatus)
            lblStatus->setCaption(QString());
        m_hooks.letEventsRun();
    }
}

// The memo file is QUOR_LOG.FPT for the event service's QUOR_LOG.DBF. A file
// without any write permission is read-only and is not deleted, even for a
// user who could; so is one the user may not write.
void LogFiles::deleteLogFiles(const QString& logPath)
{
    const QFileInfo table(logPath);
    if (logPath.isEmpty() || !table.exists())
        return;
    // The memo file is the table's own: its base name with ".FPT", in the
    // letter case the reader finds it in.
    QFileInfo memo(table.dir().filePath(table.completeBaseName() + QStringLiteral(".FPT")));
    if (!memo.exists()) {
        const QFileInfo lower(
            table.dir().filePath(table.completeBaseName() + QStringLiteral(".fpt")));
        if (lower.exists())
            memo = lower;
    }
    if (!table.isFile() || table.isSymLink())
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("%1 is not a log file.").arg(table.filePath()));
    // A link whose target is gone is no missing memo: it is left alone, and
    // so is the table.
    const bool memoMissing = !memo.exists() && !memo.isSymLink();
    if (!memoMissing && (!memo.isFile() || memo.isSymLink()))
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("%1 is not a log file.").arg(memo.filePath()));
    const auto readOnly = [](const QFileInfo& f) {
        return !(f.permissions() &
                 (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    };
    QList<QFileInfo> files{table};
    if (!memoMissing)
        files.append(memo);
    for (const QFileInfo& f : files) {
        if (readOnly(f) || !f.isWritable())
            RuntimeError::raise(
                RuntimeError::PathFileAccess,
                QStringLiteral("%1 is read-only; the log was not deleted.").arg(f.filePath()));
    }
    for (const QFileInfo& f : files) {
        QFile file(f.filePath());
        if (!file.remove())
            RuntimeError::raise(
                RuntimeError::PathFileAccess,
                QStringLiteral("Cannot delete %1: %2").arg(f.filePath(), file.errorString()));
    }
    // The user asked for the log to go: the table goes without its memo, and
    // the missing memo is then the failure that ends the deletion.
    if (memoMissing)
        RuntimeError::raise(RuntimeError::FileNotFound,
                            QStringLiteral("The table %1 was deleted; its memo file %2 is missing.")
                                .arg(table.filePath(), memo.filePath()));
}
