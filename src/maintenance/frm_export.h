#pragma once

#include "maintenance/export_request.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Export tool's Save dialog: the file, CSV or JSON, and which events
// (those the list shows, or the selected rows). Its texts come from the
// string table; its parts are public so that a test can fill them in as a
// user would. The file's suffix follows the format while the user has not
// typed a name of their own.
class frmExport : public QDialog
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    // shownCount: the events the list shows, -1 when not known yet (a
    // database list not read to its end); selectedCount 0 disables that
    // choice. defaultFile is the file offered first.
    frmExport(const TextLookup& text, qint64 shownCount, qint64 selectedCount,
              const QString& defaultFile, QWidget* parent = nullptr);

    // The file (made absolute), format and scope chosen.
    ExportRequest request() const;

    QLineEdit* txtFile;
    QPushButton* cmdBrowse;
    QComboBox* cmbFormat;
    QRadioButton* optShown;
    QRadioButton* optSelected;
    QPushButton* cmdExport;
    QPushButton* cmdCancel;

private:
    void browse();
    void formatChanged();
    void updateExportButton();

    TextLookup m_text;
};
