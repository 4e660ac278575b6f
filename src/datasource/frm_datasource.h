#pragma once

#include "store/odbc/odbc_log_store.h"
#include "store/store_type.h"

#include <QDialog>
#include <QString>

#include <functional>

class OdbcInstaller;
class UserDialogs;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// The settings the data source dialog reads and writes, held by its owner.
// Type and DSN are written by OK only; UID and PWD are read at each check
// and never shown.
struct DatasourceSettings {
    StoreType* Type = nullptr;
    QString* DSN = nullptr;
    const QString* UID = nullptr;
    const QString* PWD = nullptr;
};

// What the data source dialog works with. Every pointer must outlive the
// dialog.
struct DatasourceServices {
    OdbcInstaller* installer = nullptr;
    // Makes the unopened connection each check opens and releases.
    DatabaseFactory openDatabase;
    // Message boxes: the check's error and the refusal of a data source.
    UserDialogs* dialogs = nullptr;
    // The localized string of an identifier.
    std::function<QString(long)> text;
    // The title of the message boxes, asked at each one.
    std::function<QString()> applicationTitle;
};

// The data source dialog: the local log files or an ODBC data source that
// holds the event tables. It changes only the Type and DSN settings it was
// given, and only on an accepted OK; Cancel, Esc and closing the window
// change nothing.
//
// exec() runs the load steps (captions, data source list, current settings)
// and then shows the dialog modally, so the same object can be opened again
// and again and each opening starts from the current settings. A test may
// call load() and drive the slots without exec().
class frmDatasource : public QDialog
{
    Q_OBJECT
public:
    // The driver the Create DSN button preselects when it is registered.
    static const QString defaultDriver;

    frmDatasource(DatasourceServices services, DatasourceSettings settings,
                  QWidget* parent = nullptr);

    // Loads, then runs modally until OK accepts or Cancel rejects; returns
    // QDialog::Accepted or QDialog::Rejected.
    int exec() override;

    // The load steps: captions from the localized strings, FillDSNList, the
    // DSN setting into the text field, the option of the Type setting and
    // the enabling rule that goes with it.
    void load();

    // Fills cmbDSNList with the names the driver manager knows, user and
    // system ones alike, and leaves its text field empty. A failing driver
    // manager leaves the list short or empty, without a word.
    void FillDSNList();

    // Asks for a new data source for Driver (preselected in our own setup
    // dialog, parent hWnd) and adds it through the installer. 1 when a data
    // source was added, 0 otherwise; nothing is thrown.
    long CreateDSN(QWidget* hWnd, const QString& Driver);

    // True when the data source name opens and holds the tables evt and
    // evt_nvp (exact names). The connection string is the ODBC store's
    // (BuildConnectionString) with name in place of the DSN setting; the
    // connection is released before the call returns. A data source that
    // cannot be opened or listed shows "number - description" in a message
    // box and gives false; so does a name holding a ';', which no data
    // source name can hold and which would add attributes of its own to the
    // connection string.
    bool CheckDataSource(const QString& name);

    // The name CreateDSN added last; empty when it added none.
    const QString& lastCreatedName() const { return m_lastCreated; }

    QRadioButton* optDataType(int index) const;
    QComboBox* cmbDSNList() const { return m_cmbDSNList; }
    QPushButton* cmdCreateDSN() const { return m_cmdCreateDSN; }
    QPushButton* cmdNext() const { return m_cmdNext; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }
    QLabel* lblTitle() const { return m_lblTitle; }
    QLabel* lblDescription() const { return m_lblDescription; }
    QWidget* frmDescription() const { return m_frmDescription; }
    QLabel* imgBannerTop() const { return m_imgBannerTop; }

public slots:
    // OK: with the local option, Type 1 and close; else the check of the
    // typed name, then Type 2 and DSN and close, or stay: with message 5007
    // when the source opened but lacks the tables (a source that could not
    // be read has said why already).
    void cmdNext_Click();
    // Closes with Rejected; no setting changes.
    void cmdCancel_Click();
    // Create DSN: our setup dialog, then a fresh list with the new name in
    // the text field.
    void cmdCreateDSN_Click();
    // The enabling rule: the list and Create DSN only with "System DSN".
    void optDataType_Click(int index);

private:
    QString text(long id) const;
    QString title() const;

    DatasourceServices m_services;
    DatasourceSettings m_settings;
    QString m_lastCreated;
    bool m_checkReported = false; // the last check showed why it failed

    QWidget* m_frmDescription;
    QLabel* m_lblTitle;
    QLabel* m_lblDescription;
    QLabel* m_imgBannerTop;
    QRadioButton* m_optLocal;
    QRadioButton* m_optDsn;
    QComboBox* m_cmbDSNList;
    QPushButton* m_cmdCreateDSN;
    QPushButton* m_cmdNext;
    QPushButton* m_cmdCancel;
};
