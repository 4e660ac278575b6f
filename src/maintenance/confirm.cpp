#include "maintenance/confirm.h"

#include "platform/component_error.h"
#include "platform/profile.h"

ConfirmAnswer Confirm(const ConfirmContext& context, const QString& key, const QString& question,
                      qint16 kind)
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
    const ConfirmReply reply = context.dialogs->confirm(request);
    if (reply.boxTicked && reply.answer != ConfirmReply::Answer::None)
        Profile::writeString(context.optionsPath, section, key, QStringLiteral("N"));
    return reply.answer == ConfirmReply::Answer::Yes ? ConfirmAnswer::Yes : ConfirmAnswer::None;
}
