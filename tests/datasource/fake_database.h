#pragma once

#include "platform/database.h"
#include "platform/odbc_database.h"
#include "store/odbc/odbc_log_store.h"

#include <QHash>
#include <QPair>
#include <QStringList>

#include <memory>

// Data sources with scripted answers, reached through the Databases that
// factory() makes. A connection string's "Data Source" (or DSN) item names
// the data source: its tables are those in tables, opening it fails with
// openFailures, listing its tables with tablesFailures, and any name in
// neither opens as the driver manager fails an unknown name.
struct FakeDataSources {
    QHash<QString, QStringList> tables;
    QHash<QString, QPair<long, QString>> openFailures;
    QHash<QString, QPair<long, QString>> tablesFailures;
    // The connection string of every open, in order.
    QStringList opened;
    // Databases made and not yet destroyed.
    int alive = 0;

    static QString unknownNameText()
    {
        return QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no "
                              "default driver specified");
    }

    DatabaseFactory factory();
};

class FakeDatabase final : public Database
{
public:
    explicit FakeDatabase(FakeDataSources& sources) : m_sources(sources) { ++m_sources.alive; }
    ~FakeDatabase() override { --m_sources.alive; }

    void open(const QString& connectionString, const DatabaseOpenOptions&) override
    {
        m_sources.opened.append(connectionString);
        m_name.clear();
        QString name;
        for (const ConnectionAttribute& item : parseConnectionString(connectionString)) {
            if (item.first.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0 ||
                item.first.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
                name = item.second;
        }
        if (m_sources.openFailures.contains(name)) {
            const auto failure = m_sources.openFailures.value(name);
            throw DatabaseError(failure.first, failure.second, QStringLiteral("08001"));
        }
        if (!m_sources.tables.contains(name))
            throw DatabaseError(DatabaseError::Unspecified, FakeDataSources::unknownNameText(),
                                QStringLiteral("IM002"));
        m_name = name;
        m_open = true;
    }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    QString dbmsName() const override { return m_open ? QStringLiteral("Fake") : QString(); }
    QueryResult execute(const QString&, const QVariantList&) override { return {}; }
    std::unique_ptr<DatabaseCursor> openCursor(const QString&, const QVariantList&) override
    {
        throw DatabaseError(DatabaseError::Unspecified, QStringLiteral("No cursors here."), {});
    }
    QStringList tables() override
    {
        if (!m_open)
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("The connection is not open."), {});
        if (m_sources.tablesFailures.contains(m_name)) {
            const auto failure = m_sources.tablesFailures.value(m_name);
            throw DatabaseError(failure.first, failure.second, QStringLiteral("HY000"));
        }
        return m_sources.tables.value(m_name);
    }

private:
    FakeDataSources& m_sources;
    QString m_name;
    bool m_open = false;
};

inline DatabaseFactory FakeDataSources::factory()
{
    return [this] { return std::make_unique<FakeDatabase>(*this); };
}
