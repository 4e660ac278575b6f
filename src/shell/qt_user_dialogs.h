#pragma once

#include "platform/user_dialogs.h"

class QWidget;

// Modal message boxes and the confirmation dialog over a parent window.
class QtUserDialogs : public UserDialogs
{
public:
    explicit QtUserDialogs(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& title, const QString& text) override;
    ConfirmReply confirm(const ConfirmRequest& request) override;

private:
    QWidget* m_parent;
};
