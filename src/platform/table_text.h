#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The fields and records of the tables the component and its consoles write:
// TSV, CSV and JSON, as the list's copy, logview and the export give them.
// QtCore only, so that a console can link it without the component.

// One TSV field: a tab, a newline, a carriage return and a backslash are
// written as \t, \n, \r and \\, so that a row is always one line.
QByteArray tsvField(const QString& value);
// A cell as it goes to the clipboard: the text as shown, with each tab and
// line break (CR LF counting as one) a blank, so that a pasted value stays
// one cell and a row one line.
QString clipboardText(QStringView value);
// Fields joined by tabs, ending in a newline.
QByteArray tsvLine(const QStringList& values);

// One CSV field quoted as RFC 4180 asks: in double quotes, with its quotes
// doubled, when it holds a comma, a double quote, a carriage return or a
// newline (or begins or ends with a blank, which some readers would trim);
// otherwise as it is.
QByteArray csvField(const QString& value);
// Fields joined by commas, ending in CR LF.
QByteArray csvLine(const QStringList& values);

// A JSON string literal: quotes, backslashes and control characters escaped,
// everything else as UTF-8.
QByteArray jsonString(const QString& value);
// A JSON object of keys and values (both lists of one length), the members
// in the order given. QJsonObject is not used because it sorts its keys.
QByteArray jsonObject(const QStringList& keys, const QStringList& values);

// The same lines and objects appended to a buffer, from views of the
// values, for writers of many rows: the bytes are those of tsvLine, csvLine
// and jsonObject.
void appendTsvLine(QByteArray& out, const QList<QStringView>& values);
void appendCsvLine(QByteArray& out, const QList<QStringView>& values);
void appendJsonObject(QByteArray& out, const QStringList& keys, const QList<QStringView>& values);
// The bytes of jsonString appended.
void appendJsonString(QByteArray& out, QStringView value);
