/*
 * Plays the console host for tests: it notes what it is told and answers from fields the test sets
 * beforehand. Calls that pass through record() are logged as "Member(args)" and can be made to
 * fail by name; since record() comes before the member stores or returns its value, a forced
 * failure leaves things such as the page unchanged. Debug lines, captions, messages, confirmations
 * and dialogs bypass it and are kept in lists of their own, so they never appear in callsTo().
 */
#include "fake_console_host.h"

#include "platform/component_error.h"
#include "shell/log_viewer.h"

// Const members can append to the log through the m_calls pointer, which they could not do to
// calls directly.
FakeConsoleHost::FakeConsoleHost() : callerName(LogViewer::callerCode()), m_calls(&calls)
{
    for (int i = 0; i < 40; ++i)
        images.append(QIcon());
}

void FakeConsoleHost::record(const QString& member, const QString& args) const
{
    // Logged before the failure is raised, so a failed call still shows. The failOn check uses the
    // bare member name, without arguments.
    m_calls->append(member + QLatin1Char('(') + args + QLatin1Char(')'));
    if (failOn.contains(member))
        RuntimeError::raise(failNumber, failText);
}

void FakeConsoleHost::WriteDebugInfo(const QString& text)
{
    debugLines.append(text);
}

QString FakeConsoleHost::CallerName() const
{
    record(QStringLiteral("CallerName"));
    return callerName;
}

QVariant FakeConsoleHost::LocalID() const
{
    record(QStringLiteral("LocalID"));
    return localId;
}

void FakeConsoleHost::SetComponentVersion(const QString& version)
{
    record(QStringLiteral("SetComponentVersion"), version);
}

void FakeConsoleHost::SetComponentVersionLevel(const QString& level)
{
    record(QStringLiteral("SetComponentVersionLevel"), level);
}

void FakeConsoleHost::SetComponentVersionLevelNumber(const QString& number)
{
    record(QStringLiteral("SetComponentVersionLevelNumber"), number);
}

void FakeConsoleHost::SetStringResources(ResourceComponent* resources)
{
    // A null pointer is logged with empty arguments, as "SetStringResources()".
    record(QStringLiteral("SetStringResources"), resources ? resources->classId() : QString());
    stringResources = resources;
}

void FakeConsoleHost::UseDetail(qint16 use)
{
    record(QStringLiteral("UseDetail"), QString::number(use));
}

ConsoleColor FakeConsoleHost::GetShortcutBackColor()
{
    // Counted ahead of record(), so a read that is made to fail still counts.
    ++colourReads;
    record(QStringLiteral("GetShortcutBackColor"));
    return backColor;
}

ConsoleColor FakeConsoleHost::GetShortcutForeColor()
{
    ++colourReads;
    record(QStringLiteral("GetShortcutForeColor"));
    return foreColor;
}

DetailPane* FakeConsoleHost::Detail()
{
    record(QStringLiteral("Detail"));
    // The host is its own detail pane, so calls on the pane land in the same log, in order.
    return this;
}

QVariant FakeConsoleHost::IsDetailVisible(qint16 which)
{
    record(QStringLiteral("IsDetailVisible"), QString::number(which));
    return detailVisible;
}

void FakeConsoleHost::UpdateStatusPanel(const QString& text)
{
    record(QStringLiteral("UpdateStatusPanel"), text);
}

void FakeConsoleHost::RemoveStatusPanel()
{
    record(QStringLiteral("RemoveStatusPanel"));
}

void FakeConsoleHost::EnableTool(const QString& toolId, bool enabled)
{
    record(QStringLiteral("EnableTool"),
           toolId + QLatin1Char(',') +
               (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeConsoleHost::SetToolsImageID(const QString& toolId, qint16 a, qint16 b, qint16 c, qint16 d)
{
    record(QStringLiteral("SetToolsImageID"),
           QStringList{toolId, QString::number(a), QString::number(b), QString::number(c),
                       QString::number(d)}
               .join(QLatin1Char(',')));
}

void FakeConsoleHost::DisplayBlank(qint16 mode)
{
    record(QStringLiteral("DisplayBlank"), QString::number(mode));
    page.clear();
}

void FakeConsoleHost::DisplayString(qint16 mode, const QString& text)
{
    // Only the mode is logged; a test reads the text from page.
    record(QStringLiteral("DisplayString"), QString::number(mode));
    page = text;
}

int FakeConsoleHost::ListImagesCount() const
{
    return static_cast<int>(images.size());
}

void FakeConsoleHost::ListImagesAdd(int index, const QIcon& picture)
{
    record(QStringLiteral("ListImagesAdd"), QString::number(index));
    // Indexes start at 1, and one past the end appends. With the 40 initial icons, 1 to 41 are
    // accepted, while 0 and 42 raise the error. The attempt is logged either way.
    if (index < 1 || index > images.size() + 1)
        RuntimeError::raise(35600, QStringLiteral("Index out of bounds"));
    images.insert(index - 1, picture);
}

void FakeConsoleHost::setCaption(const QString& caption)
{
    captions.append(caption);
}

void FakeConsoleHost::showMessage(const QString& title, const QString& text)
{
    messages.append(title + QLatin1Char('|') + text);
}

QStringList FakeConsoleHost::callsTo(const QString& prefix) const
{
    QStringList out;
    for (const QString& c : calls) {
        // A plain prefix match: "SetComponentVersion" also finds the Level and LevelNumber calls,
        // while "SetComponentVersion(" finds just the one member.
        if (c.startsWith(prefix))
            out.append(c);
    }
    return out;
}

ConfirmReply FakeConsoleHost::confirm(const ConfirmRequest& request)
{
    questions.append(QStringList{request.title, request.question, request.boxCaption,
                                 request.yesText, request.noText}
                         .join(QLatin1Char('|')));
    requests.append(request);
    // Prepared replies are used up in order, one per question; after the last, a default
    // ConfirmReply is returned.
    return confirmReplies.isEmpty() ? ConfirmReply{} : confirmReplies.takeFirst();
}

bool FakeConsoleHost::runDialog(QDialog& dialog)
{
    dialogNames.append(dialog.objectName());
    // The dialog is not shown here. The test's onDialog handler acts on it and decides the result;
    // without a handler the answer is false.
    return onDialog ? onDialog(dialog) : false;
}
