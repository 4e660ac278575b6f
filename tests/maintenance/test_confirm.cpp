/*
 * Checks how Confirm remembers an answer and how the dialog that asks the question turns clicks
 * and keys into one. The ConfirmTest cases script the replies on a fake console host and share one
 * options.ini in a temporary folder; that file is what carries an answer from one call to the
 * next. The FrmConfirm test opens the dialog itself and uses timers to press a button or key while
 * exec() blocks.
 */
#include "fake_console_host.h"
#include "maintenance/confirm.h"
#include "maintenance/frm_confirm.h"
#include "platform/profile.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

class ConfirmTest : public ::testing::Test
{
protected:
    ConfirmContext context()
    {
        // Built anew for each call, but with the same options file and host, so a later call sees
        // what an earlier one stored.
        ConfirmContext c;
        c.optionsPath = dir.filePath("options.ini");
        c.appTitle = QStringLiteral("Event Log");
        // Turns a text id into its number, 602 into "s602", so an expected string shows which
        // texts were asked for.
        c.text = [](long id) { return QStringLiteral("s%1").arg(id); };
        c.dialogs = &host;
        return c;
    }
    QString remembered(const QString& key)
    {
        return Profile::readString(dir.filePath("options.ini"), "Confirm", key, "<none>");
    }

    QTemporaryDir dir;
    FakeConsoleHost host;
};

ConfirmReply reply(ConfirmReply::Answer a, bool ticked)
{
    ConfirmReply r;
    r.answer = a;
    r.boxTicked = ticked;
    return r;
}

} // namespace

TEST_F(ConfirmTest, AsksWithTheTextsOfItsKindAndRemembersOnlyTheAnswerItStandsFor)
{
    host.confirmReplies = {reply(ConfirmReply::Answer::Yes, true)};
    EXPECT_EQ(Confirm(context(), "CLEARLOGS", "Hide?", 1), ConfirmAnswer::Yes);
    // The third field goes with the kind: s602 for kind 1 here, s603 for kind 2 further down.
    EXPECT_EQ(host.questions, QStringList{"Event Log|Hide?|s602|s600|s601"});
    EXPECT_EQ(remembered("CLEARLOGS"), QStringLiteral("N"));

    // Remembered: kind 1 answers yes and kind 2 no, without asking.
    EXPECT_EQ(Confirm(context(), "CLEARLOGS", "Hide?", 1), ConfirmAnswer::Yes);
    // Confirm itself stores "N"; "x" shows that another non-blank value counts as remembered too.
    Profile::writeString(dir.filePath("options.ini"), "Confirm", "STARTSERVICE", "x");
    EXPECT_EQ(Confirm(context(), "STARTSERVICE", "Start?", 2), ConfirmAnswer::No);
    EXPECT_EQ(host.questions.size(), 1);
}

TEST_F(ConfirmTest, ATickedBoxIsKeptOnlyWithTheAnswerTheMemoryGivesBack)
{
    // A remembered key answers Yes for kind 1 and No for kind 2. Keeping the
    // box with the other answer would turn that answer around next time:
    // a No to deleting the logs would delete them without asking.
    struct Case {
        const char* key;
        qint16 kind;
        ConfirmReply::Answer answer;
        ConfirmAnswer result;
        bool kept;
    };
    const Case cases[] = {
        {"CLEARLOGS", 1, ConfirmReply::Answer::Yes, ConfirmAnswer::Yes, true},
        {"CLEARLOGS", 1, ConfirmReply::Answer::No, ConfirmAnswer::None, false},
        {"DELETELOGS", 1, ConfirmReply::Answer::Yes, ConfirmAnswer::Yes, true},
        {"DELETELOGS", 1, ConfirmReply::Answer::No, ConfirmAnswer::None, false},
        {"STARTSERVICE", 2, ConfirmReply::Answer::Yes, ConfirmAnswer::Yes, false},
        {"STARTSERVICE", 2, ConfirmReply::Answer::No, ConfirmAnswer::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.answer == ConfirmReply::Answer::Yes ? " yes" : " no"));
        // The cases reuse their keys, so an "N" kept by one case would answer the next without a
        // question.
        QFile::remove(dir.filePath("options.ini"));
        host.questions.clear();
        // The second reply serves the follow-up call, which reaches the host only when the first
        // answer was not kept.
        host.confirmReplies = {reply(c.answer, true), reply(ConfirmReply::Answer::None, false)};
        EXPECT_EQ(Confirm(context(), c.key, "Sure?", c.kind), c.result);
        EXPECT_EQ(remembered(c.key), c.kept ? QStringLiteral("N") : QStringLiteral("<none>"));
        // The next time asks again unless the answer was kept, and a kept
        // answer is the one the user gave.
        const ConfirmAnswer next = Confirm(context(), c.key, "Sure?", c.kind);
        EXPECT_EQ(host.questions.size(), c.kept ? 1 : 2);
        if (c.kept) {
            // A No given in the dialog returns None, while the same No from memory returns No, so
            // next is compared with the user's answer and not with c.result.
            EXPECT_EQ(next, c.answer == ConfirmReply::Answer::Yes ? ConfirmAnswer::Yes
                                                                  : ConfirmAnswer::No);
        }
    }
}

