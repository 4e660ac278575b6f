/*
 * Keeps one EventFilter value, m_filter, in step with a row of controls and a row of removable
 * chips. A user's action runs through changed(), which reads the controls into m_filter, rebuilds
 * the chips and emits filterChanged if the value differs. A filter from code goes the other way
 * through showFilter(), with m_showing set so that the controls' own signals are not taken for
 * user input. Value conditions have no control: they live in m_filter and show as chips. Apart
 * from that, fitRows() spreads the controls over up to three rows by the width at hand, and a
 * separate row holds notices and an info line.
 */
#include "search/filter_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace
{

// The fallback, read as UTF-8, stands in both when there is no lookup and when the lookup gives an
// empty text, so a label is never blank for want of a translation.
QString text(const FilterBar::TextLookup& lookup, long id, const char* fallback)
{
    const QString t = lookup ? lookup(id) : QString();
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Shared by the two edits and the time chip, so both write a moment alike. It shows no seconds:
// the window is chosen to the minute.
const char* const kDateTimeFormat = "yyyy-MM-dd HH:mm";

} // namespace

// Builds the controls in their one-row order; the second and third rows start empty and are filled
// by fitRows(). The texts come last, through setTexts(), which needs all the controls to exist.
FilterBar::FilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("filterBar"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(2);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    rows->addLayout(controls);
    m_firstRow = controls;
    m_secondRow = new QHBoxLayout;
    m_secondRow->setSpacing(4);
    rows->addLayout(m_secondRow);
    m_thirdRow = new QHBoxLayout;
    m_thirdRow->setSpacing(4);
    rows->addLayout(m_thirdRow);
    // The check box, both edits and the progress bar share one parent, so fitRows() can move them
    // between rows as a single widget.
    m_windowControls = new QWidget(this);
    auto* window = new QHBoxLayout(m_windowControls);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(4);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtFilter"));
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(220);
    controls->addWidget(m_text, 2);
    for (int band = 0; band < severityBandCount; ++band) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setChecked(true);
        b->setObjectName(QStringLiteral("tglSeverity%1").arg(band));
        // A check box before the word says shown or hidden in any palette;
        // a hidden band's word is struck through as well.
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        controls->addWidget(b);
        m_severity[static_cast<std::size_t>(band)] = b;
        b->installEventFilter(this);
        // The picture is redrawn before changed(), which may return early while m_showing is set;
        // the toggle then still looks right when code sets it.
        connect(b, &QToolButton::toggled, this, [this, b] {
            showToggleState(b);
            changed();
        });
        showToggleState(b);
    }
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbFilterType"));
    controls->addWidget(m_type);
    connect(m_type, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { changed(); });

    m_window = new QCheckBox(m_windowControls);
    m_window->setObjectName(QStringLiteral("chkTimeWindow"));
    window->addWidget(m_window);
    m_from = new QDateTimeEdit(m_windowControls);
    m_from->setObjectName(QStringLiteral("dtFrom"));
    m_toLabel = new QLabel(m_windowControls);
    m_to = new QDateTimeEdit(m_windowControls);
    m_to->setObjectName(QStringLiteral("dtTo"));
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit* e : {m_from, m_to}) {
        e->setDisplayFormat(QString::fromLatin1(kDateTimeFormat));
        e->setCalendarPopup(true);
        e->setEnabled(false);
        // The edits keep their values while the window is off, and a change to them then means
        // nothing to the filter. This also keeps the two setDateTime() calls below silent, since
        // the box is still unchecked.
        connect(e, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (m_window->isChecked())
                changed();
        });
    }
    // Ticking the box without touching the edits gives the whole of today: 00:00 to 23:59, the
    // last minute included.
    m_from->setDateTime(QDateTime(now.date(), QTime(0, 0)));
    m_to->setDateTime(QDateTime(now.date(), QTime(23, 59)));
    window->addWidget(m_from);
    window->addWidget(m_toLabel);
    window->addWidget(m_to);
    connect(m_window, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        changed();
    });
    m_progress = new QProgressBar(m_windowControls);
    m_progress->setObjectName(QStringLiteral("filterProgress"));
    m_progress->setMaximumWidth(220);
    m_progress->setTextVisible(true);
    m_progress->hide();
    window->addWidget(m_progress, 1);
    controls->addWidget(m_windowControls);
    // This stretch must stay the last item of the first row: fitRows() inserts controls at count()
    // - 1, just before it.
    controls->addStretch(0);

    m_chipRow = new QWidget(this);
    m_chips = new QHBoxLayout(m_chipRow);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(4);
    rows->addWidget(m_chipRow);
    m_chipRow->hide();
    m_noticeRow = new QWidget(this);
    m_notices = new QHBoxLayout(m_noticeRow);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(4);
    m_notices->addStretch(1);
    m_info = new QLabel(m_noticeRow);
    m_info->setObjectName(QStringLiteral("lblListInfo"));
    m_info->hide();
    m_notices->addWidget(m_info);
    rows->addWidget(m_noticeRow);
    m_noticeRow->hide();

    // Typing filters after a pause, so each key does not start a scan.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(200);
    connect(m_typing, &QTimer::timeout, this, [this] { changed(); });
    // textEdited comes from the user's edits and not from setText(). Each one restarts the
    // single-shot timer, so changed() runs 200 ms after the last key.
    connect(m_text, &QLineEdit::textEdited, m_typing, qOverload<>(&QTimer::start));
    // Return applies the text at once; the timer is stopped so the same text is not read a second
    // time.
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        m_typing->stop();
        changed();
    });
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& t) {
        // The clear button empties the field without an edit.
        if (t.isEmpty() && !m_filter.text.isEmpty() && !m_showing) {
            m_typing->stop();
            changed();
        }
    });
    // Called with no lookup so the bar has its fallback texts and its type entries from the start;
    // showFilter() needs those entries to find the type.
    setTexts({}, CodeWords());
}

