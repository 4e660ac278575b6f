/*
 * Carries out two administrator commands straight on the files beside the component library,
 * without loading it. One lists or removes remembered answers through RememberedAnswers; the other
 * copies one language's template pages into the folder the component reads. Both take the
 * library's path, derive the folder or options file from it, and turn each outcome into a message
 * for a writer and an exit status.
 */
#include "admin_commands.h"

#include "remembered_answers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{

constexpr int kDone = 0;
constexpr int kFailed = 1;

// A file that cannot be opened reads as an empty array, so callers can't tell it from an empty
// file.
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The component looks for "Templates" without regard to letter case; an
// existing folder of another case is the one to fill.
QString templatesFolder(const QDir& component)
{
    for (const QString& name : component.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name.compare(QLatin1String("Templates"), Qt::CaseInsensitive) == 0)
            return component.filePath(name);
    }
    // With no match the path may name a folder not yet made; installTemplates creates it.
    return component.filePath(QStringLiteral("Templates"));
}

} // namespace

namespace AdminCommands
{

int confirmations(const QString& componentPath, const QString& forgetKey, const LineWriter& out,
                  const LineWriter& err)
{
    const QString file = RememberedAnswers::optionsFileOf(componentPath);
    if (forgetKey.isEmpty()) {
        for (const RememberedAnswers::Answer& a : RememberedAnswers::read(file))
            out(a.key + QLatin1Char('\t') + a.value);
        return kDone;
    }
    QString why;
    switch (RememberedAnswers::forget(file, forgetKey, &why)) {
    case RememberedAnswers::ForgetResult::Forgotten:
        out(QStringLiteral("Forgot %1 in %2; its question is asked again.").arg(forgetKey, file));
        return kDone;
    // An unknown key counts as a failure, so a script can notice a mistyped one from the exit
    // status.
    case RememberedAnswers::ForgetResult::NotRemembered:
        err(QStringLiteral("logview: %1 is not remembered in %2").arg(forgetKey, file));
        return kFailed;
    case RememberedAnswers::ForgetResult::CannotWrite:
        err(QStringLiteral("logview: cannot write %1: %2").arg(file, why));
        return kFailed;
    }
    return kFailed;
}

int installTemplates(const QString& componentPath, const QString& locale, bool force,
                     const LineWriter& out, const LineWriter& err)
{
    const QDir component = QFileInfo(componentPath).dir();
    const QDir sets(component.filePath(QStringLiteral("template-sets")));
    const QStringList locales = sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The locale must equal the name of a folder found in template-sets, so a value such as ../x
    // is refused before it becomes part of a path.
    if (!locales.contains(locale)) {
        err(QStringLiteral("logview: no template set %1 in %2 (there are: %3)")
                .arg(locale, sets.path(),
                     locales.isEmpty() ? QStringLiteral("none")
                                       : locales.join(QStringLiteral(", "))));
        return kFailed;
    }
    const QDir set(sets.filePath(locale));
    const QString target = templatesFolder(component);
    if (!QDir().mkpath(target)) {
        err(QStringLiteral("logview: cannot make the folder %1").arg(target));
        return kFailed;
    }
    int written = 0;
    int kept = 0;
    for (const QString& name : set.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QByteArray page = contentsOf(set.filePath(name));
        const QString to = QDir(target).filePath(name);
        const QFileInfo there(to);
        if (there.exists() && !force) {
            // A page of the site's own making is not overwritten by a
            // shipped one: only what some set shipped under this name is.
            const QByteArray current = contentsOf(to);
            // A page left over from another language still counts as shipped: installing 407 over
            // an untouched 409 page finds it equal to the copy in set 409 and replaces it. An
            // edited page equals no set's copy and is kept.
            bool shipped = current == page;
            for (const QString& other : locales)
                shipped =
                    shipped || current == contentsOf(QDir(sets.filePath(other)).filePath(name));
            if (!shipped) {
                err(QStringLiteral("logview: kept %1: it is no shipped page (--force replaces it)")
                        .arg(to));
                ++kept;
                continue;
            }
        }
        // QSaveFile puts the new page in place at commit, so a failed write leaves the old page
        // whole. Pages written earlier in the loop stay installed.
        QSaveFile file(to);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit()) {
            err(QStringLiteral("logview: cannot write %1: %2").arg(to, file.errorString()));
            return kFailed;
        }
        ++written;
    }
    // The three texts go in by one arg call, so a percent sign in the folder's path is not taken
    // for a placeholder.
    out(QStringLiteral("Installed %1 pages of template set %2 into %3%4")
            .arg(written)
            .arg(locale, target,
                 kept ? QStringLiteral(", kept %1 of this site's own").arg(kept) : QString()));
    return kDone;
}

} // namespace AdminCommands
