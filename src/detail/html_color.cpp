/*
 * Writes a colour number as six hexadecimal digits with its bytes reversed, so that 0x0000FF, pure
 * red, becomes FF0000.
 */
#include "detail/html_color.h"

#include "platform/component_error.h"

QString HtmlColor(std::uint32_t color)
{
    const QString hex = QString::number(color, 16).toUpper();
    if (hex.size() > 6)
        RuntimeError::raise(5, QStringLiteral("Invalid procedure call or argument"));
    const QString padded = hex.rightJustified(6, QLatin1Char('0'));
    return padded.mid(4, 2) + padded.mid(2, 2) + padded.mid(0, 2);
}