TEST_F(ConfirmTest, BlankValuesAndClosedWindowsRememberNothing)
{
    Profile::writeString(dir.filePath("options.ini"), "Confirm", "DELETELOGS", "   ");
    host.confirmReplies = {reply(ConfirmReply::Answer::Yes, false),
                           reply(ConfirmReply::Answer::None, true)};
    EXPECT_EQ(Confirm(context(), "DELETELOGS", "Delete?", 1), ConfirmAnswer::Yes);
    EXPECT_EQ(Confirm(context(), "STARTSERVICE", "Start?", 2), ConfirmAnswer::None);
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_TRUE(host.questions.last().contains("|s603|"));
    EXPECT_EQ(remembered("DELETELOGS"), QStringLiteral("   ").trimmed());
    EXPECT_EQ(remembered("STARTSERVICE"), QStringLiteral("<none>"));
}

TEST(FrmConfirm, ButtonsAnswerAndTheCloseButtonAnswersNothing)
{
    ConfirmRequest request{"Event Log", "Delete?", "Do not ask", "&Yes", "&No"};
    {
        frmConfirm dialog(request);
        dialog.chkNoConfirm->setChecked(true);
        // Queued before exec(), which blocks until the dialog closes; the click runs inside its
        // event loop.
        QTimer::singleShot(0, dialog.cmdYes, &QPushButton::click);
        dialog.exec();
        EXPECT_EQ(dialog.answer(), QStringLiteral("Y"));
        EXPECT_EQ(dialog.reply().answer, ConfirmReply::Answer::Yes);
        EXPECT_TRUE(dialog.reply().boxTicked);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Event Log"));
        // The client area ends 100 twips (about 6 px) right of and below No.
        EXPECT_EQ(dialog.width() - 1 - dialog.cmdNo->geometry().right(), 6);
    }
    {
        frmConfirm dialog(request);
        QTimer::singleShot(0, dialog.cmdNo, &QPushButton::click);
        dialog.exec();
        EXPECT_EQ(dialog.reply().answer, ConfirmReply::Answer::No);
    }
    for (const bool noIsDefault : {false, true}) {
        // Enter presses the default button: Yes, or No where asked for.
        ConfirmRequest r = request;
        r.noIsDefault = noIsDefault;
        frmConfirm dialog(r);
        // The key goes to the dialog and not to a button, so the default button has to pick it up.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Return); });
        dialog.exec();
        EXPECT_EQ(dialog.reply().answer,
                  noIsDefault ? ConfirmReply::Answer::No : ConfirmReply::Answer::Yes);
    }
    {
        frmConfirm dialog(request);
        dialog.chkNoConfirm->setChecked(true);
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.exec();
        // The box was ticked before Escape, yet the reply reports it unticked, so closing the
        // window can't pass on a wish to remember.
        EXPECT_EQ(dialog.answer(), QString());
        EXPECT_EQ(dialog.reply().answer, ConfirmReply::Answer::None);
        EXPECT_FALSE(dialog.reply().boxTicked);
    }
}
