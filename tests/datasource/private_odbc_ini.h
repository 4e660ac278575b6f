#pragma once

#include "platform/odbc_installer.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points the driver manager's user data source file (ODBCINI) at a file in
// a fresh temporary folder for the life of the object, and puts the old
// value back afterwards. The drivers still come from the machine's driver
// registry.
class PrivateOdbcIni
{
public:
    PrivateOdbcIni() : m_hadOld(qEnvironmentVariableIsSet("ODBCINI")), m_old(qgetenv("ODBCINI"))
    {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("ODBCINI", path().toLocal8Bit());
    }
    ~PrivateOdbcIni()
    {
        if (m_hadOld)
            qputenv("ODBCINI", m_old);
        else
            qunsetenv("ODBCINI");
    }
    PrivateOdbcIni(const PrivateOdbcIni&) = delete;
    PrivateOdbcIni& operator=(const PrivateOdbcIni&) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("odbc.ini")); }
    QString folder() const { return m_dir.path(); }

    // Writes text as the whole user data source file.
    void write(const QByteArray& text) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QByteArray content() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The key = value lines of section name, Driver left out, as the file
    // holds them.
    QList<OdbcAttribute> attributesOf(const QString& name) const
    {
        QList<OdbcAttribute> result;
        bool inSection = false;
        for (const QByteArray& raw : content().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inSection = line == QLatin1Char('[') + name + QLatin1Char(']');
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!inSection || eq < 0 || line.startsWith(QLatin1Char(';')))
                continue;
            const QString key = line.left(eq).trimmed();
            if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) != 0)
                result.append({key, line.mid(eq + 1).trimmed()});
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    bool m_hadOld;
    QByteArray m_old;
};
