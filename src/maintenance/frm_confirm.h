#pragma once

#include "platform/user_dialogs.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The confirmation dialog: a question, a do-not-ask-again box and Yes/No.
// Its answer is "Y" after Yes, "N" after No and empty when the window was
// closed any other way.
class frmConfirm : public QDialog
{
    Q_OBJECT
public:
    explicit frmConfirm(const ConfirmRequest& request, QWidget* parent = nullptr);

    const QString& answer() const { return m_answer; }
    ConfirmReply reply() const;

    QLabel* lblQuestion;
    QLabel* Image1;
    QCheckBox* chkNoConfirm;
    QPushButton* cmdYes;
    QPushButton* cmdNo;

private:
    QString m_answer;
};