// May be called again when the language or the code words change: the labels are rewritten and the
// type list refilled, and m_filter stays as it is.
void FilterBar::setTexts(const TextLookup& lookup, const CodeWords& words)
{
    m_lookup = lookup;
    m_words = words;
    m_text->setPlaceholderText(text(m_lookup, 8100, "Filter the list (Ctrl+F)"));
    m_window->setText(text(m_lookup, 8102, "Time from"));
    m_toLabel->setText(text(m_lookup, 8103, "to"));
    // clear() and the first addItem() move the current index, which would call changed() and read
    // a half-filled list into m_filter. showFilter() below puts the selection back from m_filter.
    m_showing = true;
    m_type->clear();
    m_type->addItem(text(m_lookup, 8101, "All types"), -1);
    // Each entry carries its code as data, with -1 for all types, and readControls() takes the
    // filter's type from there. A code without a word shows as its number.
    const QString* typeWords[3] = {&words.type0, &words.type1, &words.type2};
    for (int code = 0; code < 3; ++code)
        m_type->addItem(typeWords[code]->isEmpty() ? QString::number(code) : *typeWords[code],
                        code);
    m_showing = false;
    showFilter();
    fitRows();
}

// A negative count means not known and leaves the word alone; a count of 0 is shown. With the word
// "High" and 1234 rows an English locale gives "High (1,234)". A band without a word shows its
// number.
QString FilterBar::bandText(int band) const
{
    QString word = severityBandWord(band, m_words);
    if (word.isEmpty())
        word = QString::number(band);
    const qint64 n = m_counts[static_cast<std::size_t>(band)];
    return n < 0 ? word : word + QStringLiteral(" (") + QLocale().toString(n) + QLatin1Char(')');
}

