/*
 * Lists the ODBC data sources and drivers through the driver manager and writes new user data
 * sources through its installer library. Each listing opens an environment of its own and frees it
 * on return. Adding a data source uses both listings for its checks, and only then switches the
 * installer to the user scope and writes the section and its attributes. The two guard classes
 * undo their step on every way out, a raised error included.
 */
#include "platform/unixodbc_installer.h"

#include "platform/component_error.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QDir>

#include <array>

namespace
{

// The driver manager's names and texts are bytes; this program gives and
// takes them as UTF-8.
QString fromOdbc(const char* text, SQLSMALLINT length, std::size_t capacity)
{
    // The driver manager reports the full length of an entry even when it had to cut it to fit. A
    // reported 1500 with a capacity of 1024 is therefore limited to the 1023 bytes before the
    // terminating null.
    if (length < 0)
        return {};
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(length), capacity - 1);
    return QString::fromUtf8(text, static_cast<qsizetype>(n));
}

// One ODBC environment for the length of a listing.
class Environment
{
public:
    Environment()
    {
        // When this raises, the destructor does not run, since the object was never fully
        // constructed.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
            m_env = SQL_NULL_HENV;
            RuntimeError::raise(RuntimeError::OutOfMemory,
                                QStringLiteral("Cannot allocate an ODBC environment."));
        }
        // The version must be declared before the environment is used for a listing; the driver
        // manager refuses the calls otherwise. The number itself travels in the pointer argument,
        // not its address.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, m_env); }
    // A copy would free the same handle a second time.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    SQLHENV handle() const { return m_env; }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

// The installer's first error, as a ComponentError with the installer's
// code; what is the failed step when the installer gives no text.
[[noreturn]] void raiseInstallerError(const QString& what)
{
    // Stays 0 when the installer has no error to report; the error then carries ApplicationDefined
    // and the text of the failed step alone.
    DWORD code = 0;
    std::array<char, SQL_MAX_MESSAGE_LENGTH> message{};
    WORD length = 0;
    // Read right at the failure, before unwinding lets ConfigModeScope call the installer again.
    const RETCODE rc =
        SQLInstallerError(1, &code, message.data(), static_cast<WORD>(message.size()), &length);
    QString text = what;
    if (SQL_SUCCEEDED(rc) && length > 0)
        text += QStringLiteral(": ") + QString::fromUtf8(message.data());
    RuntimeError::raise(code != 0 ? static_cast<long>(code) : RuntimeError::ApplicationDefined,
                        text);
}

// Sets the installer's configuration mode for one scope and puts the old
// one back, whatever happens in between.
class ConfigModeScope
{
public:
    explicit ConfigModeScope(UWORD mode)
    {
        // When the current mode cannot be read, the destructor sets ODBC_BOTH_DSN, which covers
        // both user and system sources.
        if (!SQLGetConfigMode(&m_previous))
            m_previous = ODBC_BOTH_DSN;
        if (!SQLSetConfigMode(mode))
            raiseInstallerError(QStringLiteral("Cannot set the installer's configuration mode"));
    }
    ~ConfigModeScope() { SQLSetConfigMode(m_previous); }
    ConfigModeScope(const ConfigModeScope&) = delete;
    ConfigModeScope& operator=(const ConfigModeScope&) = delete;

private:
    UWORD m_previous = ODBC_BOTH_DSN;
};

void listDataSources(SQLHENV env, SQLUSMALLINT first, DataSourceScope scope,
                     QList<OdbcDataSource>& into)
{
    // Buffers as large as any name or driver the files can hold in
    // practice; a longer entry comes back cut.
    std::array<char, 1024> name{};
    std::array<char, 1024> driver{};
    // The first call picks the scope, and SQL_FETCH_NEXT then goes on within it.
    SQLUSMALLINT direction = first;
    for (;;) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT driverLength = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, reinterpret_cast<SQLCHAR*>(name.data()),
                                            static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                            reinterpret_cast<SQLCHAR*>(driver.data()),
                                            static_cast<SQLSMALLINT>(driver.size()), &driverLength);
        // The end of the list arrives as SQL_NO_DATA, which is no success code, so it ends the
        // loop here.
        if (!SQL_SUCCEEDED(rc))
            return;
        into.append({fromOdbc(name.data(), nameLength, name.size()),
                     fromOdbc(driver.data(), driverLength, driver.size()), scope});
        direction = SQL_FETCH_NEXT;
    }
}

} // namespace

