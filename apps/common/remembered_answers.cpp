#include "remembered_answers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

// The file is handled as bytes, one line with its own line end at a time,
// so that a forget can drop lines and write every other byte back as it
// was (encoding, BOM, line ends, comments). Names and the blankness of a
// value are all that is read of a line, and both are ASCII questions, so a
// line is decoded as Latin-1 whatever the file's encoding.

namespace
{

const QString confirmSection = QStringLiteral("Confirm");

struct Line {
    QByteArray bytes; // with its line end
    QString section;  // the section the line opens; null when it opens none
    QString key;      // the entry's key; null for no entry
    QString value;    // trimmed and unquoted
};

QList<Line> linesOf(const QByteArray& file)
{
    QList<Line> lines;
    qsizetype at = 0;
    while (at < file.size()) {
        qsizetype end = file.indexOf('\n', at);
        end = end < 0 ? file.size() : end + 1;
        Line line;
        line.bytes = file.mid(at, end - at);
        QString text = QString::fromLatin1(line.bytes).trimmed();
        if (at == 0 && text.startsWith(QStringLiteral("\xEF\xBB\xBF")))
            text = text.mid(3).trimmed();
        at = end;
        if (text.startsWith(QLatin1Char('['))) {
            const qsizetype close = text.indexOf(QLatin1Char(']'));
            if (close > 0) {
                line.section = text.mid(1, close - 1).trimmed();
                lines.append(line);
                continue;
            }
        }
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (!text.startsWith(QLatin1Char(';')) && eq > 0) {
            line.key = text.left(eq).trimmed();
            QString value = text.mid(eq + 1).trimmed();
            if (value.size() >= 2 &&
                (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            line.value = value.trimmed();
        }
        lines.append(line);
    }
    return lines;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace RememberedAnswers
{

QString optionsFileOf(const QString& componentPath)
{
    return QFileInfo(componentPath).dir().filePath(QStringLiteral("options.ini"));
}

QList<Answer> read(const QString& optionsFile)
{
    QFile file(optionsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The component reads the first entry of a key; a later one of the same
    // key is never looked at, and so it is not listed.
    QList<Answer> answers;
    QStringList seen;
    bool inConfirm = false;
    for (const Line& line : linesOf(file.readAll())) {
        if (!line.section.isNull()) {
            inConfirm = sameName(line.section, confirmSection);
            continue;
        }
        if (!inConfirm || line.key.isNull())
            continue;
        if (std::any_of(seen.cbegin(), seen.cend(),
                        [&](const QString& k) { return sameName(k, line.key); }))
            continue;
        seen.append(line.key);
        if (!line.value.isEmpty())
            answers.append({line.key, line.value});
    }
    return answers;
}

ForgetResult forget(const QString& optionsFile, const QString& key, QString* error)
{
    const auto remembered = read(optionsFile);
    if (std::none_of(remembered.cbegin(), remembered.cend(),
                     [&](const Answer& a) { return sameName(a.key, key); }))
        return ForgetResult::NotRemembered;
    // A link stays a link: the file it points to is the one rewritten.
    const QFileInfo info(optionsFile);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : optionsFile;
    QFile in(target);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return ForgetResult::CannotWrite;
    }
    QByteArray kept;
    bool inConfirm = false;
    for (const Line& line : linesOf(in.readAll())) {
        if (!line.section.isNull())
            inConfirm = sameName(line.section, confirmSection);
        else if (inConfirm && !line.key.isNull() && sameName(line.key, key))
            continue;
        kept += line.bytes;
    }
    in.close();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size() || !out.commit()) {
        *error = out.errorString();
        return ForgetResult::CannotWrite;
    }
    return ForgetResult::Forgotten;
}

} // namespace RememberedAnswers