// Longer or shorter counts change the toggles' widths, so the rows are fitted again.
void FilterBar::setBandCounts(const std::array<qint64, severityBandCount>& counts)
{
    m_counts = counts;
    for (int band = 0; band < severityBandCount; ++band)
        m_severity[static_cast<std::size_t>(band)]->setText(bandText(band));
    fitRows();
}

void FilterBar::setProgress(bool scanning, qint64 done, qint64 total)
{
    // True only when the bar's state has to change, so the rows are fitted at the start and end of
    // a scan and not at each step. isHidden() tells whether the bar itself was hidden, even while
    // its parents are not on screen.
    if (m_progress->isHidden() == scanning) {
        m_progress->setVisible(scanning);
        fitRows();
    }
    if (!scanning)
        return;
    // The bar's range is an int; a million rows fit, and more are scaled.
    const int max = 1000;
    m_progress->setRange(0, max);
    // Scaled to thousandths in 64 bits before the cast: 250,000 of 1,000,000 gives 250. A total of
    // 0 stays at 0 instead of dividing by it.
    m_progress->setValue(total > 0 ? static_cast<int>(done * max / total) : 0);
    m_progress->setFormat(QString(text(m_lookup, 8110, "Filtering: %1 of %2"))
                              .arg(QLocale().toString(done), QLocale().toString(total)));
}

bool FilterBar::isShowingProgress() const
{
    return !m_progress->isHidden();
}

// Selecting the old text lets the next key replace it.
void FilterBar::focusText()
{
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

// Draws the current style's check box indicator into a pixmap and uses it as the toggle's icon,
// then sets the strike-out and the tooltip. It has to run again whenever the checked state or the
// texts change, as the icon does not follow by itself.
void FilterBar::showToggleState(QToolButton* toggle)
{
    const bool shown = toggle->isChecked();
    QStyleOptionButton box;
    box.initFrom(toggle);
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, toggle);
    const qreal ratio = toggle->devicePixelRatioF();
    // The pixmap holds device pixels while the painting below uses logical ones: a side of 16 at a
    // ratio of 2 makes 32 by 32 pixels, still drawn as 16 by 16.
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is made into an icon.
        QPainter painter(&picture);
        box.rect = QRect(0, 0, side, side);
        box.state = QStyle::State_Enabled | (shown ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, toggle);
    }
    toggle->setIcon(QIcon(picture));
    QFont font = toggle->font();
    font.setStrikeOut(!shown);
    toggle->setFont(font);
    toggle->setToolTip(text(m_lookup, shown ? 8145 : 8146,
                            shown ? "Shown: click to hide, Ctrl+click or double-click to show "
                                    "only this severity"
                                  : "Hidden: click to show, Ctrl+click or double-click to show "
                                    "only this severity"));
}

// Sets the toggles under m_showing, so however many of them flip, changed() runs once and at most
// one filterChanged goes out.
void FilterBar::showOnly(int band)
{
    m_showing = true;
    for (int b = 0; b < severityBandCount; ++b)
        m_severity[static_cast<std::size_t>(b)]->setChecked(b == band);
    m_showing = false;
    changed();
}

// Handles the toggles' mouse events ahead of the toggles. In a double click the first press and
// release still work as a plain click: with all bands shown, that click hides the band, and the
// second press then shows it alone.
bool FilterBar::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+click and a double click on a toggle show only its severity;
    // the press and its release are not the toggle's then.
    const auto it = std::find(m_severity.begin(), m_severity.end(), watched);
    if (it == m_severity.end())
        return QWidget::eventFilter(watched, event);
    const int band = static_cast<int>(it - m_severity.begin());
    // Looked at as a mouse event only for the mouse's own types.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton || (event->type() == QEvent::MouseButtonPress &&
                                                  !(mouse->modifiers() & Qt::ControlModifier)))
            break;
        // Remembers whose release is to be withheld. The exchange below clears it at the next
        // release on a toggle, so a later plain click gets through.
        m_swallowRelease = *it;
        showOnly(band);
        return true;
    case QEvent::MouseButtonRelease:
        if (std::exchange(m_swallowRelease, nullptr) == *it)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Leaves m_filter.values alone, because no control shows them. With the box unticked both ends
