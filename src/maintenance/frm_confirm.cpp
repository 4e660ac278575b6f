/*
 * Builds the confirmation dialog at fixed positions from a ConfirmRequest and turns the way it was
 * closed into a ConfirmReply. The button handlers record the answer in m_answer, which reply()
 * reads together with the check box once the dialog has closed.
 */
#include "maintenance/frm_confirm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace
{
// Design positions are in twips; at 96 dots per inch 15 twips make a pixel.
QRect twips(int left, int top, int width, int height)
{
    // Integer division drops the remainder: 780, 180, 4755, 950 becomes 52, 12, 317, 63 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}
} // namespace

frmConfirm::frmConfirm(const ConfirmRequest& request, QWidget* parent)
    : QDialog(parent), lblQuestion(new QLabel(this)), Image1(new QLabel(this)),
      chkNoConfirm(new QCheckBox(this)), cmdYes(new QPushButton(this)), cmdNo(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowTitle(request.title);
    setModal(true);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    Image1->setObjectName(QStringLiteral("Image1"));
    chkNoConfirm->setObjectName(QStringLiteral("chkNoConfirm"));
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdNo->setObjectName(QStringLiteral("cmdNo"));

    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image1->setGeometry(twips(120, 180, 480, 480));
    lblQuestion->setWordWrap(true);
    lblQuestion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblQuestion->setText(request.question);
    lblQuestion->setGeometry(twips(780, 180, 4755, 950));
    chkNoConfirm->setText(request.boxCaption);
    // The design height is 13 pixels; three more above and below make it 19, starting at 82
    // instead of 85.
    chkNoConfirm->setGeometry(twips(720, 1280, 4755, 195).adjusted(0, -3, 0, 3));
    cmdYes->setText(request.yesText);
    cmdYes->setGeometry(twips(3240, 1560, 1095, 375));
    cmdYes->setDefault(!request.noIsDefault);
    cmdNo->setText(request.noText);
    cmdNo->setGeometry(twips(4470, 1560, 1095, 375));
    if (request.noIsDefault) {
        // Enter answers No, also after Yes had the focus.
        cmdYes->setAutoDefault(false);
        cmdNo->setDefault(true);
        // With the focus here, the space bar answers No as well.
        cmdNo->setFocus();
    }
    // The client area ends 100 twips right of and below the No button.
    const QRect no = cmdNo->geometry();
    // QRect::right() is left + width - 1, hence the + 1: 370 + 1 + 6 gives a width of 377, and 128
    // + 1 + 6 a height of 135.
    setFixedSize(no.right() + 1 + 100 / 15, no.bottom() + 1 + 100 / 15);

    connect(cmdYes, &QPushButton::clicked, this, [this] {
        m_answer = QStringLiteral("Y");
        accept();
    });
    // Escape also ends in reject(), but without passing here, so the dialog's result code cannot
    // tell No from closing; m_answer can.
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        m_answer = QStringLiteral("N");
        reject();
    });
}

ConfirmReply frmConfirm::reply() const
{
    ConfirmReply r;
    if (m_answer == QLatin1String("Y"))
        r.answer = ConfirmReply::Answer::Yes;
    else if (m_answer == QLatin1String("N"))
        r.answer = ConfirmReply::Answer::No;
    // Closed by other means: nothing is remembered, whatever the box says.
    r.boxTicked = !m_answer.isEmpty() && chkNoConfirm->isChecked();
    return r;
}
