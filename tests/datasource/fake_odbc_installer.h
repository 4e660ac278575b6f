#pragma once

#include "platform/component_error.h"
#include "platform/odbc_installer.h"

#include <QHash>
#include <QStringList>

#include "test_printers.h"

#include <ostream>

inline void PrintTo(const OdbcDataSource& s, std::ostream* os)
{
    *os << s.name.toStdString() << " -> " << s.driver.toStdString()
        << (s.scope == DataSourceScope::User ? " (user)" : " (system)");
}
inline void PrintTo(const OdbcAttribute& a, std::ostream* os)
{
    *os << a.key.toStdString() << "=" << a.value.toStdString();
}

// An installer that keeps its data sources and drivers in memory. It makes
// the same checks as the real one, records every add in calls ("add(name,
// driver)") and throws ComponentError(failNumber, failText) from the calls
// named in failOn ("dataSources", "drivers", "addDataSource").
class FakeOdbcInstaller : public OdbcInstaller
{
public:
    QList<OdbcDataSource> sources;
    QList<QString> driverNames{QStringLiteral("PostgreSQL Unicode"), QStringLiteral("SQLite3")};
    // The attributes of each user data source, by name.
    QHash<QString, QList<OdbcAttribute>> attributes;
    QStringList failOn;
    long failNumber = 11;
    QString failText = QStringLiteral("General error request failed");
    mutable QStringList calls;

    // Adds a data source as if it were in the files already.
    void seed(const QString& name, const QString& driver, QList<OdbcAttribute> attrs = {},
              DataSourceScope scope = DataSourceScope::User)
    {
        sources.append({name, driver, scope});
        if (scope == DataSourceScope::User)
            attributes.insert(name, std::move(attrs));
    }

    QList<OdbcDataSource> dataSources() const override
    {
        calls.append(QStringLiteral("dataSources()"));
        failIfAsked(QStringLiteral("dataSources"));
        // User ones first, as the driver manager gives them.
        QList<OdbcDataSource> ordered;
        for (const OdbcDataSource& s : sources)
            if (s.scope == DataSourceScope::User)
                ordered.append(s);
        for (const OdbcDataSource& s : sources)
            if (s.scope == DataSourceScope::System)
                ordered.append(s);
        return ordered;
    }

    QList<QString> drivers() const override
    {
        calls.append(QStringLiteral("drivers()"));
        failIfAsked(QStringLiteral("drivers"));
        return driverNames;
    }

    void addDataSource(const QString& name, const QString& driver,
                       const QList<OdbcAttribute>& attrs) override
    {
        calls.append(QStringLiteral("add(%1,%2)").arg(name, driver));
        failIfAsked(QStringLiteral("addDataSource"));
        checkNewDataSource(name, attrs);
        if (!driverNames.contains(driver))
            RuntimeError::raise(5, QStringLiteral("The driver %1 is not registered.").arg(driver));
        for (const OdbcDataSource& s : sources)
            if (s.scope == DataSourceScope::User && s.name == name)
                RuntimeError::raise(
                    5, QStringLiteral("A data source named %1 exists already.").arg(name));
        QList<OdbcAttribute> stored;
        for (const OdbcAttribute& a : attrs)
            stored.append({a.key.trimmed(), a.value.trimmed()});
        seed(name, driver, stored);
    }

private:
    void failIfAsked(const QString& member) const
    {
        if (failOn.contains(member))
            RuntimeError::raise(failNumber, failText);
    }
};
