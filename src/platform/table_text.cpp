/*
 * Turns cell texts into clipboard text and into the bytes of TSV, CSV and JSON rows. The TSV and
 * CSV writers grow the buffer to an upper bound, let a field function write through a raw pointer,
 * and cut the buffer at the end it returns; a field function must therefore stay within three
 * bytes per UTF-16 unit plus the small allowance for quotes. JSON takes another path and appends
 * plain runs between escapes. The forms that return a QByteArray run the same writers, so both
 * give the same bytes.
 */
#include "platform/table_text.h"

#include <cstdio>
#include <cstring>

QString clipboardText(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // For "a\r\nb" the CR is skipped and the LF gives the blank, so the result is "a b"; a CR
        // with no LF after it gives a blank of its own.
        const QChar c = value[i];
        // The LF of a CR LF makes its one blank.
        if (c == QLatin1Char('\r') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

namespace
{

// Writes the UTF-8 of one UTF-16 unit (or a surrogate pair, then consuming
// both) at to, as QString::toUtf8 encodes it; returns the end. At most
// three bytes per unit.
inline char* putUtf8(char* to, QStringView text, qsizetype& i)
{
    const char16_t u = text.utf16()[i];
    // U+00E9 takes the second branch and gives C3 A9; U+20AC takes the last one and gives E2 82
    // AC.
    if (u < 0x80) {
        *to++ = char(u);
    } else if (u < 0x800) {
        *to++ = char(0xC0 | (u >> 6));
        *to++ = char(0x80 | (u & 0x3F));
    } else if (QChar::isSurrogate(u)) {
        // Pairs and strays exactly as Qt encodes them.
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text.utf16()[i + 1]);
        // A pair takes four bytes of the six its two units are allowed, so the caller's bound
        // holds here too.
        const QByteArray bytes = text.mid(i, pair ? 2 : 1).toUtf8();
        std::memcpy(to, bytes.constData(), std::size_t(bytes.size()));
        to += bytes.size();
        // Leaves i on the last unit consumed; the caller's loop makes the step to the next
        // character.
        if (pair)
            ++i;
    } else {
        *to++ = char(0xE0 | (u >> 12));
        *to++ = char(0x80 | ((u >> 6) & 0x3F));
        *to++ = char(0x80 | (u & 0x3F));
    }
    return to;
}

// A line written straight into the buffer's storage, which is made large
// enough for the most bytes the line can take: three per UTF-16 unit of a
// value (an escape, a doubled quote and every UTF-8 sequence fit) and three
// for each value's separators and quotes.
template <typename Field>
void appendLine(QByteArray& out, const QList<QStringView>& values, Field field, char separator,
                const char* end)
{
    // With the values "ab" and "é" and the end "\n" the bound is 1 + 9 + 6 = 16 bytes, of which 6
    // get used.
    qsizetype most = qsizetype(std::strlen(end));
    for (const QStringView v : values)
        most += 3 * v.size() + 3;
    const qsizetype start = out.size();
    // The resize must come before data() is taken, because growing may move the storage and leave
    // an older pointer dangling.
    out.resize(start + most);
    char* to = out.data() + start;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            *to++ = separator;
        to = field(to, values.at(i));
    }
    for (const char* e = end; *e; ++e)
        *to++ = *e;
    // The difference counts from the start of the buffer, so it covers the rows already there as
    // well as this line.
    out.resize(to - out.constData());
}

char* putTsvField(char* to, QStringView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        switch (u) {
        case '\t':
            *to++ = '\\';
            *to++ = 't';
            break;
        case '\n':
            *to++ = '\\';
            *to++ = 'n';
            break;
        case '\r':
            *to++ = '\\';
            *to++ = 'r';
            break;
        // The backslash is escaped too, so that a value holding a backslash and an "n" stays
        // distinct from one holding a newline.
        case '\\':
            *to++ = '\\';
            *to++ = '\\';
            break;
        default:
            if (u < 0x80)
                *to++ = char(u);
            else
                to = putUtf8(to, value, i);
        }
    }
    return to;
}

