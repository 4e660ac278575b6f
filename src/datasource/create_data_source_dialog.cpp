/*
 * Turns typed key=value lines into ODBC attributes and runs the dialog that hands them, with a
 * driver and a name, to the installer. The constructor builds the form, lists the drivers and
 * loads the template for the selected one. On OK the text is parsed, unfilled keys are dropped and
 * passwords checked before the installer is called, all inside one failure trap. The dialog
 * accepts only once that whole chain has succeeded.
 */
#include "datasource/create_data_source_dialog.h"

#include "platform/component_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Splits at the first '=' only, so a value may hold more of them: "Options = a=b" gives the key
// Options and the value a=b. Empty text yields an empty list; one bad line discards the whole
// result.
QList<OdbcAttribute> parseAttributeLines(const QString& text)
{
    QList<OdbcAttribute> attributes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            RuntimeError::raise(
                5, QStringLiteral("Line %1 is not of the form key=value: %2").arg(i + 1).arg(line));
        attributes.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return attributes;
}

// Compares the whole key, so "pwd" matches but "PasswordFile" does not.
bool isPasswordKey(const QString& key)
{
    const QString k = key.trimmed();
    return k.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           k.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

// Matches part of the driver's name, so "PostgreSQL Unicode" finds its template. Port comes with a
// value and so survives OK untouched, while lines left empty are dropped there.
QString attributeTemplate(const QString& driver)
{
    if (driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive))
        return QStringLiteral("Database=\n");
    if (driver.contains(QLatin1String("postgres"), Qt::CaseInsensitive))
        return QStringLiteral("Servername=\nPort=5432\nDatabase=\n");
    return {};
}

// The dialog is the parent of its widgets and deletes them; the installer is only referenced.
// m_lblWhere is created in the body, so nothing above that line may use it.
CreateDataSourceDialog::CreateDataSourceDialog(OdbcInstaller& installer,
                                               const QString& preferredDriver, QWidget* parent)
    : QDialog(parent), m_installer(installer), m_cmbDriver(new QComboBox(this)),
      m_txtName(new QLineEdit(this)), m_txtAttributes(new QPlainTextEdit(this)),
      m_chkStorePassword(new QCheckBox(this)), m_lblError(new QLabel(this)),
      m_cmdOK(new QPushButton(this)), m_cmdCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmCreateDSN"));
    setWindowTitle(QStringLiteral("Create Data Source"));
    setModal(true);
    m_cmbDriver->setObjectName(QStringLiteral("cmbDriver"));
    m_txtName->setObjectName(QStringLiteral("txtName"));
    m_txtAttributes->setObjectName(QStringLiteral("txtAttributes"));
    m_chkStorePassword->setObjectName(QStringLiteral("chkStorePassword"));
    m_lblError->setObjectName(QStringLiteral("lblError"));
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* note = new QLabel(
        QStringLiteral("One key=value line per attribute. The log viewer logs in with the user "
                       "and password of its own settings, so the data source needs none."),
        this);
    note->setWordWrap(true);
    // The data source dialog lists these among its system data sources;
    // the user is told here which file, and so who, the new one is for.
    m_lblWhere = new QLabel(this);
    m_lblWhere->setObjectName(QStringLiteral("lblWhere"));
    m_lblWhere->setWordWrap(true);
    m_lblWhere->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString file = m_installer.userDataSourceFile();
    m_lblWhere->setText(
        file.isEmpty()
            ? QStringLiteral("The data source is added as a user data source, for you alone.")
            : QStringLiteral("The data source is added as a user data source, for you alone, "
                             "to %1.")
                  .arg(QDir::toNativeSeparators(file)));
    m_chkStorePassword->setText(
        QStringLiteral("Store a password given above in the data source file (plain text)"));
    m_lblError->setWordWrap(true);
    m_lblError->setStyleSheet(QStringLiteral("color: #b00000"));
    m_cmdOK->setText(QStringLiteral("OK"));
    m_cmdOK->setDefault(true);
    m_cmdCancel->setText(QStringLiteral("Cancel"));
    m_txtAttributes->setTabChangesFocus(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Driver:"), m_cmbDriver);
    form->addRow(QStringLiteral("Data source name:"), m_txtName);
    form->addRow(QStringLiteral("Attributes:"), m_txtAttributes);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(m_lblWhere);
    layout->addWidget(m_chkStorePassword);
    layout->addWidget(m_lblError);
    layout->addWidget(buttons);

    // OK is wired by hand: the button box would close the dialog before the
    // installer had its say.
    connect(m_cmdOK, &QPushButton::clicked, this, &CreateDataSourceDialog::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmbDriver, &QComboBox::currentTextChanged, this,
            &CreateDataSourceDialog::driverChanged);

    QList<QString> drivers;
    // If the listing fails, the assignment never happens and drivers stays empty: the dialog still
    // opens, with the reason in lblError.
    FailureTrap::answer([&] { drivers = m_installer.drivers(); },
                        [this](const ComponentError& e) { m_lblError->setText(e.description()); });
    m_cmbDriver->addItems(drivers);
    // A preferred driver that is not listed gives -1 here and falls back to row 0.
    const qsizetype preferred = drivers.indexOf(preferredDriver);
    m_cmbDriver->setCurrentIndex(preferred >= 0 ? static_cast<int>(preferred) : 0);
    // The signal is silent when the selected text does not change, as with an empty list. A
    // repeated call changes nothing, because the field still equals m_template.
    driverChanged(m_cmbDriver->currentText());
}

void CreateDataSourceDialog::driverChanged(const QString& driver)
{
    // A template the user has not touched follows the driver; anything
    // typed stays.
    const QString current = m_txtAttributes->toPlainText();
    // An untouched "Database=" template is replaced on a switch from SQLite to PostgreSQL. After
    // "Database=logs" was typed, both the text and m_template stay, so restoring the exact
    // template makes it follow the driver again.
    if (current.isEmpty() || current == m_template) {
        m_template = attributeTemplate(driver);
        m_txtAttributes->setPlainText(m_template);
    }
}

void CreateDataSourceDialog::cmdOK_Click()
{
    const QString name = m_txtName->text().trimmed();
    const bool added = FailureTrap::answer(
        [&] {
            // Parsed inside the trap, so a malformed line shows in lblError just like a refusal of
            // the installer.
            QList<OdbcAttribute> attributes = parseAttributeLines(m_txtAttributes->toPlainText());
            // A key left without a value is a template line not filled in.
            attributes.erase(
                std::remove_if(attributes.begin(), attributes.end(),
                               [](const OdbcAttribute& a) { return a.value.isEmpty(); }),
                attributes.end());
            // Runs after empty values are gone, so a bare "PWD=" is not refused. The raise leaves
            // before addDataSource is reached.
            if (!m_chkStorePassword->isChecked()) {
                for (const OdbcAttribute& a : attributes) {
                    if (isPasswordKey(a.key))
                        RuntimeError::raise(
                            5,
                            QStringLiteral("The attribute %1 is a password, which the data source "
                                           "file would keep in plain text. Remove it, or tick "
                                           "the box to store it anyway.")
                                .arg(a.key));
                }
            }
            m_installer.addDataSource(name, m_cmbDriver->currentText(), attributes);
        },
        [this](const ComponentError& e) { m_lblError->setText(e.description()); });
    if (!added)
        return;
    // Set after success and before accept(), so a caller that sees Accepted can read
    // createdName().
    m_created = name;
    m_lblError->clear();
    accept();
}
