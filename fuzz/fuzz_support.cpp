/*
 * Holds the input being run in two globals that CurrentInput sets and clears, so that fail() can
 * save it when a tolerated property breaks; any other broken property ends the process. The
 * remaining helpers cut the input into parts, write and read files, and render bytes as ASCII for
 * messages. The tolerated names, the scratch folder and the application are made on first use and
 * serve every later input.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace
{

// Borrowed, not copied: the caller's buffer must outlive the CurrentInput. While this is null,
// fail() saves no file.
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

// The properties whose failures are counted rather than fatal, and those
// already reported.
QSet<QString>& tolerated()
{
    // Read once per process; "a, b,,c" gives a, b and c.
    static QSet<QString> names = [] {
        QSet<QString> out;
        const QString list = qEnvironmentVariable("LOGVIEWER_FUZZ_TOLERATE");
        for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.insert(name.trimmed());
        return out;
    }();
    return names;
}

QSet<QString>& reported()
{
    static QSet<QString> names;
    return names;
}

// The scratch folder's path and its removal at exit.
struct Scratch {
    QString path;
    ~Scratch()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

namespace fuzz
{

void fail(const char* property, const QString& detail)
{
    const QString name = QString::fromLatin1(property);
    if (tolerated().contains(name)) {
        if (reported().contains(name))
            return;
        reported().insert(name);
        std::fprintf(stderr, "TOLERATED property \"%s\": %s\n", property,
                     detail.toLocal8Bit().constData());
        QFile out(QStringLiteral("tolerated-") + name);
        if (g_data && out.open(QIODevice::WriteOnly))
            out.write(reinterpret_cast<const char*>(g_data), qint64(g_size));
        // Returning lets the target go on, so code after a failed check still runs.
        return;
    }
    std::fprintf(stderr, "PROPERTY \"%s\" DOES NOT HOLD: %s\n", property,
                 detail.toLocal8Bit().constData());
    std::fflush(stderr);
    // abort() skips static destructors, so the scratch folder and its last files stay behind.
    std::abort();
}

CurrentInput::CurrentInput(const std::uint8_t* data, std::size_t size)
{
    g_data = data;
    g_size = size;
}

CurrentInput::~CurrentInput()
{
    g_data = nullptr;
    g_size = 0;
}

std::vector<QByteArray> splitParts(const std::uint8_t* data, std::size_t size, int most)
{
    const QByteArray all =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray separator(partSeparator);
    std::vector<QByteArray> parts;
    qsizetype from = 0;
    // With most 2, "a", "b" and "c" joined by separators give "a" and then "b", separator, "c".
    // The last part is added after the loop, so even an empty input gives one part.
    while (int(parts.size()) + 1 < most) {
        const qsizetype at = all.indexOf(separator, from);
        if (at < 0)
            break;
        parts.push_back(all.mid(from, at - from));
        from = at + separator.size();
    }
    // mid() of raw data may share it; a deep copy outlives the input.
    parts.push_back(QByteArray(all.constData() + from, all.size() - from));
    for (QByteArray& part : parts)
        part.detach();
    return parts;
}

const QString& scratchFolder()
{
    static Scratch scratch = [] {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        QByteArray pattern = base + "/logviewer-fuzz.XXXXXX";
        // mkdtemp puts the real name over the X's in pattern itself.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Built directly in the static: a temporary's destructor would remove the new folder.
        return Scratch{QString::fromLocal8Bit(pattern)};
    }();
    return scratch.path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        std::abort();
    }
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ensureApplication()
{
    // Never destroyed: the application must outlive every static that a
    // target keeps, and the process ends right after the last input.
    static int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they must live as long as it does.
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

QString shown(const QByteArray& bytes)
{
    QString out;
    for (const char c : bytes.left(400)) {
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c, so a printed \x0a can only mean a line feed.
        if (u >= 0x20 && u < 0x7F && u != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > 400)
        out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString shown(const QString& text)
{
    // The 400 limit therefore counts UTF-8 bytes, and é shows as \xc3\xa9.
    return shown(text.toUtf8());
}

} // namespace fuzz
