#include "maintenance/confirm.h"

#include "platform/component_error.h"
#include "platform/profile.h"

ConfirmAnswer Confirm(const ConfirmContext& context, const QString& key, const QString& question,
                      qint16 kind, bool noIsDefault)
{
    const QString section = QStringLiteral("Confirm");
    const QString remembered =
        Profile::readString(context.optionsPath, section, key, QString()).trimmed();
    if (!remembered.isEmpty())
        return kind == 2 ? ConfirmAnswer::No : ConfirmAnswer::Yes;
    if (!context.dialogs)
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());

    ConfirmRequest request;
    request.title = context.appTitle;
    request.question = question;
    request.boxCaption = context.text(kind == 2 ? 603 : 602);
    request.yesText = context.text(600);
    request.noText = context.text(601);
    request.noIsDefault = noIsDefault;
    const ConfirmReply reply = context.dialogs->confirm(request);
    // What is written makes the next call answer without asking, and that
    // answer is fixed by the kind: a ticked box with the other answer would
    // turn the user's No into a Yes next time (or the reverse).
    const ConfirmReply::Answer rememberable =
        kind == 2 ? ConfirmReply::Answer::No : ConfirmReply::Answer::Yes;
    if (reply.boxTicked && reply.answer == rememberable)
        Profile::writeString(context.optionsPath, section, key, QStringLiteral("N"));
    return reply.answer == ConfirmReply::Answer::Yes ? ConfirmAnswer::Yes : ConfirmAnswer::None;
}