char* putCsvField(char* to, QStringView value)
{
    // Most values are ASCII that needs no quotes: copied in one pass.
    const char16_t* const units = value.utf16();
    const qsizetype n = value.size();
    // An empty value gives an empty field without quotes, and returning here keeps units[0] and
    // units[n - 1] below within the value.
    if (n == 0)
        return to;
    // A blank at either end calls for quotes, so such a value skips the fast copy. When the copy
    // stops early, "to" has not moved and the code below writes the field again from its start:
    // a"b stops after the a and ends up as "a""b".
    if (units[0] != ' ' && units[n - 1] != ' ') {
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t u = units[i];
            if (u >= 0x80 || u == ',' || u == '"' || u == '\n' || u == '\r')
                break;
            to[i] = char(u);
        }
        if (i == n)
            return to + n;
    }
    // Settled before the first byte is written, since the opening quote comes first. A character
    // outside ASCII ends the fast copy but does not by itself call for quotes.
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    for (qsizetype i = 0; !quote && i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        quote = u == ',' || u == '"' || u == '\n' || u == '\r';
    }
    if (quote)
        *to++ = '"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        if (u < 0x80) {
            *to++ = char(u);
            if (u == '"')
                *to++ = '"';
        } else {
            to = putUtf8(to, value, i);
        }
    }
    if (quote)
        *to++ = '"';
    return to;
}

// UTF-8 of text appended, as QString::toUtf8 makes it.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    char* to = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i)
        to = putUtf8(to, text, i);
    out.resize(to - out.constData());
}

} // namespace

void appendJsonString(QByteArray& out, QStringView value)
{
    out += '"';
    // Start of the run not yet written. In a"b the quote at index 1 flushes the a, its escape
    // follows, and plain becomes 2; the b goes out after the loop.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        const char* escape = nullptr;
        switch (u) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default:
            // The continue goes on with the for loop and leaves the character in the current run;
            // control characters without a short escape, 0x7F included, fall through with escape
            // still null.
            if (u >= 0x20 && u != 0x7F)
                continue;
        }
        appendUtf8(out, value.mid(plain, i - plain));
        if (escape) {
            out += escape;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(u));
            out += code;
        }
        plain = i + 1;
    }
    appendUtf8(out, value.mid(plain));
    out += '"';
}

void appendTsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, putTsvField, '\t', "\n");
}

void appendCsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, putCsvField, ',', "\r\n");
}

void appendJsonObject(QByteArray& out, const QStringList& keys, const QList<QStringView>& values)
{
    out += '{';
    // The keys set the number of members: a key without a value gets the empty string, and values
    // beyond the last key are left out.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendJsonString(out, keys.at(i));
        out += ": ";
        appendJsonString(out, i < values.size() ? values.at(i) : QStringView());
    }
    out += '}';
}

// The list forms, written by the same functions as the appended ones.

namespace
{

template <typename Put> QByteArray oneField(QStringView value, Put put)
{
    // Two bytes beyond the three per unit hold the CSV quotes; no separator is written here. The
    // storage starts uninitialised, so the resize must cut off all that put did not fill.
    QByteArray out(3 * value.size() + 2, Qt::Uninitialized);
    out.resize(put(out.data(), value) - out.constData());
    return out;
}

// The views borrow the strings' storage, so the list passed in must outlive them; the callers
// below use them up within one call.
QList<QStringView> views(const QStringList& values)
{
    return QList<QStringView>(values.cbegin(), values.cend());
}

} // namespace

QByteArray tsvField(const QString& value)
{
    return oneField(value, putTsvField);
}

QByteArray tsvLine(const QStringList& values)
{
    QByteArray out;
    appendTsvLine(out, views(values));
    return out;
}

QByteArray csvField(const QString& value)
{
    return oneField(value, putCsvField);
}

QByteArray csvLine(const QStringList& values)
{
    QByteArray out;
    appendCsvLine(out, views(values));
    return out;
}

QByteArray jsonString(const QString& value)
{
    QByteArray out;
    appendJsonString(out, value);
    return out;
}

QByteArray jsonObject(const QStringList& keys, const QStringList& values)
{
    QByteArray out;
    appendJsonObject(out, keys, views(values));
    return out;
}
