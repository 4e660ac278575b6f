#pragma once

#include <QDialog>
#include <QString>

// A yes/no question with a do-not-ask-again box.
struct ConfirmRequest {
    QString title;
    QString question;
    QString boxCaption;
    QString yesText;
    QString noText;
    // No, not Yes, answers Enter: for questions whose yes cannot be undone.
    bool noIsDefault = false;
};

struct ConfirmReply {
    // None: the window was closed without either button.
    enum class Answer { Yes, No, None };
    Answer answer = Answer::None;
    bool boxTicked = false;
};

// Every message box and question the component shows goes through this
// seam, so that a test or the headless console can answer it. Calls block
// until answered.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;
    // A message with one OK button, titled title.
    virtual void showMessage(const QString& title, const QString& text) = 0;
    // The confirmation dialog, modal.
    virtual ConfirmReply confirm(const ConfirmRequest& request) = 0;
    // Runs one of the component's own modal dialogs; true when it was
    // accepted. The default shows it modally on the screen.
    virtual bool runDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }
};
