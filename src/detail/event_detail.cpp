#include "detail/event_detail.h"

#include "detail/local_event_source.h"
#include "detail/template_engine.h"
#include "platform/component_error.h"
#include "platform/console_host.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace
{

enum class BuiltIn {
    Column,
    AgentVersion,
    AgentDescription,
    ImagePath,
    ForeColor,
    BackColor,
    Debug
};

// EVTID carries column 2 and is therefore read from columns[1]; the kinds other than Column carry
// 0, which nothing reads.
struct BuiltInName {
    BuiltIn kind;
    int column; // 1 to 9 for BuiltIn::Column
};

// Built at the first call and shared from then on. The keys are upper case and matched exactly, so
// the name must be upper-cased before the lookup, as GetVariable does.
const QHash<QString, BuiltInName>& builtInNames()
{
    static const QHash<QString, BuiltInName> names = {
        {QStringLiteral("EVTDATE"), {BuiltIn::Column, 1}},
        {QStringLiteral("EVTID"), {BuiltIn::Column, 2}},
        {QStringLiteral("EVTTYPE"), {BuiltIn::Column, 3}},
        {QStringLiteral("EVTCAT"), {BuiltIn::Column, 4}},
        {QStringLiteral("EVTDESC"), {BuiltIn::Column, 5}},
        {QStringLiteral("EVTSEV"), {BuiltIn::Column, 6}},
        {QStringLiteral("EVTSUBJ"), {BuiltIn::Column, 7}},
        {QStringLiteral("EVTNAME"), {BuiltIn::Column, 8}},
        {QStringLiteral("EVTREFID"), {BuiltIn::Column, 9}},
        {QStringLiteral("EVTAVER"), {BuiltIn::AgentVersion, 0}},
        {QStringLiteral("EVTADESC"), {BuiltIn::AgentDescription, 0}},
        {QStringLiteral("IMGPATH"), {BuiltIn::ImagePath, 0}},
        {QStringLiteral("FORECOLOR"), {BuiltIn::ForeColor, 0}},
        {QStringLiteral("BACKCOLOR"), {BuiltIn::BackColor, 0}},
        {QStringLiteral("DEBUG"), {BuiltIn::Debug, 0}},
    };
    return names;
}

[[noreturn]] void raiseObjectNotSet(const QString& what)
{
    RuntimeError::raise(RuntimeError::ObjectNotSet,
                        RuntimeError::objectNotSetText() + QStringLiteral(": ") + what);
}

void requireRow(const DetailSelection& selection)
{
    if (!selection.hasRow)
        raiseObjectNotSet(QStringLiteral("the list has no current row"));
}

// The row is checked before the store, so a selection that lacks both reports the missing row.
EventSource& requireSource(const DetailSelection& selection)
{
    requireRow(selection);
    if (!selection.source)
        raiseObjectNotSet(QStringLiteral("no store is open"));
    return *selection.source;
}

// Raises instead of returning null, so RefreshDetail can call straight through the result; its
// trap turns a missing console or pane into one line.
DetailPane& requirePane(ConsoleHost* host)
{
    if (!host)
        raiseObjectNotSet(QStringLiteral("no console"));
    DetailPane* pane = host->Detail();
    if (!pane)
        raiseObjectNotSet(QStringLiteral("the console has no detail pane"));
    return *pane;
}

} // namespace

EventDetail::EventDetail(QString componentFolder, DebugWriter writeDebug)
    : m_componentFolder(std::move(componentFolder)), m_writeDebug(std::move(writeDebug))
{
}

void EventDetail::setColorTexts(const QString& foreColor, const QString& backColor)
{
    m_foreColor = foreColor;
    m_backColor = backColor;
}

QList<QPair<QString, QString>> EventDetail::pairs() const
{
    QList<QPair<QString, QString>> pairs;
    if (m_dicBlob) {
        for (const QString& key : m_dicBlob->Keys())
            pairs.append({key, m_dicBlob->value(key)});
    }
    return pairs;
}

