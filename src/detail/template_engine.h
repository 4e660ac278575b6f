#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The pure parts of building a detail page: escaping, marker expansion,
// template lookup and reading. Each throws ComponentError where the
// trapped operations of EventDetail write their failure lines.

// Longest text escapeHtml takes, and the last 1-based position in a line at
// which expandMarkers still expands a marker: positions and lengths are
// 16-bit signed numbers.
constexpr qsizetype kMaxTextPosition = 32767;

// text with ">", "<", "&" and the double quote replaced by "&gt;", "&lt;",
// "&amp;" and "&quot;"; every "&lt;BR&gt;" of the result then turns back into
// "<BR>", so the exact tag <BR> survives as a line break. Throws
// ComponentError 6 (overflow) for a text longer than kMaxTextPosition.
QString escapeHtml(const QString& text);

// Gives the text for a marker's variable name; its result is put into the
// line as it is.
using VariableLookup = std::function<QString(const QString& name)>;

// Replaces in line, in place, every marker "<%=" name "%>" by lookup(name):
// the first "<%=" of the line, the first "%>" at or after it, then the
// search again from the start of the line, so text a replacement produced
// takes part. An "<%=" without a "%>" after it ends the expansion, and the
// rest of the line stays as it is. Throws ComponentError 6 when the next
// marker begins beyond kMaxTextPosition; line then holds what was expanded
// before.
void expandMarkers(QString& line, const VariableLookup& lookup);

// The identifiers a template is looked for under, most specific first: the
// identifier, then cut before its last "-" (an identifier without "-" stays
// as it is), then cut once more; always three entries, repeats included.
QStringList templateCandidates(const QString& identifier);

// False for an identifier that cannot name a file inside the templates
// folder: one holding "\", "/", ":" or a NUL character.
bool isTemplateIdentifier(const QString& identifier);

// The lines of a text file, line ends (CR LF, LF or CR) not included; a
// last line without a line end counts, an empty file has no lines. The
// bytes are decoded as UTF-8, or as Windows-1252 when they are not valid
// UTF-8. A file that does not exist reads as no lines. Throws ComponentError
// (70 permission denied, 75 path/file access error) when the file exists
// but cannot be read.
QStringList readTextLines(const QString& path);

// The entry of folder whose name equals name without regard to case: name
// itself when it exists as written, else the first such entry in name
// order, else the empty text. Only folders count.
QString findSubfolderNoCase(const QString& folder, const QString& name);
