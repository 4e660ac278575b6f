#pragma once

#include <QString>

// Every message box the component shows goes through this seam, so that a
// test or the headless console can answer it. Calls block until answered.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A message with one OK button, titled title.
    virtual void showMessage(const QString& title, const QString& text) = 0;
};
