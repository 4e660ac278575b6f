#pragma once

#include "platform/console_host.h"
#include "platform/resources.h"
#include "platform/user_dialogs.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// A console that records every call the component makes and answers with
// scripted values. calls() holds one short line per call, in order, e.g.
// "SetComponentVersion(1.0.4)"; debug lines are kept apart in debugLines().
// A member named in failOn throws ComponentError(failNumber, failText).
class FakeConsoleHost : public ConsoleHost,
                        public DetailPane,
                        public ConsoleImageList,
                        public StatusLabel,
                        public UserDialogs
{
public:
    QString callerName;
    QVariant localId = QStringLiteral("409");
    ConsoleColor backColor = 0x00E0C0A0;
    ConsoleColor foreColor = 0x00402010;
    bool detailVisible = true;
    QStringList failOn;
    long failNumber = 5;
    QString failText = QStringLiteral("Invalid procedure call or argument");

    QStringList debugLines;
    QStringList calls;
    QStringList messages;           // "title|text" of every message box
    QStringList questions;          // "title|question|box caption|yes|no" of every confirmation
    QList<ConfirmRequest> requests; // every confirmation, in full
    // The answers confirm() gives, in order; once used up it answers None.
    QList<ConfirmReply> confirmReplies;
    QStringList captions; // every text the status label received
    QList<QIcon> images;
    ResourceComponent* stringResources = nullptr;
    QString page;
    int colourReads = 0;

    FakeConsoleHost();

    void WriteDebugInfo(const QString& text) override;
    QString CallerName() const override;
    QVariant LocalID() const override;
    void SetComponentVersion(const QString& version) override;
    void SetComponentVersionLevel(const QString& level) override;
    void SetComponentVersionLevelNumber(const QString& number) override;
    void SetStringResources(ResourceComponent* resources) override;
    void UseDetail(qint16 use) override;
    ConsoleColor GetShortcutBackColor() override;
    ConsoleColor GetShortcutForeColor() override;
    DetailPane* Detail() override;
    QVariant IsDetailVisible(qint16 which) override;
    void UpdateStatusPanel(const QString& text) override;
    void RemoveStatusPanel() override;
    void EnableTool(const QString& toolId, bool enabled) override;
    void SetToolsImageID(const QString& toolId, qint16 a, qint16 b, qint16 c, qint16 d) override;

    void DisplayBlank(qint16 mode) override;
    void DisplayString(qint16 mode, const QString& page) override;
    int ListImagesCount() const override;
    void ListImagesAdd(int index, const QIcon& picture) override;
    void setCaption(const QString& caption) override;
    void showMessage(const QString& title, const QString& text) override;
    ConfirmReply confirm(const ConfirmRequest& request) override;
    // The component's own dialogs: onDialog drives one and answers; without
    // it every dialog is cancelled. dialogs holds their object names.
    std::function<bool(QDialog&)> onDialog;
    QStringList dialogNames;
    bool runDialog(QDialog& dialog) override;

    // Calls whose line starts with prefix.
    QStringList callsTo(const QString& prefix) const;

private:
    void record(const QString& member, const QString& args = {}) const;
    mutable QStringList* m_calls;
};
