#pragma once

#include "detail/event_source.h"
#include "platform/dictionary.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class ConsoleHost;

// The event detail view of one component instance: the selected event's
// name/value pairs (`m_dicBlob`), the template variables, the template
// engine and the refresh of the console's detail pane.
//
// Templates live in the folder "Templates" of the component folder and
// their pictures in its subfolder "images"; both names are found without
// regard to case, once, the first time the folder exists.
//
// Each public operation traps its own failures and writes one line through
// the debug writer ("ERROR 330 - ", "ERROR 310 - ", "ERROR 300 - ",
// "ERROR 110 - ", "ERROR 410 - ", "ERROR 320 - " followed by the error's
// number and description); none of them throws. Operations that read the
// selected event take the active list's current row as a DetailSelection,
// read at the moment of the call. User-interface thread only.
class EventDetail
{
public:
    using DebugWriter = std::function<void(const QString&)>;

    EventDetail(QString componentFolder, DebugWriter writeDebug);

    // The two colour texts, six hexadecimal digits each without "#", or
    // empty when the console's colour could not be converted.
    void setColorTexts(const QString& foreColor, const QString& backColor);
    const QString& foreColorText() const { return m_foreColor; }
    const QString& backColorText() const { return m_backColor; }

    // `m_dicBlob`: the pairs of the event InitBlobData last ran for, null
    // before the first fill. Each fill makes a new dictionary, so a holder
    // of an earlier one keeps its old pairs.
    std::shared_ptr<Dictionary> dicBlob() const { return m_dicBlob; }
    void setDicBlob(std::shared_ptr<Dictionary> dictionary) { m_dicBlob = std::move(dictionary); }

    // The pairs of `m_dicBlob` in order; none before the first fill.
    QList<QPair<QString, QString>> pairs() const;

    // Replaces `m_dicBlob` by a new dictionary holding the pairs of the
    // selected event: upper-cased names, values unchanged, the first pair
    // of a name winning, in the store's order. Always false.
    bool InitBlobData(const DetailSelection& selection);

    // Every name/value pair of the selected event as the store holds it,
    // into pairs: names as written, repeated names kept, in the store's
    // order, for an export (the dictionary keeps one upper-cased name
    // each). `m_dicBlob` is left as it is. A failing step writes its
    // "ERROR 330 - " line as InitBlobData does, and the pairs read before
    // it stay.
    void readPairsAsWritten(const DetailSelection& selection,
                            QList<QPair<QString, QString>>& pairs);

    // The escaped text of a template variable; strVarName holds the
    // upper-cased name on return. Built-in names (EVTDATE ... EVTREFID:
    // columns 1 to 9; EVTAVER, EVTADESC: the event's agent fields; IMGPATH:
    // the pictures folder as a file URL; FORECOLOR, BACKCOLOR; DEBUG: the
    // BlobListing) match exactly and untrimmed. Any other name is looked up
    // in `m_dicBlob` trimmed of blanks, and a name it lacks is added there
    // with the empty value.
    QString GetVariable(QString& strVarName, const DetailSelection& selection);

    // Every pair of `m_dicBlob` in order as name " = " value "<BR>", not
    // escaped. Throws ComponentError 91 while there is no dictionary.
    QString BlobListing() const;

    // The full path of the template for the event identifier strID, or the
    // empty text when none of its three candidates (templateCandidates)
    // names a file of the templates folder. strID holds the last candidate
    // tried on return. An identifier holding "\", "/" or ":" finds nothing.
    QString GetTemplateFile(QString& strID);

    // The page of the template file at path: each line expanded by
    // ParseVariables and followed by CR LF. A file that has vanished gives
    // the empty page. Throws ComponentError when the file cannot be read;
    // the caller traps that.
    QString ExpandTemplateFile(const QString& path, const DetailSelection& selection);

    // Expands every marker of the line strBuffer in place through
    // GetVariable and returns the line.
    QString ParseVariables(QString& strBuffer, const DetailSelection& selection);

    // escapeHtml, with the failure line; a text too long to escape gives the
    // empty text, never the text unescaped.
    QString EscapeHTML(const QString& strHTML);

    // Rebuilds the console's detail pane for the selection: blank for no
    // current row, a group row or an event without a template; otherwise
    // the pairs are read, the template expanded and the page shown with
    // DisplayString(0, page). A failure of its own steps (the host's pane,
    // reading the template) writes "ERROR 320 - " and leaves the pane as it
    // was.
    void RefreshDetail(ConsoleHost* host, const DetailSelection& selection);

    // The templates folder and its pictures folder as they resolve now.
    QString templatesFolder();
    QString imagesFolder();

private:
    QString builtInOrPairValue(const QString& name, const DetailSelection& selection);

    QString m_componentFolder;
    DebugWriter m_writeDebug;
    QString m_foreColor;
    QString m_backColor;
    std::shared_ptr<Dictionary> m_dicBlob;
    QString m_templatesFolder; // empty until found
    QString m_imagesFolder;    // empty until found
};
