#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

// The events export --records names: record keys (the local table's record
// numbers, the database's ID values) and runs of whole numbers FIRST-LAST.
// A run stays a run, so "1-20000000" costs two numbers and not twenty
// million keys. A key matches a run when it is the plain decimal text of a
// number inside it ("7" is in 5-8, "007" is not: it names another database
// key). Not thread-safe; cheap to copy while empty.
class RecordSelection
{
public:
    bool isEmpty() const { return m_keys.isEmpty() && m_runs.isEmpty(); }

    // One item: FIRST-LAST when both sides are whole numbers (the dash
    // after the first character, so "-3" is a key), any other text a key.
    // Returns the reason an item is refused (an empty item, a run that ends
    // before it starts or holds more numbers than a 64-bit count can say),
    // or the empty text.
    QString add(const QString& item);
    // Items separated by commas (empty ones skipped); the first refusal, or
    // the empty text.
    QString addList(const QString& value);

    // How reading a file of items went.
    struct FileRead {
        QString error;        // why the file was refused; empty when it was read
        bool stopped = false; // more than maxLines items: the rest was not read
    };
    // Reads a file of items, one a line (a key may hold commas and blanks
    // there), CR LF or LF, blank lines skipped. At most maxLines items are
    // read: a list cannot name more events than it holds. A line of more
    // than maxLineBytes bytes is refused, since no key is that long; so is
    // a file that cannot be opened or read. Reads at most
    // maxLines * (maxLineBytes + 2) bytes, whatever the file is (a device,
    // a pipe, a file that grows).
    FileRead addFile(const QString& path, qint64 maxLines, qsizetype maxLineBytes);

    // The first run of more than count numbers as it was written, or the
    // empty text.
    QString runLongerThan(std::uint64_t count) const;

    // True when key is one of the keys or inside one of the runs.
    bool contains(const QString& key) const;
    // How many different keys the selection names: its keys outside the
    // runs and the numbers of the runs (overlapping runs counted once).
    std::uint64_t namedCount() const;

private:
    struct Run {
        std::int64_t first = 0;
        std::int64_t last = 0;
        QString text;
    };
    // The runs sorted and merged, for contains and namedCount.
    void seal() const;
    // key is the plain decimal text of a number inside a run.
    bool inRuns(const QString& key) const;

    QSet<QString> m_keys;
    QList<Run> m_runs;
    mutable QList<Run> m_merged;
    mutable bool m_sealed = false;
};
