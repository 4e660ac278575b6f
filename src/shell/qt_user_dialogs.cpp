/*
 * Shows messages and confirmations modally over the parent window, each call returning once the
 * user has answered.
 */
#include "shell/qt_user_dialogs.h"

#include "maintenance/frm_confirm.h"

#include <QMessageBox>

void QtUserDialogs::showMessage(const QString& title, const QString& text)
{
    QMessageBox::information(m_parent, title, text, QMessageBox::Ok);
}

ConfirmReply QtUserDialogs::confirm(const ConfirmRequest& request)
{
    frmConfirm dialog(request, m_parent);
    dialog.exec();
    return dialog.reply();
}
