#pragma once

#include "console_support.h"
#include "platform/console_host.h"
#include "platform/user_dialogs.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <cstdio>

// A console without a screen: it records what the component shows (detail
// page, status panel, tool states), answers every message box with OK and
// every question with the answer set by setConfirmAnswer, printing both to
// standard error, and cancels the component's own dialogs, which need a
// screen.
class HeadlessHost : public ConsoleHost,
                     public DetailPane,
                     public ConsoleImageList,
                     public StatusLabel,
                     public UserDialogs
{
public:
    HeadlessHost(ConsoleOptions options, DebugLog& log) : m_options(std::move(options)), m_log(log)
    {
    }

    void WriteDebugInfo(const QString& text) override { m_log.append(text); }
    QString CallerName() const override { return m_options.callerName; }
    QVariant LocalID() const override
    {
        return m_options.localId.isEmpty() ? QVariant() : QVariant(m_options.localId);
    }
    void SetComponentVersion(const QString& version) override { m_version = version; }
    void SetComponentVersionLevel(const QString&) override {}
    void SetComponentVersionLevelNumber(const QString&) override {}
    void SetStringResources(ResourceComponent*) override {}
    void UseDetail(qint16 use) override { m_detailVisible = use != 0; }
    // A neutral light panel with dark blue text.
    ConsoleColor GetShortcutBackColor() override { return 0xF0E8E0; }
    ConsoleColor GetShortcutForeColor() override { return 0x6F4A2B; }
    DetailPane* Detail() override { return this; }
    // True once the console asked for the detail page (showDetail), else as
    // the component chose with UseDetail.
    QVariant IsDetailVisible(qint16) override { return m_detailVisible || m_showDetail; }
    void UpdateStatusPanel(const QString& text) override { m_statusPanel = text; }
    void RemoveStatusPanel() override { m_statusPanel.clear(); }
    void EnableTool(const QString& toolId, bool enabled) override
    {
        if (enabled)
            m_disabledTools.remove(toolId);
        else
            m_disabledTools.insert(toolId);
    }
    void SetToolsImageID(const QString&, qint16, qint16, qint16, qint16) override {}

    void DisplayBlank(qint16) override
    {
        m_page.clear();
        m_pageShown = false;
    }
    void DisplayString(qint16, const QString& page) override
    {
        m_page = page;
        m_pageShown = true;
    }

    int ListImagesCount() const override { return m_images; }
    void ListImagesAdd(int, const QIcon&) override { ++m_images; }

    void setCaption(const QString& caption) override { m_status = caption; }

    void showMessage(const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "[%s] %s\n", title.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stderr);
    }

    // Questions are answered by the console's --yes/--no choice; without
    // one, a question answers as a closed window does (no, nothing kept).
    ConfirmReply confirm(const ConfirmRequest& request) override
    {
        std::fprintf(stderr, "[%s] %s -> %s\n", request.title.toUtf8().constData(),
                     request.question.toUtf8().constData(),
                     m_answer == ConfirmReply::Answer::Yes  ? "yes"
                     : m_answer == ConfirmReply::Answer::No ? "no"
                                                            : "no answer");
        std::fflush(stderr);
        ConfirmReply r;
        r.answer = m_answer;
        return r;
    }
    void setConfirmAnswer(ConfirmReply::Answer answer) { m_answer = answer; }

    // A dialog of the component cannot be answered without a screen: it is
    // cancelled, as closing its window would, instead of waiting forever.
    bool runDialog(QDialog& dialog) override
    {
        std::fprintf(stderr, "[%s] cancelled: no screen to show the dialog on\n",
                     dialog.windowTitle().toUtf8().constData());
        std::fflush(stderr);
        return false;
    }

    // Makes IsDetailVisible answer true, as a console whose detail pane is
    // open does; the component builds detail pages only then.
    void showDetail() { m_showDetail = true; }
    // True when the pane holds a page, false when it is blank.
    bool pageShown() const { return m_pageShown; }

    const QString& version() const { return m_version; }
    const QString& page() const { return m_page; }

private:
    ConsoleOptions m_options;
    DebugLog& m_log;
    QString m_version;
    QString m_page;
    QString m_status;
    QString m_statusPanel;
    QSet<QString> m_disabledTools;
    bool m_detailVisible = false;
    bool m_showDetail = false;
    bool m_pageShown = false;
    int m_images = 0;
    ConfirmReply::Answer m_answer = ConfirmReply::Answer::None;
};