// become invalid, which is how the filter says it has no time window.
void FilterBar::readControls()
{
    m_filter.text = m_text->text();
    for (int band = 0; band < severityBandCount; ++band)
        m_filter.severities[static_cast<std::size_t>(band)] =
            m_severity[static_cast<std::size_t>(band)]->isChecked();
    m_filter.type = m_type->currentData().toInt();
    if (m_window->isChecked()) {
        m_filter.from = m_from->dateTime();
        m_filter.to = m_to->dateTime();
    } else {
        m_filter.from = QDateTime();
        m_filter.to = QDateTime();
    }
}

// Puts m_filter into the controls without emitting filterChanged; a caller that wants the signal
// emits it afterwards. The type list must be filled before this runs.
void FilterBar::showFilter()
{
    m_showing = true;
    // Setting an equal text again would needlessly move the cursor.
    if (m_text->text() != m_filter.text)
        m_text->setText(m_filter.text);
    for (int band = 0; band < severityBandCount; ++band) {
        QToolButton* b = m_severity[static_cast<std::size_t>(band)];
        b->setChecked(m_filter.severities[static_cast<std::size_t>(band)]);
        b->setText(bandText(band));
        // Needed besides the toggled handler: setChecked() signals only a real change, and the
        // tooltip may need the words of a new lookup.
        showToggleState(b);
    }
    const int typeIndex = m_type->findData(m_filter.type);
    // A type that is not in the list shows as the first entry, all types.
    m_type->setCurrentIndex(typeIndex < 0 ? 0 : typeIndex);
    const bool window = m_filter.hasTimeWindow();
    m_window->setChecked(window);
    m_from->setEnabled(window);
    m_to->setEnabled(window);
    // An open end leaves its edit at the value it had, since an edit cannot show an empty time.
    if (m_filter.from.isValid())
        m_from->setDateTime(m_filter.from);
    if (m_filter.to.isValid())
        m_to->setDateTime(m_filter.to);
    m_showing = false;
    rebuildChips();
}

// Shows the filter and emits nothing, so a caller that passes its own filter gets no signal back.
// A running typing pause is dropped, or it would read the controls over the new filter.
void FilterBar::setFilter(const EventFilter& filter)
{
    m_typing->stop();
    m_filter = filter;
    showFilter();
}

// The common end of the controls' signals. It reads all the controls, so text still waiting for
// its pause is applied with, say, a toggle; when the timer then fires, nothing differs and no
// second signal is sent.
void FilterBar::changed()
{
    if (m_showing)
        return;
    const EventFilter before = m_filter;
    readControls();
    // An open end of the window shows as the edit's value: the bar's window
    // always has both ends once it is on.
    rebuildChips();
    if (m_filter != before)
        emit filterChanged(m_filter);
}

// A condition equal in position, text, raw value and hide is already there and is not added twice.
// Only the chips need rebuilding, as no control shows these conditions.
void FilterBar::addValueCondition(const ValueCondition& condition)
{
    if (m_filter.values.contains(condition))
        return;
    m_filter.values << condition;
    rebuildChips();
    emit filterChanged(m_filter);
}

// Also empties the text field of typing that was not yet applied. The signal goes out only when
// the filter held something before.
void FilterBar::clearAll()
{
    m_typing->stop();
    const bool wasEmpty = m_filter.isEmpty();
    m_filter = EventFilter();
    showFilter();
    if (!wasEmpty)
        emit filterChanged(m_filter);
}

