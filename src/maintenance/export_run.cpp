#include "maintenance/export_run.h"

#include "platform/grid.h"
#include "platform/user_dialogs.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

ExportRun::ExportRun(QString program, ExportRequest request, Hooks hooks, QObject* parent)
    : QObject(parent), m_program(std::move(program)), m_request(std::move(request)),
      m_hooks(std::move(hooks))
{
    if (!m_hooks.openFolder)
        m_hooks.openFolder = [](const QString& folder) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    connect(&m_process, &QProcess::readyReadStandardError, this, &ExportRun::readErrors);
    connect(&m_process, &QProcess::finished, this, &ExportRun::onFinished);
}

ExportRun::~ExportRun()
{
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The dialog may belong to the parent window and go with it; the QPointer is null by then, so
    // nothing is deleted twice.
    delete m_progress;
}

bool ExportRun::start()
{
    // m_scratch lives as long as this object, so a records file written here is still there when
    // the exporter reads it.
    const QString recordsFile =
        m_scratch.isValid() ? m_scratch.filePath(QStringLiteral("records")) : QString();
    if (!exporterArguments(m_request, recordsFile, &m_arguments)) {
        m_hooks.dialogs->showMessage(m_hooks.text(1410), m_hooks.text(1426));
        return false;
    }
    // Started directly, with no shell between: the path is ours and the
    // file name the user typed is one argument, whatever it holds.
    m_process.setProgram(m_program);
    m_process.setArguments(m_arguments);
    // An exporter that reads standard input gets end of file at once instead of waiting.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_hooks.dialogs->showMessage(m_hooks.text(1410), m_hooks.text(1426) + QLatin1Char('\n') +
                                                             m_process.errorString());
        return false;
    }
    // The range 0 to 0 shows a busy bar until the first progress line brings a total.
    m_progress =
        new QProgressDialog(m_hooks.text(1419).arg(QDir::toNativeSeparators(m_request.file)),
                            m_hooks.text(1418), 0, 0, m_hooks.parent);
    m_progress->setObjectName(QStringLiteral("ExportProgress"));
    m_progress->setWindowTitle(m_hooks.text(1410));
    m_progress->setMinimumDuration(300);
    // Reaching the maximum must not hide or reset the dialog, as the exporter may still be
    // working; onFinished() hides it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &ExportRun::cancel);
    return true;
}

void ExportRun::readErrors()
{
    m_errBuffer += m_process.readAllStandardError();
    qsizetype end;
    // Output arrives in arbitrary pieces. Only whole lines are decoded, so a UTF-8 character split
    // between two reads stays intact; the incomplete rest waits in m_errBuffer.
    while ((end = m_errBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_errBuffer.left(end)).trimmed();
        m_errBuffer.remove(0, end + 1);
        const QStringList parts = line.split(QLatin1Char(' '));
        // "progress 40 200" sets the maximum to 200 and then the value to 40, in that order so
        // that the value lies within the new range.
        if (parts.size() == 3 && parts.at(0) == QLatin1String("progress")) {
            if (m_progress) {
                m_progress->setMaximum(parts.at(2).toInt());
                m_progress->setValue(parts.at(1).toInt());
            }
        } else if (!line.isEmpty()) {
            m_lastError = line;
            if (line.startsWith(QLatin1String("logview: ")))
                m_notices.append(line.mid(9));
        }
    }
}

void ExportRun::cancel()
{
    // Set before the kill, so that onFinished() can tell a cancelled run from a crashed one and
    // shows no failure message.
    m_cancelled = true;
    if (isRunning())
        m_process.kill();
}

void ExportRun::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Takes what is still unread, so that the notices and the last error are up to date before
    // they are used below.
    readErrors();
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    if (m_cancelled) {
        emit finished(-1);
        return;
    }
    // Success needs a normal exit, code 0 and a last output line that exportedCount() accepts;
    // otherwise the count stays -1 and the run is reported as failed.
    int exported = -1;
    if (status == QProcess::NormalExit && exitCode == 0) {
        const QStringList lines = QString::fromUtf8(m_process.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            exported = exportedCount(lines.last());
    }
    if (exported < 0) {
        QString reason = m_lastError;
        if (reason.startsWith(QLatin1String("logview: ")))
            reason = reason.mid(9);
        if (reason.isEmpty())
            reason = m_process.errorString();
        m_hooks.dialogs->showMessage(m_hooks.text(1410), m_hooks.text(1422).arg(reason));
        emit finished(-1);
        return;
    }
    tellSuccess(exported);
    emit finished(exported);
}

void ExportRun::tellSuccess(int exported)
{
    const QString file = QDir::toNativeSeparators(m_request.file);
    QMessageBox box(QMessageBox::Information, m_hooks.text(1410),
                    m_hooks.text(1420).arg(QLocale().toString(exported), file),
                    QMessageBox::NoButton, m_hooks.parent);
    box.setObjectName(QStringLiteral("ExportDone"));
    // What the exporter noticed on the way (events no longer in its list).
    if (!m_notices.isEmpty())
        box.setInformativeText(m_notices.join(QLatin1Char('\n')));
    QPushButton* open = box.addButton(m_hooks.text(1421), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("cmdOpenFolder"));
    QPushButton* ok = box.addButton(m_hooks.text(1425), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    box.setDefaultButton(ok);
    m_hooks.dialogs->runDialog(box);
    const QString folder = QFileInfo(m_request.file).absolutePath();
    if (box.clickedButton() == open && !m_hooks.openFolder(folder))
        m_hooks.dialogs->showMessage(m_hooks.text(1410),
                                     m_hooks.text(9030).arg(QDir::toNativeSeparators(folder)));
}

QList<DataPosition> selectedDataPositions(const EventGrid& grid)
{
    QList<DataPosition> positions;
    const QItemSelectionModel* selection = grid.view()->selectionModel();
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // View rows count from 0 and display rows from 1: view row 0 is DisplayRow(1).
            const DataPosition position = grid.dataPositionOfRow(DisplayRow(row + 1));
            if (position > 0)
                positions.append(position);
        }
    }
    // Ranges come in selection order, and one row can lie in several. Sorting by display row also
    // puts equal positions side by side, which std::unique needs to drop the repeats.
    std::sort(positions.begin(), positions.end(), [&grid](DataPosition a, DataPosition b) {
        return grid.rowOfDataPosition(a) < grid.rowOfDataPosition(b);
    });
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.isEmpty() && grid.currentDataPosition() > 0)
        positions.append(grid.currentDataPosition());
    return positions;
}

QString defaultExportFile(const QString& folder, const QDateTime& now, ExportFormat format)
{
    const QString suffix =
        format == ExportFormat::Json ? QStringLiteral(".json") : QStringLiteral(".csv");
    const QString stem =
        QStringLiteral("LogExport-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(folder).filePath(stem + suffix);
    // When the plain name is taken, "-2" goes before the suffix, then "-3", until a name is free.
    // No file is created here, so the name is not reserved.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    return path;
}
