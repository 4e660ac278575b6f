#include "store/local_log_store.h"

#include "platform/component_error.h"
#include "store/codebase.h"
#include "store/event_record.h"
#include "store/timeline_counts.h"
#include "platform/foxpro_format.h"

#include <QDateTime>

#include <limits>
#include <optional>
#include <utility>

namespace
{


// A field's text without leading and trailing spaces. The blanks go before
// decoding: a space is the byte 0x20 in every single-byte code page, and
// trimming the bytes in place saves a copy of every value the list shows.
QString trimmedText(XbaseTable& table, int field)
{
    QByteArray bytes = table.bytes(field);
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    bytes.truncate(end);
    qsizetype begin = 0;
    while (begin < bytes.size() && bytes[begin] == ' ')
        ++begin;
    bytes.remove(0, begin);
    return table.decode(bytes);
}

// The codes are 16-bit values; a field holding more does not fit.
qint16 toCode(std::int32_t value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<qint16>(value);
}

} // namespace

LocalLogStore::LocalLogStore(LibraryFactory factory, DebugWriter writeDebug, const CodeWords& words,
                             QLocale locale)
    : m_factory(std::move(factory)), m_writeDebug(std::move(writeDebug)), m_words(words),
      m_locale(std::move(locale))
{
}

// Members go in reverse order: the table before the library it came from.
LocalLogStore::~LocalLogStore() = default;

void LocalLogStore::writeLine(const QString& line) const
{
    if (!m_writeDebug)
        return;
    // A debug log that cannot take a line must not stop the store's own work
    // (freeing the library, above all).
    try {
        m_writeDebug(line);
    } catch (...) {
    }
}

void LocalLogStore::openTable()
{
    // A table that cannot be opened (missing, locked, unreadable) is a
    // closed table, not a failure: the caller says so or retries later.
    try {
        m_table = m_library->open(m_logPath);
    } catch (const ComponentError&) {
        m_table.reset();
    }
    m_rowFields.fill(-1);
    m_dateField = -1;
}

void LocalLogStore::Open()
{
    // Each step that fails writes its line and the next step runs, so a
    // failure in one step leaves the values of the steps before it.
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 130 - "));

    // Open follows a Close; a table left from an earlier Open goes before
    // the library it came from is replaced.
    Q_ASSERT_X(!m_library, "LocalLogStore::Open", "called while open");
    m_table.reset();
    m_lastCount = 0;
    m_missing = false;
    m_skipReported = false;
    trap([&] { m_library = m_factory ? m_factory() : nullptr; });
    if (!m_library) {
        writeLine(QStringLiteral("Error - cannot initialize database component."));
        return;
    }

    trap([&] { openTable(); });
    if (!m_table) {
        writeLine(QStringLiteral("Log files not found."));
        return;
    }

    if (m_maxRead == 0)
        trap([&] { m_maxRead = m_table->recordCount(); });
    trap([&] {
        const std::int32_t count = m_table->recordCount();
        m_firstRecord = count < m_maxRead ? 0 : count - m_maxRead;
    });
    writeLine(QStringLiteral("First Record=") + QString::number(m_firstRecord));
    trap([&] {
        m_lastCount = m_table->recordCount();
        writeLine(QStringLiteral("Total Records=") + QString::number(m_lastCount));
    });
    writeLine(QStringLiteral("Database initalized."));
    trap([&] { noteSkippedRecords(); });
}

LocalTableCheck LocalLogStore::CheckTable()
{
    if (!IsOpen())
        return LocalTableCheck::Unchanged;
    // The count first: it also notices a header rewritten in place.
    const std::int32_t count = m_table->recordCount();
    switch (m_table->fileState()) {
    case XbaseFileState::Replaced:
        if (openReplacement())
            return LocalTableCheck::Replaced;
        [[fallthrough]];
    case XbaseFileState::Missing:
        if (!std::exchange(m_missing, true))
            writeLine(QStringLiteral("Log files missing."));
        return LocalTableCheck::Missing;
    case XbaseFileState::Same:
        break;
    }
    m_missing = false;
    const std::int32_t last = std::exchange(m_lastCount, count);
    LocalTableCheck check = LocalTableCheck::Unchanged;
    if (count < last) {
        ++m_shrinks;
        if (m_firstRecord > count)
            m_firstRecord = count;
        writeLine(QStringLiteral("Log file shrank from %1 to %2 records.").arg(last).arg(count));
        check = LocalTableCheck::Shrunk;
    }
    noteSkippedRecords();
    return check;
}

// The table now at LogPath in place of the open one, opened as at a start;
// false, with the old one kept, when it does not open (yet).
bool LocalLogStore::openReplacement()
{
    std::unique_ptr<XbaseTable> table;
    std::int32_t count = 0;
    try {
        table = m_library->open(m_logPath);
        count = table->recordCount();
    } catch (const ComponentError&) {
        return false;
    }
    m_table = std::move(table);
    m_rowFields.fill(-1);
    m_maxRead = m_maxReadSetting == 0 ? count : m_maxReadSetting;
    m_firstRecord = count < m_maxRead ? 0 : count - m_maxRead;
    m_lastCount = count;
    m_missing = false;
    m_skipReported = false;
    ++m_replacements;
    writeLine(QStringLiteral("Log files replaced: First Record=%1, Total Records=%2.")
                  .arg(m_firstRecord)
                  .arg(count));
    noteSkippedRecords();
    return true;
}

