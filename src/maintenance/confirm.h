#pragma once

#include "platform/user_dialogs.h"

#include <QString>

#include <functional>

// The answer of Confirm; callers treat None as no.
enum class ConfirmAnswer { Yes, No, None };

// Where Confirm finds its texts and its memory.
struct ConfirmContext {
    QString optionsPath; // options.ini of the component
    QString appTitle;
    std::function<QString(long)> text; // localized strings
    UserDialogs* dialogs = nullptr;
};

// Asks question unless the options file's Confirm section remembers key
// (any value not blank after trimming). A remembered key answers Yes, or No
// for kind 2, without asking. A ticked do-not-ask-again box writes "N"
// under key only with the answer a remembered key stands for (Yes, or No
// for kind 2): any other answer counts for this time only. A window closed
// without either button answers None and remembers nothing. noIsDefault
// makes No the button Enter presses.
ConfirmAnswer Confirm(const ConfirmContext& context, const QString& key, const QString& question,
                      qint16 kind, bool noIsDefault = false);
