#pragma once

#include "platform/odbc_installer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The attribute lines of a new data source, one "key=value" a line; blank
// lines are skipped and blanks around key and value dropped. Throws
// ComponentError 5 naming the first line without '='.
QList<OdbcAttribute> parseAttributeLines(const QString& text);

// True for the keys under which drivers take a password (PWD, Password, in
// any letter case).
bool isPasswordKey(const QString& key);

// The attribute lines a new data source of driver usually needs, with empty
// values to fill in: Database for the SQLite drivers, Servername, Port and
// Database for the PostgreSQL ones, nothing for others.
QString attributeTemplate(const QString& driver);

// Asks for a new data source (driver, name, attributes) and adds it as a
// user data source through the installer. Drivers of this platform have no
// setup dialog of their own, so this one stands in for it. It asks for no
// password: the log viewer logs in with the user and password of its own
// settings. A password typed among the attributes is written only when
// chkStorePassword is ticked, since the data source file keeps it in plain
// text.
//
// OK (cmdOK) adds the data source and closes the dialog with Accepted; a
// refusal of the installer shows in lblError and the dialog stays open.
class CreateDataSourceDialog : public QDialog
{
    Q_OBJECT
public:
    // preferredDriver is selected when the installer lists it, else the
    // first driver. The installer must outlive the dialog.
    CreateDataSourceDialog(OdbcInstaller& installer, const QString& preferredDriver,
                           QWidget* parent = nullptr);

    // The name of the data source added; empty until OK succeeded.
    const QString& createdName() const { return m_created; }

    QComboBox* cmbDriver() const { return m_cmbDriver; }
    QLineEdit* txtName() const { return m_txtName; }
    QPlainTextEdit* txtAttributes() const { return m_txtAttributes; }
    QCheckBox* chkStorePassword() const { return m_chkStorePassword; }
    QLabel* lblError() const { return m_lblError; }
    // Where the data source is written, said before OK.
    QLabel* lblWhere() const { return m_lblWhere; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

public slots:
    void cmdOK_Click();

private slots:
    void driverChanged(const QString& driver);

private:
    OdbcInstaller& m_installer;
    QString m_created;
    QString m_template;
    QComboBox* m_cmbDriver;
    QLineEdit* m_txtName;
    QPlainTextEdit* m_txtAttributes;
    QCheckBox* m_chkStorePassword;
    QLabel* m_lblError;
    QLabel* m_lblWhere;
    QPushButton* m_cmdOK;
    QPushButton* m_cmdCancel;
};
