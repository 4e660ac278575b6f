#pragma once

#include "output_format.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The words CSV and JSON write where the list shows words of the console's
// language, so that a file a program reads is the same in every language:
// the type and severity words and the column captions in English (the
// component's 409 string table), whatever --locale or LANG chose. The list
// itself, and so the filter, keeps the console's language; a shown word is
// turned back into the English one by its string number, per column, so
// the type's "Alert" and a severity word of the same spelling never mix.
// Pure values once built.
class MachineWords
{
public:
    // The kind of a column by its key (the list's or JSON's).
    enum class Column { Other, Type, Severity };
    static Column columnOf(const QString& key);

    // No words: every text stays as shown.
    MachineWords() = default;
    // From the string tables of the shown language and of English, as
    // string number to text.
    MachineWords(const QHash<long, QString>& shown, const QHash<long, QString>& english);
    // The tables of locale (a locale number as hexadecimal text, "407") and
    // of 409 in the component's resources folder, found as the component
    // finds them ("ORVA_LOG_RS" + locale + ".clsResources"; a locale
    // without a table shows the 409 words). A table that cannot be read
    // leaves the words as shown.
    static MachineWords load(const QString& resourcesFolder, const QString& locale);

    // The English word of a word shown in a column of that kind; any other
    // text (a value of another column, an empty cell) as it is.
    QStringView word(Column column, QStringView shown) const;
    // The English captions of the columns of keys, where the list shows a
    // caption of its string table; the others (fixed English captions) as
    // shown.
    QStringList captions(const QStringList& keys, const QStringList& shown) const;

    // The "id<TAB>text" lines of a string table, as the component reads
    // them: '#' comments and blank lines skipped, "\n", "\t" and "\\"
    // unescaped. A line of another form is skipped.
    static QHash<long, QString> parseTable(const QByteArray& content);

private:
    // Shown word to English word, the words that differ only.
    using Words = QList<QPair<QString, QString>>;
    Words m_type;
    Words m_severity;
    QHash<QString, QString> m_captionOfKey; // JSON key to its English caption
};

// A row as CSV and JSON write it, the same in every language: the date as
// ISO 8601 with the local offset, from the event's date-time, in place of
// the date as the list shows it, and the type and severity words in English
// (MachineWords). TSV, which is for people, passes the row as the list
// shows it. One object serves a run of rows; words must outlive it.
class MachineRow
{
public:
    // The date-time of a display row's event (invalid for none).
    using RowDate = std::function<QDateTime(int row)>;
    MachineRow(OutputFormat format, const QStringList& listKeys, const MachineWords& words,
               RowDate date);
    // values as written, views of values or of texts this object holds
    // until the next call.
    const QList<QStringView>& row(int row, const QList<QStringView>& values);
    // The same for a row whose event's date-time is given.
    const QList<QStringView>& row(const QDateTime& date, const QList<QStringView>& values);

private:
    const MachineWords& m_words;
    RowDate m_date;
    bool m_active = false;
    qsizetype m_dateColumn = -1;
    QList<QPair<qsizetype, MachineWords::Column>> m_wordColumns;
    QString m_dateText;
    QList<QStringView> m_values;
};
