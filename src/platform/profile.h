#pragma once

#include <QString>

// Plain sectioned text files ("[Section]" lines followed by "key=value"
// lines), read and written with the semantics of the classic profile calls:
// sections and keys compare without regard to case; a value loses the blanks
// around it and one pair of enclosing quotes; a value comes back cut to
// maxValueLength characters. Files are UTF-8 (with or without a byte order
// mark); a file that is not valid UTF-8 is read as Windows-1252. Lines end in
// LF, CR LF or any CRs before an LF.
namespace Profile
{

constexpr int maxValueLength = 1023;

// The value of key in section, or defaultValue when the file, section or key
// is missing.
QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& defaultValue);

// Sets key in section (adding the section or key at its end when missing)
// and flushes the file to disk before returning. Only the key's line changes
// (or is added, ending as the file's first line does); every other byte, the
// encoding, a byte order mark and the line ends stay as they were, and a
// line that holds key=value already is not written at all. The new file is
// renamed over the old one from a temporary file in its folder, keeping its
// mode; where file is a symbolic link, the file it points to is replaced and
// the link stays. False, with the file as it was, when it cannot be read or
// written, when value or key holds a line break, or when value cannot be
// written in a Windows-1252 file's code page.
bool writeString(const QString& file, const QString& section, const QString& key,
                 const QString& value);

} // namespace Profile
