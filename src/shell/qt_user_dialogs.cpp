#include "shell/qt_user_dialogs.h"

#include <QMessageBox>

void QtUserDialogs::showMessage(const QString& title, const QString& text)
{
    QMessageBox::information(m_parent, title, text, QMessageBox::Ok);
}
