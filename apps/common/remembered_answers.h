#pragma once

#include <QList>
#include <QString>

// The answers the component's confirmation dialog remembers: the keys of
// section Confirm in the options file of the component's folder. The
// component only ever adds them; the consoles show them, and logview lets
// an administrator remove one. Read as the component reads them: section
// and key names compare without regard to case, and a key counts when its
// value is not blank after trimming.
namespace RememberedAnswers
{

struct Answer {
    QString key;   // as written in the file (CLEARLOGS, DELETELOGS, STARTSERVICE, ...)
    QString value; // trimmed, never empty
};

// The options file of the component whose library is componentPath.
QString optionsFileOf(const QString& componentPath);

// The remembered answers in file order; none for a file that is missing or
// cannot be read.
QList<Answer> read(const QString& optionsFile);

// What the outcome of a forget was.
enum class ForgetResult { Forgotten, NotRemembered, CannotWrite };

// Removes every line of key (any letter case) from section Confirm and
// keeps every other byte of the file as it was. Where the file is a
// symbolic link, the file it points to is written and the link stays.
// NotRemembered when no such line holds a non-blank value (nothing is
// written then); CannotWrite, with the reason in error, when the new file
// cannot be written (the old one stays).
ForgetResult forget(const QString& optionsFile, const QString& key, QString* error);

} // namespace RememberedAnswers
