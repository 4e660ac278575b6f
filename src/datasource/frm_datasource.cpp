/*
 * Lets the user choose between the local log files and an ODBC data source, and writes that choice
 * to settings owned by the caller. The constructor only builds the widgets; load() fills in
 * captions, names and current settings, and must run before each showing, which exec() sees to. OK
 * passes the typed name through CheckDataSource, which opens a connection and looks for the event
 * tables, and the settings are written only when that succeeds. Two members carry results between
 * methods: m_checkReported tells OK whether a failure was already shown, and m_lastCreated brings
 * a new source's name back to the Create DSN slot.
 */
#include "datasource/frm_datasource.h"

#include "datasource/create_data_source_dialog.h"
#include "platform/component_error.h"
#include "platform/database.h"
#include "platform/odbc_installer.h"
#include "platform/user_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// The localized strings of the dialog.
namespace Text
{
// Keys for m_services.text, so each number must match the identifier that lookup knows.
constexpr long Cancel = 1004;
constexpr long LocalDatabaseFile = 5000;
constexpr long SystemDsn = 5001;
constexpr long CreateDsn = 5002;
constexpr long Ok = 5003;
constexpr long Description = 5004;
constexpr long Title = 5005;
constexpr long WindowTitle = 5006;
constexpr long NoEventTables = 5007;
} // namespace Text

// Used both as button group ids and as the index of optDataType() and optDataType_Click(), so the
// three must stay in step.
constexpr int LocalIndex = 0;
constexpr int DsnIndex = 1;

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The banner's picture, a database of three stacked discs, drawn for the
// screen's own pixels: the style's drive pictures come at 16 pixels only
// and blur when stretched to 51, and more so at a scale of 2.
QPixmap dataSourcePicture(int side, qreal ratio)
{
    // Allocated in device pixels but painted in logical ones: side 51 at ratio 2 gives 102 by 102
    // pixels, while the coordinates below still run to 51. The ratio must be set before the
    // painter starts.
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor face(0x3B, 0x7D, 0xD8);
    const QColor edge(0x1F, 0x4E, 0x93);
    const qreal w = side * 0.72;
    const qreal x = (side - w) / 2;
    const qreal rim = side * 0.16;
    const qreal top = side * 0.12;
    const qreal bottom = side * 0.88;
    // The line grows with the picture but never gets thinner than 1: side 51 gives 1.5.
    painter.setPen(QPen(edge, std::max<qreal>(1.0, side / 34.0)));
    painter.setBrush(face);
    // The body, then each disc's lower rim from the bottom up, then the lid.
    QPainterPath body;
    // Down the left side, along the lower half of the bottom ellipse, up the right side.
    // closeSubpath then draws a straight line across at the lid's middle, which the lid painted
    // last has to cover.
    body.moveTo(x, top + rim / 2);
    body.lineTo(x, bottom - rim / 2);
    body.arcTo(QRectF(x, bottom - rim, w, rim), 180, 180);
    body.lineTo(x + w, top + rim / 2);
    body.closeSubpath();
    painter.drawPath(body);
    painter.setBrush(Qt::NoBrush);
    for (int band = 1; band <= 2; ++band) {
        // For side 51 the body runs from 6.12 to 44.88, so the two rims are centred at 19.04 and
        // 31.96. drawArc counts in sixteenths of a degree, unlike arcTo above, hence the factor
        // 16.
        const qreal y = top + (bottom - top) * band / 3.0;
        painter.drawArc(QRectF(x, y - rim / 2, w, rim), 180 * 16, 180 * 16);
    }
    painter.setBrush(face.lighter(130));
    painter.drawEllipse(QRectF(x, top, w, rim));
    return picture;
}

} // namespace

const QString frmDatasource::defaultDriver = QStringLiteral("PostgreSQL Unicode");

