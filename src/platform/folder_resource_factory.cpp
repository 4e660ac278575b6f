/*
 * Loads string tables from a folder, one file per class id. A create call checks the id first,
 * because it becomes the file name, then parses the whole file and wraps the texts in a
 * StringTable. A refused id, a file that won't open and a malformed line all give null; only
 * direct callers of parse see the error.
 */
#include "platform/folder_resource_factory.h"
#include "platform/component_error.h"

#include <QDir>
#include <QFile>

namespace
{

QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // A backslash that ends the text is kept as it stands; the size test also keeps the s[++i]
        // below in range.
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[++i];
        if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else
            out += n;
    }
    return out;
}

bool plainClassId(const QString& classId)
{
    // The identifier becomes a file name: no separators, no "..".
    if (classId.isEmpty() || classId.contains(QLatin1Char('/')) ||
        classId.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : classId) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

} // namespace

QHash<long, QString> FolderResourceFactory::parse(const QByteArray& content)
{
    QHash<long, QString> texts;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    int lineNo = 0;
    for (QString line : lines) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Stays false when the tab is missing or comes first, so such a line raises just as a
        // non-numeric id does.
        bool ok = false;
        const long id = tab > 0 ? line.left(tab).trimmed().toLong(&ok) : 0;
        if (!ok)
            RuntimeError::raise(
                RuntimeError::TypeMismatch,
                QStringLiteral("String table line %1 is not \"id<TAB>text\"").arg(lineNo));
        // Only the first tab separates, so later ones stay in the text. A repeated id replaces the
        // earlier text.
        texts.insert(id, unescape(line.mid(tab + 1)));
    }
    return texts;
}

std::unique_ptr<ResourceComponent> FolderResourceFactory::create(const QString& classId) const
{
    if (!plainClassId(classId))
        return nullptr;
    QFile f(QDir(m_folder).filePath(classId));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    // A damaged table counts as no table, so the locale falls back.
    std::unique_ptr<ResourceComponent> table;
    // A bad line throws before the assignment, which leaves table null.
    FailureTrap::quiet([&] { table = std::make_unique<StringTable>(classId, parse(f.readAll())); });
    return table;
}
