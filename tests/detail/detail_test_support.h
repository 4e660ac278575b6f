#pragma once

#include "platform/dictionary.h"

#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A dictionary as one short string: "NAME=value;NAME=value".
inline QString listing(const Dictionary& dictionary)
{
    QStringList parts;
    for (const auto& [name, value] : dictionary.entries())
        parts.append(name + QLatin1Char('=') + value);
    return parts.join(QLatin1Char(';'));
}

// The lines of lines that start with prefix.
inline QStringList linesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList out;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}