// Members are initialized in the order the class declares them, so m_frmDescription must stay
// declared before the labels that take it as parent. The settings are copied as pointers; the
// values remain the caller's.
frmDatasource::frmDatasource(DatasourceServices services, DatasourceSettings settings,
                             QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_settings(settings),
      m_frmDescription(new QWidget(this)), m_lblTitle(new QLabel(m_frmDescription)),
      m_lblDescription(new QLabel(m_frmDescription)), m_imgBannerTop(new QLabel(m_frmDescription)),
      m_optLocal(new QRadioButton(this)), m_optDsn(new QRadioButton(this)),
      m_cmbDSNList(new QComboBox(this)), m_cmdCreateDSN(new QPushButton(this)),
      m_cmdNext(new QPushButton(this)), m_cmdCancel(new QPushButton(this))
{
    // text and applicationTitle are not required here; both are tested where they are used.
    // Q_ASSERT checks nothing in builds that define QT_NO_DEBUG.
    Q_ASSERT(m_services.installer && m_services.openDatabase && m_services.dialogs);
    Q_ASSERT(m_settings.Type && m_settings.DSN && m_settings.UID && m_settings.PWD);

    setObjectName(QStringLiteral("frmDatasource"));
    setModal(true);
    m_frmDescription->setObjectName(QStringLiteral("frmDescription"));
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_imgBannerTop->setObjectName(QStringLiteral("imgBannerTop"));
    m_optLocal->setObjectName(QStringLiteral("optDataType_0"));
    m_optDsn->setObjectName(QStringLiteral("optDataType_1"));
    m_cmbDSNList->setObjectName(QStringLiteral("cmbDSNList"));
    m_cmdCreateDSN->setObjectName(QStringLiteral("cmdCreateDSN"));
    m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    // Design captions, replaced by the localized ones at every load.
    setWindowTitle(QStringLiteral("Logviewer Data Source"));
    m_lblTitle->setText(QStringLiteral("Select Data Source"));
    m_lblDescription->setText(QStringLiteral("Select a source for the log viewer data."));
    m_optLocal->setText(QStringLiteral("Local Database File"));
    m_optDsn->setText(QStringLiteral("System DSN"));
    m_cmdCreateDSN->setText(QStringLiteral("Create DSN"));
    m_cmdNext->setText(QStringLiteral("OK"));
    m_cmdCancel->setText(QStringLiteral("Cancel"));

    // The banner: white, the title in bold, the description indented below
    // it, a 51 by 51 picture at its right.
    m_frmDescription->setAutoFillBackground(true);
    QPalette banner = m_frmDescription->palette();
    banner.setColor(QPalette::Window, Qt::white);
    banner.setColor(QPalette::WindowText, Qt::black);
    m_frmDescription->setPalette(banner);
    m_frmDescription->setFixedHeight(65);
    QFont bold = m_lblTitle->font();
    bold.setBold(true);
    m_lblTitle->setFont(bold);
    m_imgBannerTop->setFixedSize(51, 51);
    m_imgBannerTop->setPixmap(dataSourcePicture(51, m_imgBannerTop->devicePixelRatioF()));
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(4);
    bannerText->addWidget(m_lblTitle);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(8);
    indented->addWidget(m_lblDescription, 1);
    bannerText->addLayout(indented);
    bannerText->addStretch(1);
    auto* bannerLayout = new QHBoxLayout(m_frmDescription);
    bannerLayout->setContentsMargins(16, 14, 16, 6);
    bannerLayout->addLayout(bannerText, 1);
    bannerLayout->addWidget(m_imgBannerTop, 0, Qt::AlignTop);

    m_cmbDSNList->setEditable(true);
    // A typed name is checked, not added to the list.
    m_cmbDSNList->setInsertPolicy(QComboBox::NoInsert);
    m_cmbDSNList->setMinimumWidth(281);
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would take
    // Enter for itself. With it off for Cancel and Create DSN, Enter there still means OK.
    m_cmdNext->setDefault(true);
    m_cmdNext->setAutoDefault(true);
    m_cmdCancel->setAutoDefault(false);
    m_cmdCreateDSN->setAutoDefault(false);

    auto* options = new QButtonGroup(this);
    options->addButton(m_optLocal, LocalIndex);
    options->addButton(m_optDsn, DsnIndex);
    // A change of option fires twice, once for the button going off and once for the one going on;
    // only the second may set the enabling.
    connect(options, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            optDataType_Click(id);
    });

    auto* dsnRow = new QHBoxLayout;
    dsnRow->addSpacing(16);
    dsnRow->addWidget(m_cmbDSNList, 1);
    dsnRow->addWidget(m_cmdCreateDSN);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 24, 16, 0);
    content->setSpacing(8);
    content->addWidget(m_optLocal);
    content->addSpacing(28);
    content->addWidget(m_optDsn);
    content->addLayout(dsnRow);
    content->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 16, 12);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdNext);
    buttons->addWidget(m_cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_frmDescription);
    layout->addWidget(separator(this));
    layout->addLayout(content, 1);
    auto* lower = new QVBoxLayout;
    lower->setContentsMargins(8, 0, 8, 12);
    lower->addWidget(separator(this));
    layout->addLayout(lower);
    layout->addLayout(buttons);
    resize(493, 295);

    setTabOrder(m_optLocal, m_optDsn);
    setTabOrder(m_optDsn, m_cmbDSNList);
    setTabOrder(m_cmbDSNList, m_cmdCreateDSN);
    setTabOrder(m_cmdCreateDSN, m_cmdNext);
    setTabOrder(m_cmdNext, m_cmdCancel);

    connect(m_cmdNext, &QPushButton::clicked, this, &frmDatasource::cmdNext_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmDatasource::cmdCancel_Click);
    connect(m_cmdCreateDSN, &QPushButton::clicked, this, &frmDatasource::cmdCreateDSN_Click);
}

