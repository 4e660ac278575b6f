/*
 * Lets the user choose the file, format and scope of an export. The widgets themselves hold the
 * choices: request() reads them afresh at each call, and browse() and formatChanged() use it to
 * learn the current format. Changes to the file name go through txtFile, whose textChanged signal
 * keeps the Export button's state in step.
 */
#include "maintenance/frm_export.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmExport::frmExport(const TextLookup& text, qint64 shownCount, qint64 selectedCount,
                     const QString& defaultFile, QWidget* parent)
    : QDialog(parent), m_text(text)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(text(1410));

    txtFile = new QLineEdit(QDir::toNativeSeparators(defaultFile), this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    txtFile->setMinimumWidth(360);
    cmdBrowse = new QPushButton(text(1412), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(txtFile, 1);
    fileRow->addWidget(cmdBrowse);

    cmbFormat = new QComboBox(this);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    // Each item carries its enum value as data, which request() casts back, so the order of the
    // items and their wording can change freely.
    cmbFormat->addItem(text(1423), int(ExportFormat::Csv));
    cmbFormat->addItem(text(1424), int(ExportFormat::Json));

    // A negative count means the total is unknown, and an ellipsis stands in its place.
    const QString shown = shownCount >= 0 ? QLocale().toString(shownCount) : QStringLiteral("…");
    // Both radio buttons have the dialog as parent, which is what makes them exclude each other;
    // the layout they share plays no part in it.
    optShown = new QRadioButton(text(1415).arg(shown), this);
    optShown->setObjectName(QStringLiteral("optShown"));
    optSelected = new QRadioButton(text(1416).arg(QLocale().toString(selectedCount)), this);
    optSelected->setObjectName(QStringLiteral("optSelected"));
    optSelected->setEnabled(selectedCount > 0);
    // More than one selected row is a choice the user made for a reason;
    // a single current row is only where the cursor happens to be.
    (selectedCount > 1 ? optSelected : optShown)->setChecked(true);
    auto* scope = new QVBoxLayout;
    scope->addWidget(optShown);
    scope->addWidget(optSelected);

    auto* form = new QFormLayout;
    form->addRow(text(1411), fileRow);
    form->addRow(text(1413), cmbFormat);
    form->addRow(text(1414), scope);

    auto* buttons = new QDialogButtonBox(this);
    cmdExport = buttons->addButton(text(1417), QDialogButtonBox::AcceptRole);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setDefault(true);
    cmdCancel = buttons->addButton(text(1418), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmExport::browse);
    // Connected only after the box is filled: adding the first item moves the index from -1 to 0,
    // which would run formatChanged() during construction.
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, &frmExport::formatChanged);
    connect(txtFile, &QLineEdit::textChanged, this, &frmExport::updateExportButton);
    // The default name was set before the connection above, so no signal has set the button's
    // first state.
    updateExportButton();
}

ExportRequest frmExport::request() const
{
    // Only the dialog's own choices are filled in; exportRequestFor() adds the query, record keys
    // and locale.
    ExportRequest r;
    // A relative name is resolved against the process's current directory.
    r.file = QFileInfo(QDir::fromNativeSeparators(txtFile->text().trimmed())).absoluteFilePath();
    r.format = static_cast<ExportFormat>(cmbFormat->currentData().toInt());
    r.scope = optSelected->isChecked() ? ExportScope::Selected : ExportScope::Shown;
    return r;
}

void frmExport::browse()
{
    const bool json = request().format == ExportFormat::Json;
    const QString chosen = QFileDialog::getSaveFileName(this, m_text(1410), txtFile->text(),
                                                        json ? QStringLiteral("JSON (*.json)")
                                                             : QStringLiteral("CSV (*.csv)"));
    // An empty result means the file dialog was cancelled, and the name already entered stays.
    if (!chosen.isEmpty())
        txtFile->setText(QDir::toNativeSeparators(chosen));
}

void frmExport::formatChanged()
{
    // The suffix follows the format: "events.csv" becomes "events.json".
    const QString want =
        request().format == ExportFormat::Json ? QStringLiteral(".json") : QStringLiteral(".csv");
    QString file = txtFile->text();
    // Only the ending counts, whoever typed the name: with JSON chosen, "Events.CSV" becomes
    // "Events.json", while "notes.txt" or a name without a suffix is left alone.
    for (const char* other : {".csv", ".json"}) {
        if (file.endsWith(QLatin1String(other), Qt::CaseInsensitive)) {
            file.chop(qsizetype(qstrlen(other)));
            txtFile->setText(file + want);
            return;
        }
    }
}

void frmExport::updateExportButton()
{
    // Trims as request() does, so a name of nothing but spaces cannot be exported to.
    cmdExport->setEnabled(!txtFile->text().trimmed().isEmpty());
}
