#pragma once

#include <QList>
#include <QString>

// Where a data source is defined: the user's own file or the machine-wide
// one.
enum class DataSourceScope { User, System };

// One data source the driver manager knows.
struct OdbcDataSource {
    QString name;
    // The name of the driver the data source uses, as the driver registry
    // spells it.
    QString driver;
    DataSourceScope scope = DataSourceScope::User;

    bool operator==(const OdbcDataSource& o) const
    {
        return name == o.name && driver == o.driver && scope == o.scope;
    }
};

// One key=value line of a data source definition, copied verbatim; what a
// key means is the driver's business.
struct OdbcAttribute {
    QString key;
    QString value;

    bool operator==(const OdbcAttribute& o) const { return key == o.key && value == o.value; }
};

// The ODBC driver manager's lists of data sources and drivers, and the
// installer that adds a data source. Every call reads the driver manager's
// files afresh, so a data source added by anyone shows at the next call.
// All calls run on the calling thread and return when done.
class OdbcInstaller
{
public:
    virtual ~OdbcInstaller() = default;

    // The data sources, user ones first and then system ones, each group in
    // the driver manager's order. Listing stops quietly at the first entry
    // the driver manager fails to give, so the list may be short. Throws
    // ComponentError only when the driver manager cannot be reached at all.
    virtual QList<OdbcDataSource> dataSources() const = 0;

    // The names of the registered drivers, in registry order. Throws
    // ComponentError when the driver manager cannot be reached.
    virtual QList<QString> drivers() const = 0;

    // Adds a user data source named name for driver with the given
    // attributes, in order. Throws ComponentError, and writes nothing, when
    // the name is not a valid data source name, a user data source of that
    // name exists already, the driver is not registered, or an attribute
    // cannot be written as one key=value line (empty key, a key with '=',
    // '[' or ']' or starting with ';', a line break in key or value, or the
    // keys Driver and DSN, which the installer writes itself). Throws also
    // when the installer fails midway; the data source may then exist with
    // only some of its attributes.
    virtual void addDataSource(const QString& name, const QString& driver,
                               const QList<OdbcAttribute>& attributes) = 0;

    // The file addDataSource writes user data sources to, as the driver
    // manager's environment names it now; empty when the installer cannot
    // tell.
    virtual QString userDataSourceFile() const { return QString(); }
};

// The checks addDataSource makes on its arguments before anything is
// written, shared by every implementation. Throws ComponentError 5 (invalid
// argument) naming what is wrong.
void checkNewDataSource(const QString& name, const QList<OdbcAttribute>& attributes);