QRadioButton* frmDatasource::optDataType(int index) const
{
    // Where the assertion is compiled out, an index other than 0 gives the DSN option.
    Q_ASSERT(index == LocalIndex || index == DsnIndex);
    return index == LocalIndex ? m_optLocal : m_optDsn;
}

// Opening the dialog by show() or open() would skip load() and leave the design captions and an
// empty list.
int frmDatasource::exec()
{
    load();
    return QDialog::exec();
}

void frmDatasource::load()
{
    setWindowTitle(text(Text::WindowTitle));
    m_lblTitle->setText(text(Text::Title));
    m_lblDescription->setText(text(Text::Description));
    m_optLocal->setText(text(Text::LocalDatabaseFile));
    m_optDsn->setText(text(Text::SystemDsn));
    m_cmdCreateDSN->setText(text(Text::CreateDsn));
    m_cmdNext->setText(text(Text::Ok));
    m_cmdCancel->setText(text(Text::Cancel));

    // Must come before the DSN setting is put in the field, because filling the list empties that
    // field.
    FillDSNList();
    m_cmbDSNList->setEditText(*m_settings.DSN);

    // Any Type other than Local selects the DSN option.
    const int index = *m_settings.Type == StoreType::Local ? LocalIndex : DsnIndex;
    optDataType(index)->setChecked(true);
    // setChecked says nothing when the option was checked already.
    optDataType_Click(index);
}

void frmDatasource::FillDSNList()
{
    m_cmbDSNList->clear();
    // An installer that cannot list its sources leaves the list with the
    // names it gave so far; the user may still type a name.
    FailureTrap::quiet([&] {
        for (const OdbcDataSource& source : m_services.installer->dataSources()) {
            // Trimming serves the test only; the name is listed exactly as the installer gave it.
            if (!source.name.trimmed().isEmpty())
                m_cmbDSNList->addItem(source.name);
        }
    });
    // Filling selects the first name; the text field starts empty instead.
    m_cmbDSNList->setCurrentIndex(-1);
    m_cmbDSNList->setEditText(QString());
}

long frmDatasource::CreateDSN(QWidget* hWnd, const QString& Driver)
{
    // Failures inside the installer's dialog are its own to show; here
    // they only mean that no source was added.
    long created = 0;
    FailureTrap::quiet([&] {
        CreateDataSourceDialog setup(*m_services.installer, Driver, hWnd);
        if (setup.exec() == QDialog::Accepted) {
            // Copied while setup still exists, since createdName() returns a reference into it.
            m_lastCreated = setup.createdName();
            created = 1;
        }
    });
    return created;
}