// Rebuilds m_chipList and its buttons from m_filter. Each entry pairs the text shown with a
// function that takes just that condition out of a filter; removeChip() runs it on m_filter.
void FilterBar::rebuildChips()
{
    m_chipList.clear();
    const EventFilter& f = m_filter;
    if (!f.text.isEmpty())
        m_chipList.push_back(
            {QString(text(m_lookup, 8111, "Text \"%1\" in columns and pairs")).arg(f.text),
             [](EventFilter& e) { e.text.clear(); }});
    if (f.hasSeverityCondition()) {
        // The chip names what the list leaves out.
        QStringList hidden;
        for (int band = 0; band < severityBandCount; ++band)
            if (!f.severities[static_cast<std::size_t>(band)])
                hidden << severityBandWord(band, m_words);
        m_chipList.push_back(
            {QString(text(m_lookup, 8144, "Hidden: %1")).arg(hidden.join(QStringLiteral(", "))),
             [](EventFilter& e) { e.severities.fill(true); }});
    }
    if (f.type >= 0) {
        const int i = m_type->findData(f.type);
        m_chipList.push_back({i < 0 ? QString::number(f.type) : m_type->itemText(i),
                              [](EventFilter& e) { e.type = -1; }});
    }
    if (f.hasTimeWindow()) {
        const QString format = QString::fromLatin1(kDateTimeFormat);
        m_chipList.push_back(
            {QString(text(m_lookup, 8115, "Time %1 to %2"))
                 .arg(f.from.isValid() ? f.from.toString(format) : QStringLiteral("\u2026"),
                      f.to.isValid() ? f.to.toString(format) : QStringLiteral("\u2026")),
             [](EventFilter& e) {
                 e.from = QDateTime();
                 e.to = QDateTime();
             }});
    }
    for (const ValueCondition& v : f.values) {
        const QString shown = v.text.isEmpty() ? QStringLiteral("\"\"") : v.text;
        // The condition is captured by value and found again by equality, so the chip does not
        // depend on its place in the list.
        m_chipList.push_back({v.hide ? QString(text(m_lookup, 8112, "Not %1")).arg(shown) : shown,
                              [v](EventFilter& e) { e.values.removeAll(v); }});
    }

    // The chip clicked may be the one going: deleted once its signal is done.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are deleted
        // separately; the stretch at the end has no widget.
        delete item;
    }
    for (std::size_t i = 0; i < m_chipList.size(); ++i) {
        auto* chip = new QToolButton(m_chipRow);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setText(m_chipList[i].text + QStringLiteral("  \u2715"));
        chip->setToolTip(text(m_lookup, 8113, "Remove this condition"));
        chip->setAutoRaise(false);
        // The index stays right because the buttons and m_chipList are always rebuilt together.
        connect(chip, &QToolButton::clicked, this, [this, i] { removeChip(static_cast<int>(i)); });
        m_chips->addWidget(chip);
    }
    // With a single condition its own chip already clears everything.
    if (m_chipList.size() > 1) {
        auto* all = new QToolButton(m_chipRow);
        all->setObjectName(QStringLiteral("chipClearAll"));
        all->setText(text(m_lookup, 8109, "Clear all"));
        all->setAutoRaise(true);
        connect(all, &QToolButton::clicked, this, &FilterBar::clearAll);
        m_chips->addWidget(all);
    }
    m_chips->addStretch(1);
    m_chipRow->setVisible(!m_chipList.empty());
    updateGeometry();
}

QStringList FilterBar::chipTexts() const
{
    QStringList out;
    for (const Chip& c : m_chipList)
        out << c.text;
    return out;
}

// An index outside the present chips does nothing. Afterwards the controls are set from m_filter,
// so text typed but not yet applied gives way to the filter's text, and the pause is stopped with
// it.
void FilterBar::removeChip(int index)
{
    if (index < 0 || index >= static_cast<int>(m_chipList.size()))
        return;
    m_typing->stop();
    const auto remove = m_chipList[static_cast<std::size_t>(index)].remove;
    remove(m_filter);
    showFilter();
    emit filterChanged(m_filter);
}

