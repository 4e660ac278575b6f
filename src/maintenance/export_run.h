#pragma once

#include "maintenance/export_request.h"
#include "platform/row_numbers.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <functional>

class QWidget;
class UserDialogs;

// One run of the exporter for an ExportRequest, started by the Export tool.
// It returns at once: the exporter runs as a process of its own while a
// progress dialog (cancellable) shows how far it got; at its end the user
// is told "Exported <n> events to <file>" and may open the file's folder,
// or is told why nothing was written. Everything runs on the user-interface
// thread through the event loop.
class ExportRun : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString(long)> text;
        UserDialogs* dialogs = nullptr;
        QWidget* parent = nullptr;
        // Opens a folder in the desktop's file manager; false when no
        // program could (a desktop without a file launcher).
        std::function<bool(const QString& folder)> openFolder;
    };

    // program: the exporter's path.
    ExportRun(QString program, ExportRequest request, Hooks hooks, QObject* parent = nullptr);
    ~ExportRun() override;

    // Starts the exporter. False, having told the user, when it could not
    // be started; finished is then not emitted.
    bool start();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    const ExportRequest& request() const { return m_request; }
    // The command line the exporter was given.
    const QStringList& arguments() const { return m_arguments; }
    QProgressDialog* progressDialog() const { return m_progress; }

signals:
    // The exporter ended and the user was told: the events written, or -1
    // when it failed or was cancelled.
    void finished(int exported);

private:
    void readErrors();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void cancel();
    void tellSuccess(int exported);

    QString m_program;
    ExportRequest m_request;
    Hooks m_hooks;
    QStringList m_arguments;
    QProcess m_process;
    QTemporaryDir m_scratch;
    QPointer<QProgressDialog> m_progress;
    QByteArray m_errBuffer;
    QString m_lastError;
    QStringList m_notices;
    bool m_cancelled = false;
};

class EventGrid;
// The data positions of a list's selected rows, in display order, group
// rows left out; the current row alone when nothing is selected.
QList<DataPosition> selectedDataPositions(const EventGrid& grid);
// A new file in folder for an export started at now: LogExport-<date>-<time>
// with the format's suffix, numbered on when that name exists.
QString defaultExportFile(const QString& folder, const QDateTime& now, ExportFormat format);
