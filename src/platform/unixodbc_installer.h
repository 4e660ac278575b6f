#pragma once

#include "platform/odbc_installer.h"

// The installer over unixODBC. Data sources come from SQLDataSources,
// drivers from SQLDrivers; a new data source is written with the
// installer's profile calls (SQLWriteDSNToIni and
// SQLWritePrivateProfileString in user mode), since the stock drivers ship
// no setup library that SQLConfigDataSource could hand the request to.
// Which files are used follows the driver manager's environment (ODBCINI
// for the user file, ODBCSYSINI for the system folder), read at every call.
class UnixOdbcInstaller : public OdbcInstaller
{
public:
    QList<OdbcDataSource> dataSources() const override;
    QList<QString> drivers() const override;
    void addDataSource(const QString& name, const QString& driver,
                       const QList<OdbcAttribute>& attributes) override;
    // ODBCINI when set, else .odbc.ini in the home folder.
    QString userDataSourceFile() const override;
};