// Keys that the focused child does not take arrive here, so Escape in one of the controls can
// clear the whole filter.
void FilterBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        clearAll();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitRows();
}

// A new font or style changes the controls' size hints, so a row that fitted before may not fit
// now.
void FilterBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRows();
}

// Tells the parent how narrow the bar may get once wrapped. The layout's own hint counts the rows
// as they stand now and would keep the bar from shrinking to the width at which fitRows() wraps
// them. The height is still the layout's.
QSize FilterBar::minimumSizeHint() const
{
    // The widest of the rows the bar can wrap into: the text field alone,
    // the toggles with the type choice, the time window.
    const QMargins outer = layout()->contentsMargins();
    const int least = std::max({std::max(m_text->minimumWidth(), m_text->minimumSizeHint().width()),
                                togglesWidth(),
                                m_type->minimumSizeHint().width() + m_firstRow->spacing() +
                                    m_windowControls->minimumSizeHint().width()});
    return {least + outer.left() + outer.right(), QWidget::minimumSizeHint().height()};
}

int FilterBar::choicesWidth() const
{
    return togglesWidth() + m_firstRow->spacing() + m_type->sizeHint().width();
}

int FilterBar::togglesWidth() const
{
    // Starts one spacing below zero because there is one gap fewer than toggles: four toggles of
    // 80 with a spacing of 4 give -4 + 4 * 84 = 332.
    int width = -m_firstRow->spacing();
    for (QToolButton* b : m_severity)
        width += m_firstRow->spacing() + b->sizeHint().width();
    return width;
}

// Example with a text of 220, choices of 400, a time window of 350 and a spacing of 4. A room of
// 1000 holds all in one row (978). At 900 the time window goes to the second row. At 600 the
// choices go below too (624 do not fit), and as 754 do not fit side by side the time window takes
// the third row. At 390 the type choice joins it there.
void FilterBar::fitRows()
{
    // The width every control of the first row asks for, the text field at
    // its least, and the time window's. Too narrow for all of them, the
    // time window goes to a row of its own; too narrow for the text and the
    // choices, the choices go to that row too, before the time window.
    const QMargins outer = layout()->contentsMargins();
    const int room = width() - outer.left() - outer.right() - m_firstRow->contentsMargins().left() -
                     m_firstRow->contentsMargins().right();
    const int text = std::max(m_text->minimumWidth(), m_text->minimumSizeHint().width());
    // The hint leaves out the progress bar while it is hidden, which is why setProgress() fits the
    // rows again when it comes or goes.
    const int window = m_windowControls->sizeHint().width();
    const bool choicesBelow = text + m_firstRow->spacing() + choicesWidth() > room;
    const bool windowBelow =
        choicesBelow || text + 2 * m_firstRow->spacing() + choicesWidth() + window > room;
    // Each control's row: 0 the first, 1 the second, 2 the third (the
    // time window below the choices when the two do not fit side by side,
    // and the type choice with it when the toggles fill their row).
    const bool windowApart = choicesBelow && choicesWidth() + m_firstRow->spacing() + window > room;
    const bool typeApart = windowApart && choicesWidth() > room;
    QList<QWidget*> controls;
    for (QToolButton* b : m_severity)
        controls << b;
    controls << m_type << m_windowControls;
    QList<int> wanted;
    for (QWidget* w : controls) {
        if (w == m_windowControls)
            wanted << (windowApart ? 2 : windowBelow ? 1 : 0);
        else if (w == m_type && typeApart)
            wanted << 2;
        else
            wanted << (choicesBelow ? 1 : 0);
    }
    QHBoxLayout* const lines[3] = {m_firstRow, m_secondRow, m_thirdRow};
    QList<int> now;
    for (QWidget* w : controls) {
        int at = 0;
        for (int r = 0; r < 3; ++r) {
            if (lines[r]->indexOf(w) >= 0)
                at = r;
        }
        now << at;
    }
    // Most resizes change no row; leaving here avoids taking the layouts apart each time.
    if (now == wanted)
        return;
    // The items only: the controls stay, and take their rows in their
    // order, on the first before its stretch.
    for (QHBoxLayout* line : {m_secondRow, m_thirdRow}) {
        while (QLayoutItem* item = line->takeAt(0))
            delete item;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* w = controls[i];
        // Each control is taken out and put back before the stretch in the order of the list, so
        // the first row ends up in that order whichever controls came back to it.
        m_firstRow->removeWidget(w);
        if (wanted[i] == 0)
            m_firstRow->insertWidget(m_firstRow->count() - 1, w);
        else
            lines[wanted[i]]->addWidget(w);
    }
    for (QHBoxLayout* line : {m_secondRow, m_thirdRow}) {
        if (line->count() > 0)
            line->addStretch(1);
    }
}

