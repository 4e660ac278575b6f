#pragma once

#include <QString>

// Plain sectioned text files ("[Section]" lines followed by "key=value"
// lines), read and written with the semantics of the classic profile calls:
// sections and keys compare without regard to case; a value loses the blanks
// around it and one pair of enclosing quotes; a value comes back cut to
// maxValueLength characters. Files are UTF-8; a file that is not valid UTF-8
// is read as Windows-1252.
namespace Profile
{

constexpr int maxValueLength = 1023;

// The value of key in section, or defaultValue when the file, section or key
// is missing.
QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& defaultValue);

// Sets key in section (adding the section or key at its end when missing)
// and flushes the file to disk before returning. The rest of the file is
// kept as it was. False when the file cannot be written.
bool writeString(const QString& file, const QString& section, const QString& key,
                 const QString& value);

} // namespace Profile