QString EventDetail::templatesFolder()
{
    // Only a folder that was found is remembered. Until then each call searches again and returns
    // the plain path, so a folder created later is still picked up.
    if (m_templatesFolder.isEmpty())
        m_templatesFolder = findSubfolderNoCase(m_componentFolder, QStringLiteral("Templates"));
    return m_templatesFolder.isEmpty()
               ? QDir(m_componentFolder).filePath(QStringLiteral("Templates"))
               : m_templatesFolder;
}

QString EventDetail::imagesFolder()
{
    // This call comes first because it may set m_templatesFolder, which the next test reads:
    // pictures are searched for only in a templates folder that exists.
    const QString templates = templatesFolder();
    if (m_imagesFolder.isEmpty() && !m_templatesFolder.isEmpty())
        m_imagesFolder = findSubfolderNoCase(templates, QStringLiteral("images"));
    return m_imagesFolder.isEmpty() ? QDir(templates).filePath(QStringLiteral("images"))
                                    : m_imagesFolder;
}

namespace
{

// name.toUpper(), without making a copy of a name that has no lower-case
// letter (the names the event service writes): only ASCII is looked at, any
// other character goes through toUpper.
QString upperCased(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return name.toUpper();
    }
    return name;
}

} // namespace

bool EventDetail::InitBlobData(const DetailSelection& selection)
{
    // The new dictionary comes first: a failed fill never leaves the pairs
    // of the event selected before.
    auto dictionary = std::make_shared<Dictionary>();
    m_dicBlob = dictionary;
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 330 - "));
    EventSource* source = nullptr;
    // A missing row or store is written by the trap and leaves source null; m_dicBlob is then the
    // new, empty dictionary.
    trap([&] { source = &requireSource(selection); });
    if (!source)
        return false;
    source->readPairs(
        selection.dataPosition,
        [&dictionary](const QString& name, const QString& value) {
            // With the pairs Host = a and HOST = b, both names become HOST and the dictionary
            // keeps a.
            dictionary->addIfMissing(upperCased(name), value);
        },
        trap);
    return false;
}

void EventDetail::readPairsAsWritten(const DetailSelection& selection,
                                     QList<QPair<QString, QString>>& pairs)
{
    pairs.clear();
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 330 - "));
    EventSource* source = nullptr;
    trap([&] { source = &requireSource(selection); });
    if (!source)
        return;
    source->readPairs(
        selection.dataPosition,
        [&pairs](const QString& name, const QString& value) {
            pairs.append({name, value});
        },
        trap);
}

QString EventDetail::BlobListing() const
{
    if (!m_dicBlob)
        raiseObjectNotSet(QStringLiteral("m_dicBlob"));
    QString text;
    for (const auto& [name, value] : m_dicBlob->entries())
        text += name + QStringLiteral(" = ") + value + QStringLiteral("<BR>");
    return text;
}

QString EventDetail::builtInOrPairValue(const QString& name, const DetailSelection& selection)
{
    // The name is compared untrimmed, so "EVTID " with a trailing blank misses the table and is
    // looked up as the pair EVTID instead.
    const auto it = builtInNames().constFind(name);
    if (it == builtInNames().constEnd()) {
        if (!m_dicBlob)
            raiseObjectNotSet(QStringLiteral("m_dicBlob"));
        return m_dicBlob->Item(trimBlanks(name));
    }
    switch (it->kind) {
    case BuiltIn::Column:
        requireRow(selection);
        return selection.columns[std::size_t(it->column - 1)];
    case BuiltIn::AgentVersion:
        // Read from the store at each use, because the selection carries only the nine list
        // columns.
        return requireSource(selection).fieldText(selection.dataPosition,
                                                  QStringLiteral("evtAgentVer"));
    case BuiltIn::AgentDescription:
        return requireSource(selection).fieldText(selection.dataPosition,
                                                  QStringLiteral("evtAgentDesc"));
    case BuiltIn::ImagePath:
        // The encoded form keeps the address in one piece within a page: a blank in the folder's
        // path becomes %20.
        return QUrl::fromLocalFile(imagesFolder()).toString(QUrl::FullyEncoded);
    case BuiltIn::ForeColor:
        return m_foreColor;
    case BuiltIn::BackColor:
        return m_backColor;
    case BuiltIn::Debug:
        return BlobListing();
    }
    return {};
}

