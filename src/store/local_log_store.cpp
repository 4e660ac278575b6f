#include "store/local_log_store.h"

#include "platform/component_error.h"
#include "store/codebase.h"
#include "store/event_record.h"

#include <limits>

namespace
{

// Leading and trailing space characters only; tabs and other blanks are data.
QString trimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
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
        writeLine(QStringLiteral("Total Records=") + QString::number(m_table->recordCount()));
    });
    writeLine(QStringLiteral("Database initalized."));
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

        using Codebase::Field;
        using Codebase::FieldMemoText;
        values[0] = FormatLogDate(
            Codebase::FieldDateTimeText(table, Field(table, LocalField::evtDate)), m_locale);
        values[1] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtID)));
        values[2] =
            TypeText(toCode(Codebase::FieldInt(table, Field(table, LocalField::evtType))), m_words);
        values[3] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtCat)));
        values[4] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtDesc)));
        values[5] = SeverityText(
            toCode(Codebase::FieldInt(table, Field(table, LocalField::evtSev))), m_words);
        values[6] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtSubj)));
        values[7] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtName)));
        values[8] = trimSpaces(FieldMemoText(table, Field(table, LocalField::evtRefID)));
    });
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
