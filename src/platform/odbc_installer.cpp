/*
 * Tests a proposed data source name first and then its attributes in list order, raising an error
 * at the first rule broken, so a caller learns of one problem at a time. A normal return means
 * that every check passed. The arguments are only read: blanks trimmed for a test stay in the
 * caller's strings.
 */
#include "platform/odbc_installer.h"

#include "platform/component_error.h"

namespace
{

// The classic number of an invalid argument.
constexpr long InvalidArgument = 5;

// The driver manager's own limit and the characters it refuses in a data
// source name.
constexpr int maxNameLength = 32;
const QString forbiddenNameCharacters = QStringLiteral("[]{}(),;?*=!@\\");

// Never returns, so each check may rely on the ones before it having passed.
[[noreturn]] void refuse(const QString& why)
{
    RuntimeError::raise(InvalidArgument, why);
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

void checkNewDataSource(const QString& name, const QList<OdbcAttribute>& attributes)
{
    if (name.trimmed().isEmpty())
        refuse(QStringLiteral("The data source name is empty."));
    if (name != name.trimmed())
        refuse(QStringLiteral("The data source name starts or ends with a blank."));
    // Counted in UTF-8 bytes: 17 two-byte letters make 34 and are refused.
    if (name.toUtf8().size() > maxNameLength)
        refuse(QStringLiteral("The data source name is longer than %1 characters.")
                   .arg(maxNameLength));
    for (QChar c : name) {
        if (forbiddenNameCharacters.contains(c))
            refuse(QStringLiteral("The data source name may not hold the character '%1'.").arg(c));
        if (c.category() == QChar::Other_Control)
            refuse(QStringLiteral("The data source name holds a control character."));
    }
    for (const OdbcAttribute& a : attributes) {
        const QString key = a.key.trimmed();
        if (key.isEmpty())
            refuse(QStringLiteral("An attribute has no name."));
        // Looks at the untrimmed key, since trimming would hide a line break at its end.
        if (hasLineBreak(a.key) || hasLineBreak(a.value))
            refuse(QStringLiteral("The attribute %1 holds a line break.").arg(key));
        if (key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('[')) ||
            key.contains(QLatin1Char(']')) || key.startsWith(QLatin1Char(';')))
            refuse(QStringLiteral("The attribute name %1 holds '=', '[' or ']' or starts with ';'.")
                       .arg(key));
        // Compares the trimmed key in any case, so " dsn " is refused too.
        if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            refuse(QStringLiteral("The attribute %1 is written by the installer itself.").arg(key));
    }
}
