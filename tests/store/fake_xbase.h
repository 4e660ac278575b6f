#pragma once

#include "platform/component_error.h"
#include "platform/xbase.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An xBase table held in memory, for what a file cannot easily hold (a
// date-time text that is not one) or a reader failure on demand. Values are
// stored per field as the reader would give them: a date-time field its
// text, an integer field its decimal digits, any other its bytes. Texts
// decode as Latin-1.
class FakeXbaseTable : public XbaseTable
{
public:
    struct FieldDef {
        QByteArray name;
        char type;
    };

    explicit FakeXbaseTable(std::vector<FieldDef> fields) : m_fields(std::move(fields)) {}

    void addRecord(std::vector<QByteArray> values) { m_records.push_back(std::move(values)); }
    // While set, recordCount() throws this error.
    void failRecordCount(long number, QString description)
    {
        m_countError = std::make_unique<ComponentError>(number, std::move(description));
    }

    std::int32_t recordCount() override
    {
        if (m_countError)
            throw *m_countError;
        return static_cast<std::int32_t>(m_records.size());
    }
    bool goRecord(RecordNumber recno) override
    {
        if (recno < 1 || recno > static_cast<std::int32_t>(m_records.size()))
            return false;
        m_current = recno;
        return true;
    }
    RecordNumber currentRecord() const override { return RecordNumber(m_current); }
    bool isDeleted() const override { return false; }
    int fieldIndex(const QByteArray& name) const override
    {
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
    int fieldCount() const override { return static_cast<int>(m_fields.size()); }
    QByteArray fieldName(int field) const override { return m_fields.at(std::size_t(field)).name; }
    char fieldType(int field) const override { return m_fields.at(std::size_t(field)).type; }
    QByteArray dateTimeText(int field) override { return value(field); }
    std::int32_t intValue(int field) override { return value(field).toInt(); }
    QByteArray bytes(int field) override { return value(field); }
    QString decode(const QByteArray& text) const override { return QString::fromLatin1(text); }

private:
    const QByteArray& value(int field) const
    {
        if (m_current == 0 || field < 0 || field >= fieldCount())
            RuntimeError::raise(RuntimeError::SubscriptOutOfRange,
                                QStringLiteral("Subscript out of range"));
        return m_records[std::size_t(m_current - 1)][std::size_t(field)];
    }

    std::vector<FieldDef> m_fields;
    std::vector<std::vector<QByteArray>> m_records;
    std::unique_ptr<ComponentError> m_countError;
    std::int32_t m_current = 0;
};

// Hands out one prepared table, once; a second open finds nothing.
class FakeXbaseLibrary : public XbaseLibrary
{
public:
    explicit FakeXbaseLibrary(std::unique_ptr<XbaseTable> table) : m_table(std::move(table)) {}
    std::unique_ptr<XbaseTable> open(const QString& path) override
    {
        if (!m_table)
            RuntimeError::raise(RuntimeError::FileNotFound,
                                QStringLiteral("File not found: ") + path);
        return std::move(m_table);
    }

private:
    std::unique_ptr<XbaseTable> m_table;
};

// The layout of the local event table, every field in it.
inline std::vector<FakeXbaseTable::FieldDef> fakeEventFields()
{
    return {{"evtDate", 'T'},  {"evtID", 'C'},    {"evtType", 'I'}, {"evtCat", 'C'},
            {"evtDesc", 'C'},  {"evtSev", 'I'},   {"evtSubj", 'C'}, {"evtName", 'C'},
            {"evtRefID", 'C'}, {"evtADesc", 'C'}, {"evtAVer", 'C'}, {"evtBlob", 'M'}};
}