QString EventDetail::GetVariable(QString& strVarName, const DetailSelection& selection)
{
    strVarName = strVarName.toUpper();
    QString value;
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 310 - "));
    // A failed lookup leaves value empty, so the marker expands to nothing and the rest of the
    // page is still built.
    trap([&] { value = builtInOrPairValue(strVarName, selection); });
    // Built-in values and pairs both leave through this one escape; a branch of builtInOrPairValue
    // that escaped its own value would have it escaped twice.
    return EscapeHTML(value);
}

QString EventDetail::GetTemplateFile(QString& strID)
{
    QString path;
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 300 - "));
    trap([&] {
        // The identifier becomes part of a file name, so one that is refused ends the search
        // before any path is built, with strID unchanged.
        if (!isTemplateIdentifier(strID))
            return;
        const QDir folder(templatesFolder());
        const QStringList candidates = templateCandidates(strID);
        // The first candidate that names a file wins, so the order of the list decides which
        // template is used.
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const QString& candidate = candidates[i];
            strID = candidate;
            if (i > 0 && candidate == candidates[i - 1])
                continue; // the same file again: an identifier with fewer than two "-"
            const QString file = folder.filePath(candidate + QStringLiteral(".html"));
            // isFile also turns away a folder whose name happens to end in ".html".
            if (QFileInfo(file).isFile()) {
                path = file;
                return;
            }
        }
    });
    return path;
}

QString EventDetail::ExpandTemplateFile(const QString& path, const DetailSelection& selection)
{
    QStringList lines = readTextLines(path);
    QString page;
    // Each line is expanded alone, so a marker cannot run over a line end. The loop takes the
    // lines by reference because ParseVariables writes into its argument.
    for (QString& line : lines) {
        page += ParseVariables(line, selection);
        page += QLatin1String("\r\n");
    }
    return page;
}

QString EventDetail::ParseVariables(QString& strBuffer, const DetailSelection& selection)
{
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 110 - "));
    trap([&] {
        expandMarkers(strBuffer, [&](const QString& name) {
            // GetVariable upper-cases its argument in place, so it gets a copy of the constant
            // name.
            QString variable = name;
            return GetVariable(variable, selection);
        });
    });
    return strBuffer;
}

QString EventDetail::EscapeHTML(const QString& strHTML)
{
    QString escaped;
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 410 - "));
    trap([&] { escaped = escapeHtml(strHTML); });
    return escaped;
}

void EventDetail::RefreshDetail(ConsoleHost* host, const DetailSelection& selection)
{
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 320 - "));
    trap([&] {
        // A list without a current row has nothing to show.
        if (!selection.hasRow) {
            requirePane(host).DisplayBlank(0);
            return;
        }
        // A copy, since GetTemplateFile overwrites its argument with the candidates it tries.
        QString identifier = selection.columns[1];
        // The template is looked for before the store is read. An event without one costs no
        // reading of pairs, and m_dicBlob then still holds those of the event filled before.
        const QString path = GetTemplateFile(identifier);
        if (selection.isGroupRow || path.isEmpty()) {
            requirePane(host).DisplayBlank(0);
            return;
        }
        // The result says nothing about success, as it is false in every case; after a failed read
        // the page is still built from whatever pairs arrived.
        InitBlobData(selection);
        // The page is complete before the pane is touched, so a template that cannot be read does
        // not leave half a page on show.
        const QString page = ExpandTemplateFile(path, selection);
        requirePane(host).DisplayString(0, page);
    });
}
