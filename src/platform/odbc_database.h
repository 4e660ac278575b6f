#pragma once

#include "platform/database.h"

#include <QList>
#include <QPair>

#include <memory>

// One key=value item of a connection string, as parsed.
using ConnectionAttribute = QPair<QString, QString>;

// Splits a connection string into its items, in order. Values may be
// enclosed in braces ("PWD={a;b}", "}}" standing for one "}"). In the ADO
// form (an item "Provider" present) the password item runs to the string's
// last ";": that form inserts its values unquoted, so a password holding a
// ";" is still read whole as long as it comes last, as the store builds it.
QList<ConnectionAttribute> parseConnectionString(const QString& connectionString);

// The ODBC connection string for connectionString: the ADO form
// "Provider=MSDASQL;Data Source=x;UID=u;PWD=p;" becomes "DSN=x;UID=u;PWD=p;"
// (Provider dropped, "Data Source" named DSN, every other item passed on,
// values that need it enclosed in braces). A string without a Provider item
// is taken to be an ODBC one already and is returned unchanged.
QString odbcConnectionString(const QString& connectionString);

// True when an ODBC connection string names what to connect to: a
// non-empty DSN, a DRIVER or a FILEDSN. The driver manager would take an
// empty DSN as its default data source (the first one it finds); the
// backend refuses such a string instead.
bool namesADataSource(const QString& odbcConnection);

// text with every password of connectionString (its PWD or Password items)
// replaced by "***", both where it follows "PWD=" and, for passwords of three
// or more characters, wherever else it occurs. For error texts and logs.
QString maskPasswords(const QString& text, const QString& connectionString);

// The Database over unixODBC's C API, wide-character calls throughout.
//
// The Qt ODBC driver was not used for this: its connections live in a
// process-wide registry by name, it reports a native error only as text and
// merged across records, and it would still need the raw handle for the
// DBMS name. The C API gives each connection its own environment, the
// SQLSTATE and native number of every diagnostic, login and query timeouts,
// and true forward-only reads.
class OdbcDatabase final : public Database
{
public:
    OdbcDatabase();
    ~OdbcDatabase() override;
    OdbcDatabase(const OdbcDatabase&) = delete;
    OdbcDatabase& operator=(const OdbcDatabase&) = delete;

    void open(const QString& connectionString,
              const DatabaseOpenOptions& options = DatabaseOpenOptions()) override;
    bool isOpen() const override;
    void close() override;
    QString dbmsName() const override;
    QueryResult execute(const QString& statement,
                        const QVariantList& params = QVariantList()) override;
    std::unique_ptr<DatabaseCursor>
    openCursor(const QString& statement, const QVariantList& params = QVariantList()) override;
    QStringList tables() override;

    struct Connection;

private:
    // Switches the open session to reading only, where the database has a
    // way to. Throws DatabaseError (the connection is then closed).
    void makeReadOnly();
    // True when the open connection's driver gives text read as SQL_C_CHAR
    // in UTF-8.
    bool driverGivesUtf8();

    std::shared_ptr<Connection> m_connection;
};