QList<OdbcDataSource> UnixOdbcInstaller::dataSources() const
{
    Environment env;
    QList<OdbcDataSource> result;
    // User sources come first, and a name present in both scopes is listed twice, told apart by
    // its scope.
    listDataSources(env.handle(), SQL_FETCH_FIRST_USER, DataSourceScope::User, result);
    listDataSources(env.handle(), SQL_FETCH_FIRST_SYSTEM, DataSourceScope::System, result);
    return result;
}

QList<QString> UnixOdbcInstaller::drivers() const
{
    Environment env;
    QList<QString> result;
    std::array<char, 1024> name{};
    std::array<char, 4096> attributes{};
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc =
            SQLDrivers(env.handle(), direction, reinterpret_cast<SQLCHAR*>(name.data()),
                       static_cast<SQLSMALLINT>(name.size()), &nameLength,
                       reinterpret_cast<SQLCHAR*>(attributes.data()),
                       static_cast<SQLSMALLINT>(attributes.size()), &attributesLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        // Copied out at once, because the next pass writes over the same buffer.
        result.append(fromOdbc(name.data(), nameLength, name.size()));
        direction = SQL_FETCH_NEXT;
    }
    return result;
}

void UnixOdbcInstaller::addDataSource(const QString& name, const QString& driver,
                                      const QList<OdbcAttribute>& attributes)
{
    // All checks come before the first write, so a refused name or driver leaves the user's file
    // as it was.
    checkNewDataSource(name, attributes);
    if (!drivers().contains(driver))
        RuntimeError::raise(5, QStringLiteral("The driver %1 is not registered.").arg(driver));
    // Only user sources count as duplicates; a system source of the same name does not stop the
    // new one. The check matters because SQLWriteDSNToIni replaces a section that exists already.
    for (const OdbcDataSource& known : dataSources()) {
        if (known.scope == DataSourceScope::User && known.name == name)
            RuntimeError::raise(5,
                                QStringLiteral("A data source named %1 exists already.").arg(name));
    }

    // Kept in a variable because the calls below take pointers into it.
    const QByteArray dsn = name.toUtf8();
    if (!SQLValidDSN(dsn.constData()))
        RuntimeError::raise(5, QStringLiteral("%1 is not a valid data source name.").arg(name));

    // Holds until the function returns or raises, so that the section and all its attributes go to
    // the user's file and not to the system's.
    ConfigModeScope userMode(ODBC_USER_DSN);
    if (!SQLWriteDSNToIni(dsn.constData(), driver.toUtf8().constData()))
        raiseInstallerError(QStringLiteral("Cannot write the data source %1").arg(name));
    // The attributes go into the section that SQLWriteDSNToIni has just made, so this loop must
    // follow it. Keys lose the blanks around them; values are written as given.
    for (const OdbcAttribute& a : attributes) {
        const QByteArray key = a.key.trimmed().toUtf8();
        // constData() is never null, so an empty value reaches the installer as an empty string
        // and not as the null pointer that asks it to delete the entry.
        const QByteArray value = a.value.toUtf8();
        if (!SQLWritePrivateProfileString(dsn.constData(), key.constData(), value.constData(),
                                          "odbc.ini"))
            raiseInstallerError(
                QStringLiteral("Cannot write the attribute %1 of %2").arg(a.key.trimmed(), name));
    }
}

QString UnixOdbcInstaller::userDataSourceFile() const
{
    // The driver manager's own rule for its user file.
    const QString named = qEnvironmentVariable("ODBCINI");
    // An ODBCINI that is set but empty counts as unset. The path is returned whether or not the
    // file exists.
    if (!named.isEmpty())
        return named;
    return QDir::home().filePath(QStringLiteral(".odbc.ini"));
}