// One notice per key: an existing one is replaced, and the new one goes to the end of the notices.
// An empty actionText hides the button and leaves just the text.
void FilterBar::setNotice(const QString& key, const QString& text, const QString& actionText,
                          std::function<void()> action)
{
    removeNotice(key);
    // A frame of the palette's own, so it reads as a chip in light and dark.
    auto* chip = new QFrame(m_noticeRow);
    chip->setObjectName(QStringLiteral("notice_") + key);
    chip->setFrameShape(QFrame::StyledPanel);
    auto* box = new QHBoxLayout(chip);
    box->setContentsMargins(6, 1, 1, 1);
    auto* label = new QLabel(text, chip);
    auto* button = new QToolButton(chip);
    button->setText(actionText);
    box->addWidget(label);
    box->addWidget(button);
    // The action may remove this very notice: it runs once the click is
    // done with the button.
    connect(button, &QToolButton::clicked, this,
            [action = std::move(action)] { QTimer::singleShot(0, action); });
    // Before the stretch, which keeps the info line at the right.
    m_notices->insertWidget(m_notices->indexOf(m_info) - 1, chip);
    button->setVisible(!actionText.isEmpty());
    m_noticeList.push_back({key, chip, label, button});
    m_noticeRow->show();
    updateGeometry();
}

// An unknown key does nothing. The entry leaves m_noticeList at once, since the label and button
// it points to are deleted along with the chip.
void FilterBar::removeNotice(const QString& key)
{
    const auto it = std::find_if(m_noticeList.begin(), m_noticeList.end(),
                                 [&](const Notice& n) { return n.key == key; });
    if (it == m_noticeList.end())
        return;
    it->chip->hide();
    it->chip->deleteLater();
    m_noticeList.erase(it);
    updateNoticeRow();
}

void FilterBar::setInfo(const QString& text)
{
    if (m_info->text() == text)
        return;
    m_info->setText(text);
    m_info->setVisible(!text.isEmpty());
    updateNoticeRow();
}

QString FilterBar::info() const
{
    return m_info->text();
}

// The row takes up no height unless there is a notice or an info text.
void FilterBar::updateNoticeRow()
{
    m_noticeRow->setVisible(!m_noticeList.empty() || !m_info->text().isEmpty());
    updateGeometry();
}

// One line per notice as "text [action]"; the brackets stay, empty, for a notice without an
// action.
QStringList FilterBar::noticeTexts() const
{
    QStringList out;
    for (const Notice& n : m_noticeList)
        out << n.label->text() + QStringLiteral(" [") + n.button->text() + QLatin1Char(']');
    return out;
}

// Null when no notice has the key. The button belongs to its notice and goes when that is removed
// or replaced, so the pointer is not to be kept.
QToolButton* FilterBar::noticeButton(const QString& key) const
{
    for (const Notice& n : m_noticeList) {
        if (n.key == key)
            return n.button;
    }
    return nullptr;
}