// One line when records with a bad deletion flag first show behind the
// count; none while they stay, a new one when they come back after the
// count took them in.
void LocalLogStore::noteSkippedRecords()
{
    const std::int32_t skipped = m_table ? m_table->skippedRecords() : 0;
    if (skipped == 0) {
        m_skipReported = false;
        return;
    }
    if (std::exchange(m_skipReported, true))
        return;
    writeLine(QStringLiteral("Skipped %1 records after record %2: their deletion flag is neither "
                             "blank nor \"*\".")
                  .arg(skipped)
                  .arg(m_lastCount));
}

std::int32_t LocalLogStore::RecordCount()
{
    return m_table ? m_table->recordCount() : 0;
}

void LocalLogStore::ReopenIfClosed()
{
    if (m_library && !m_table)
        openTable();
}

void LocalLogStore::ReadRow(std::int32_t position, LocalRowValues& values)
{
    values.fill(QString());
    if (!IsOpen())
        return;

    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 180 - "));
    trap([&] {
        const qint64 recno = qint64(m_firstRecord) + position;
        if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max())
            return;
        XbaseTable& table = *m_table;
        if (Codebase::GoRecord(table, static_cast<std::int32_t>(recno)) != 0)
            return;

        // The field of each position, looked up once per opened table.
        static const char* const names[9] = {
            LocalField::evtDate, LocalField::evtID,   LocalField::evtType,
            LocalField::evtCat,  LocalField::evtDesc, LocalField::evtSev,
            LocalField::evtSubj, LocalField::evtName, LocalField::evtRefID};
        const auto field = [&](int position0) {
            int& f = m_rowFields[static_cast<size_t>(position0)];
            if (f < 0)
                f = Codebase::Field(table, names[position0]);
            return f;
        };
        values[0] = FormatLogDate(Codebase::FieldDateTimeText(table, field(0)), m_locale);
        values[1] = trimmedText(table, field(1));
        values[2] = TypeText(toCode(Codebase::FieldInt(table, field(2))), m_words);
        values[3] = trimmedText(table, field(3));
        values[4] = trimmedText(table, field(4));
        values[5] = SeverityText(toCode(Codebase::FieldInt(table, field(5))), m_words);
        values[6] = trimmedText(table, field(6));
        values[7] = trimmedText(table, field(7));
        values[8] = trimmedText(table, field(8));
    });
}

bool LocalLogStore::ReadEventTimes(std::int32_t firstPosition, std::int32_t count,
                                   const EventTimeSink& sink)
{
    if (!IsOpen())
        return false;
    XbaseTable& table = *m_table;
    const int dateField = table.fieldIndex(LocalField::evtDate);
    const int sevField = table.fieldIndex(LocalField::evtSev);
    if (dateField < 0 || sevField < 0)
        return false;
    const char dateType = table.fieldType(dateField);
    const bool sevIsInteger = table.fieldType(sevField) == 'I';
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            const qint64 recno = qint64(m_firstRecord) + firstPosition + i;
            if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max() ||
                !table.goRecord(static_cast<std::int32_t>(recno)))
                break;
            // The same keys as the list's date order: the stored pair of a
            // day number and milliseconds, read without the date's text.
            std::int64_t key = foxpro::missingDateKey;
            char raw[8];
            if (dateType == 'T' || dateType == 'D') {
                if (table.copyFieldBytes(dateField, raw, sizeof raw))
                    key = dateType == 'T' ? foxpro::dateKeyOfT(raw) : foxpro::dateKeyOfD(raw);
            } else {
                key = foxpro::dateKeyOfText(table.dateTimeText(dateField));
            }
            if (key == foxpro::missingDateKey)
                continue;
            char sev[4];
            const std::int32_t severity =
                !sevIsInteger                                 ? table.intValue(sevField)
                : table.copyFieldBytes(sevField, sev, sizeof sev) ? std::int32_t(foxpro::le32(sev))
                                                                  : 0;
            sink(static_cast<std::int32_t>(firstPosition + i), key, severity);
        }
    } catch (const ComponentError&) {
    }
    return true;
}

bool LocalLogStore::ReadDateKeys(std::int32_t firstPosition, std::int32_t count, std::int64_t* keys)
{
    if (!IsOpen() || count < 0)
        return false;
    try {
        if (m_dateField < 0)
            m_dateField = m_table->fieldIndex(QByteArray(LocalField::evtDate));
        if (m_dateField < 0)
            return false;
        const qint64 first = qint64(m_firstRecord) + firstPosition;
        if (first < 1 || first + count - 1 > std::numeric_limits<std::int32_t>::max())
            return false;
        m_table->dateTimeKeys(m_dateField, static_cast<std::int32_t>(first), count, keys);
        return true;
    } catch (const ComponentError&) {
        return false;
    }
}

qint16 LocalLogStore::GoToRow(std::int32_t position)
{
    if (!IsOpen())
        return 1;
    const qint64 recno = qint64(m_firstRecord) + position;
    if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max())
        return 1;
    return Codebase::GoRecord(*m_table, static_cast<std::int32_t>(recno));
}

QString LocalLogStore::currentField(const QByteArray& name)
{
    if (!IsOpen())
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
    return Codebase::FieldMemoText(*m_table, Codebase::Field(*m_table, name.constData()));
}

void LocalLogStore::Close()
{
    if (!m_library)
        return;
    writeLine(QStringLiteral("Freeing database."));
    m_table.reset();
    m_library.reset();
}