// Ends in one of three ways: true; false with m_checkReported set, when a message was shown; or
// false with it clear, when the source opened but lacks a table. cmdNext_Click needs the last two
// kept apart.
bool frmDatasource::CheckDataSource(const QString& name)
{
    m_checkReported = false;
    // Returns false so that a caller can report and leave in one statement. The text reads like "5
    // - A data source name cannot hold a ';'.".
    const auto fail = [this](long number, const QString& description) {
        m_checkReported = true;
        m_services.dialogs->showMessage(title(), QString::number(number) + QStringLiteral(" - ") +
                                                     description);
        return false;
    };
    if (name.contains(QLatin1Char(';')))
        return fail(5, QStringLiteral("A data source name cannot hold a ';'."));

    QStringList tables;
    if (!FailureTrap::answer(
            [&] {
                // Owned inside the lambda, so the connection is destroyed even when open() or
                // tables() raises and close() is never reached.
                std::unique_ptr<Database> db = m_services.openDatabase();
                if (!db)
                    RuntimeError::raise(RuntimeError::ObjectNotSet,
                                        RuntimeError::objectNotSetText());
                db->open(BuildConnectionString(name, *m_settings.UID, *m_settings.PWD));
                tables = db->tables();
                db->close();
            },
            [&](const ComponentError& e) { fail(e.number(), e.description()); }))
        return false;
    // Both tables are required, and a source that holds "EVT" instead of "evt" fails.
    return tables.contains(QStringLiteral("evt"), Qt::CaseSensitive) &&
           tables.contains(QStringLiteral("evt_nvp"), Qt::CaseSensitive);
}

void frmDatasource::cmdNext_Click()
{
    if (m_optLocal->isChecked()) {
        *m_settings.Type = StoreType::Local;
        accept();
        // accept() does not leave the function; without this return the local choice would go on
        // to the DSN check. The DSN setting keeps its old value here.
        return;
    }
    const QString name = m_cmbDSNList->currentText();
    if (!CheckDataSource(name)) {
        // A source that could not be read was reported with its cause; that
        // it lacks the event tables would then be a guess, and a false one.
        if (!m_checkReported)
            m_services.dialogs->showMessage(title(), text(Text::NoEventTables));
        return;
    }
    *m_settings.Type = StoreType::Database;
    *m_settings.DSN = name;
    // Both settings are written by now, so whoever waits on exec() finds them in place.
    accept();
}

void frmDatasource::cmdCancel_Click()
{
    reject();
}

void frmDatasource::cmdCreateDSN_Click()
{
    // CreateDSN writes this only on success, so an earlier name would otherwise linger after a
    // cancelled attempt.
    m_lastCreated.clear();
    if (CreateDSN(this, defaultDriver) == 1) {
        // Refilling clears the text field, so the new name goes in afterwards. When nothing was
        // added, the list and the typed text are left alone.
        FillDSNList();
        m_cmbDSNList->setEditText(m_lastCreated);
    }
}

void frmDatasource::optDataType_Click(int index)
{
    const bool dsn = index == DsnIndex;
    m_cmbDSNList->setEnabled(dsn);
    m_cmdCreateDSN->setEnabled(dsn);
}

QString frmDatasource::text(long id) const
{
    // Called from the slots too, where nothing may be thrown back into
    // the event loop: a failing lookup gives the empty text.
    if (!m_services.text)
        return {};
    // Stays empty when the lookup raises, because the assignment is then never made.
    QString found;
    FailureTrap::quiet([&] { found = m_services.text(id); });
    return found;
}

QString frmDatasource::title() const
{
    // Calling an empty std::function would throw std::bad_function_call, so an unset one gives an
    // empty title.
    return m_services.applicationTitle ? m_services.applicationTitle() : QString();
}
