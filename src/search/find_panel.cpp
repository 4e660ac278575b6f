/*
 * Builds a panel with a caption, two tabs and two views, a calendar for a date range and a simple
 * search form, and opens, folds or hides it by changing its height. It does no searching: it
 * passes clicks on as signals and gives out the entered values. m_frameHeight holds the height
 * wanted; after changing it, a method calls resizeControl() to ask the owner for a new layout, and
 * UserControl_Resize() places the parts for a given width. imgCurve and shpRect are children of
 * the surrounding control, so the panel has to place, show and hide them itself.
 */
#include "search/find_panel.h"

#include "platform/month_view.h"
#include "search/search_in_list.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace
{

template <typename W> W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// A twip is 1/1440 inch, so at 96 pixels an inch 15 twips make a pixel. The division drops the
// remainder: tw(770) is 51.
constexpr int tw(int twips)
{
    return twips / 15;
}

QFrame* whiteShape(QWidget* parent, const char* name)
{
    auto* f = named<QFrame>(parent, name);
    // Without this a plain child widget does not paint its palette's window colour, and the white
    // would not show.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::white);
    f->setPalette(p);
    return f;
}

// Sets both roles because labels draw their text with WindowText and buttons with ButtonText.
void setTextColor(QWidget& w, const QColor& c)
{
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    w.setPalette(p);
}

// A quarter circle: the view's rounded corner towards the tabs.
QPixmap curvePicture()
{
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::white);
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock. This is the
    // upper left quarter of a circle 24 wide, which fills the picture and leaves its top left
    // corner transparent.
    g.drawPie(QRectF(0, 0, 24, 24), 90 * 16, 90 * 16);
    return p;
}

} // namespace

FindPanel::FindPanel(QWidget* control) : QWidget(control)
{
    setObjectName(QStringLiteral("picFindFrame"));
    setAutoFillBackground(true);

    Shape1 = whiteShape(this, "Shape1");
    Shape2 = whiteShape(this, "Shape2");
    lblCurrentSearch = named<QLabel>(this, "lblCurrentSearch");
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPointSizeF(9.75);
    labelFont.setBold(true);
    lblCurrentSearch->setFont(labelFont);
    SSCommand4 = named<QPushButton>(this, "SSCommand4");
    SSCommand4->setText(QStringLiteral("Find"));
    SSCommand4->setFlat(true);
    QFont bold = SSCommand4->font();
    bold.setBold(true);
    SSCommand4->setFont(bold);
    SSCommand5 = named<QPushButton>(this, "SSCommand5");
    SSCommand5->setText(QStringLiteral("Date Range"));
    SSCommand88 = named<QPushButton>(this, "SSCommand88");
    SSCommand88->setText(QStringLiteral("Search"));
    for (QPushButton* tab : {SSCommand5, SSCommand88})
        tab->setFlat(true);
    imgCurve = named<QLabel>(control, "imgCurve");
    imgCurve->setPixmap(curvePicture());
    shpRect = whiteShape(control, "shpRect");

    picMonthView = named<QWidget>(this, "picMonthView");
    picSearchView = named<QWidget>(this, "picSearchView");
    for (QWidget* view : {picMonthView, picSearchView}) {
        view->setAutoFillBackground(true);
        QPalette p = view->palette();
        p.setColor(QPalette::Window, Qt::white);
        view->setPalette(p);
    }
    // The search view's captions stand on its white whatever the palette,
    // a dark one included.
    QPalette captions = picSearchView->palette();
    captions.setColor(QPalette::WindowText, Qt::black);
    picSearchView->setPalette(captions);
    MonthView1 = named<MonthView>(picMonthView, "MonthView1");
    lblLookFor = named<QLabel>(picSearchView, "lblLookFor");
    lblLookFor->setText(QStringLiteral("Look For:"));
    txtSimpleSearch = named<QLineEdit>(picSearchView, "txtSimpleSearch");
    Label1 = named<QLabel>(picSearchView, "Label1");
    Label1->setText(QStringLiteral("Search In:"));
    cmbSearchIn = named<QComboBox>(picSearchView, "cmbSearchIn");
    cmbSearchIn->setEditable(false);
    SSCommand1 = named<QPushButton>(picSearchView, "SSCommand1");
    SSCommand1->setText(QStringLiteral("Find Now"));
    SSCommand2 = named<QPushButton>(picSearchView, "SSCommand2");
    SSCommand2->setText(QStringLiteral("Clear"));
    SSCommand2->hide();
    // Enter in the text box runs Find Now.
    connect(txtSimpleSearch, &QLineEdit::returnPressed, SSCommand1, &QPushButton::click);
    // The Find button and the tabs work the panel; the commands go to the
    // control.
    connect(SSCommand4, &QPushButton::clicked, this, [this] { ToggleFindPanel(); });
    connect(SSCommand5, &QPushButton::clicked, this, [this] { ShowDateRangeView(); });
    connect(SSCommand88, &QPushButton::clicked, this, [this] { ShowSimpleSearchView(); });
    connect(SSCommand1, &QPushButton::clicked, this, &FindPanel::findNowClicked);
    connect(SSCommand2, &QPushButton::clicked, this, &FindPanel::clearClicked);
    connect(MonthView1, &MonthView::dateClicked, this, &FindPanel::rangeClicked);

    // The fields end at 72 + 209 = 281 and the buttons at 224 + 57 = 281, so their right edges
    // line up; fitSearchCaptions() keeps them so.
    lblLookFor->setGeometry(tw(120), tw(270), tw(855), tw(285));
    txtSimpleSearch->setGeometry(tw(1080), tw(240), tw(3135), tw(315));
    Label1->setGeometry(tw(120), tw(770), tw(855), tw(285));
    cmbSearchIn->setGeometry(tw(1080), tw(720), tw(3135), tw(315));
    SSCommand1->setGeometry(tw(3360), tw(1200), tw(855), tw(285) + 4);
    SSCommand2->setGeometry(tw(3360), tw(1560), tw(855), tw(285) + 4);
    picSearchView->hide();
    // Gives LayoutFindPanel() a usable height before setCalendarHeight() has been called.
    m_calendarHeight = MonthView1->sizeHint().height();
}

void FindPanel::setCaptions(const Captions& captions)
{
    SSCommand1->setText(captions.findNow);
    SSCommand2->setText(captions.clear);
    SSCommand4->setText(captions.find);
    SSCommand5->setText(captions.dateRange);
    SSCommand88->setText(captions.search);
    Label1->setText(captions.searchIn);
    lblLookFor->setText(captions.lookFor);
    // Has to come after the texts are set, because it measures their size hints.
    fitSearchCaptions();
}

// The search view's places are made for the English captions. A longer
// caption (another language, a larger font) takes the width its text needs:
// the labels push the fields to the right, and the buttons grow leftwards
// from the fields' right edge, so that no caption is cut.
void FindPanel::fitSearchCaptions()
{
    const int labelWidth =
        std::max({tw(855), lblLookFor->sizeHint().width(), Label1->sizeHint().width()});
    // The fields move by as much as the labels grow, which keeps the gap of 7 pixels. Labels of 80
    // instead of 57 put the fields at 72 + 80 - 57 = 95.
    const int fieldLeft = tw(1080) + labelWidth - tw(855);
    for (QLabel* label : {lblLookFor, Label1})
        label->resize(labelWidth, label->height());
    for (QWidget* field :
         {static_cast<QWidget*>(txtSimpleSearch), static_cast<QWidget*>(cmbSearchIn)})
        field->move(fieldLeft, field->y());
    // The fields keep their width, so their right edge moves along: from 95 it is 304, and buttons
    // 57 wide then start at 247.
    const int fieldsRight = fieldLeft + tw(3135);
    const int buttonWidth =
        std::max({tw(855), SSCommand1->sizeHint().width(), SSCommand2->sizeHint().width()});
    for (QPushButton* button : {SSCommand1, SSCommand2})
        button->setGeometry(fieldsRight - buttonWidth, button->y(), buttonWidth, button->height());
}

void FindPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The widths come from size hints, which change with the font.
    if (event->type() == QEvent::FontChange)
        fitSearchCaptions();
}

void FindPanel::fillSearchIn(const std::function<QString(long)>& text)
{
    FillSearchInList(*cmbSearchIn, text);
}

QString FindPanel::searchLabel() const
{
    return lblCurrentSearch->text();
}

void FindPanel::setSearchLabel(const QString& text)
{
    lblCurrentSearch->setText(text);
}

QString FindPanel::searchText() const
{
    return txtSimpleSearch->text();
}

void FindPanel::setSearchText(const QString& text)
{
    txtSimpleSearch->setText(text);
}

int FindPanel::searchInIndex() const
{
    return cmbSearchIn->currentIndex();
}

void FindPanel::setSearchInIndex(int index)
{
    cmbSearchIn->setCurrentIndex(index);
}

int FindPanel::searchInCount() const
{
    return cmbSearchIn->count();
}

QString FindPanel::searchInText() const
{
    return cmbSearchIn->currentText();
}

void FindPanel::setClearIsDefault(bool on)
{
    SSCommand2->setDefault(on);
}

QDate FindPanel::rangeStart() const
{
    return MonthView1->selStart();
}

QDate FindPanel::rangeEnd() const
{
    return MonthView1->selEnd();
}

void FindPanel::setRange(const QDate& start, const QDate& end)
{
    MonthView1->setSelection(start, end);
}

// styleTab() copies this colour into the tabs, so they take a later change the next time one of
// the views is chosen.
void FindPanel::setFrameColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

void FindPanel::setCalendarTitleColors(const QColor& back, const QColor& fore)
{
    MonthView1->setTitleBackColor(back);
    MonthView1->setTitleForeColor(fore);
}

void FindPanel::setSearchLabelColor(const QColor& c)
{
    setTextColor(*lblCurrentSearch, c);
    // The tab that is not selected takes it too, until the Find button's
    // colour is set.
    m_shortcutFore = c;
}

// Call this after setSearchLabelColor(), which writes m_shortcutFore as well. The tabs take the
// colour in the next styleTab().
void FindPanel::setShortcutForeColor(const QColor& c)
{
    setTextColor(*SSCommand4, c);
    m_shortcutFore = c;
}

void FindPanel::letFrameShowThroughDateRangeTab()
{
    // Background style 0: the tab button lets the frame's colour through.
    SSCommand5->setFlat(true);
    // styleTab() sets this flag again each time a view is chosen: off for the selected tab, on for
    // the other.
    SSCommand5->setAutoFillBackground(false);
}

// Sets the places that do not depend on the width; UserControl_Resize() does the rest. It leaves
// the frame at its open height without asking for a new layout.
void FindPanel::LayoutFindPanel()
{
    SSCommand4->move(SSCommand4->x(), 4);
    SSCommand4->resize(tw(495) + 8, tw(285) + 2);
    // At the control's origin the panel's coordinates and the control's are the same. imgCurve and
    // shpRect, which lie in the control, are placed below with the panel's numbers and would be
    // off otherwise.
    move(0, 0);
    lblCurrentSearch->setGeometry(0, tw(60), tw(8895), tw(255) + 2);
    SSCommand5->setGeometry(0, tw(600), tw(1515), tw(375));
    SSCommand88->setGeometry(0, tw(960), tw(1515), tw(375));
    // Each shape lies exactly behind its tab, having been created before it. The selected tab is
    // not filled, so the white seen there is the shape's.
    Shape2->setGeometry(SSCommand5->geometry());
    Shape1->setGeometry(SSCommand88->geometry());
    picMonthView->move(viewsLeft, viewsTop);
    picSearchView->move(viewsLeft, viewsTop);
    imgCurve->setGeometry(viewsLeft - 12, viewsTop, 12, 12);
    // The strip runs from under the corner to the end of the frame or of the control, whichever
    // comes first, and is never negative. With the corner at y 40, a frame of 200 in a control of
    // 300 gives 200 - 40 - 12 = 148.
    shpRect->setGeometry(
        imgCurve->x(), imgCurve->y() + 12, 12,
        std::max(0, std::min(parentWidget()->height(), m_frameHeight) - imgCurve->y() - 12));
    const int viewHeight = m_calendarHeight + 14;
    picMonthView->resize(picMonthView->width(), viewHeight);
    picSearchView->resize(picSearchView->width(), viewHeight);
    setFrameHeight(viewsTop + viewHeight);
}

// A calendar hint of 160 and a height of 0 give a calendar of 161 and views of 175. The frame's
// own height is not changed here; openHeight() takes the new value from the view.
void FindPanel::setCalendarHeight(int height)
{
    // The calendar never gets smaller than its months need: a height of 0
    // gives it just that.
    // The calendar sits 15 px down a view 14 px taller than it: one spare
    // row of pixels keeps its last week whole.
    m_calendarHeight = std::max(height, MonthView1->sizeHint().height() + 1);
    MonthView1->resize(MonthView1->width(), m_calendarHeight);
    // The views take the calendar's height, as the layout gives them.
    for (QWidget* view : {picMonthView, picSearchView})
        view->resize(view->width(), m_calendarHeight + 14);
}

// Read from the view's actual height, so LayoutFindPanel() or setCalendarHeight() must have sized
// it before the panel is opened.
int FindPanel::openHeight() const
{
    return viewsTop + picMonthView->height();
}

// Resizes the panel only. The strip and whatever lies around the panel follow through
// resizeControl(), which the callers run afterwards. Negative heights become 0.
void FindPanel::setFrameHeight(int h)
{
    m_frameHeight = std::max(0, h);
    resize(width(), m_frameHeight);
}

void FindPanel::resizeControl()
{
    emit relayoutNeeded();
}

void FindPanel::ToggleFindPanel()
{
    // Up to 40 pixels counts as closed, which includes a hidden panel at 0. barHeight must stay
    // within this limit, or a folded panel would not open again.
    if (m_frameHeight <= 40)
        OpenFindPanelAnimated();
    else
        CollapseFindPanel();
}

// Grows the frame in steps of 8 pixels from its current height, with the tabs and views hidden so
// that they are not drawn half cut. It blocks until the growing is done and starts with the
// calendar view, whichever view was shown last.
void FindPanel::OpenFindPanelAnimated()
{
    picMonthView->hide();
    picSearchView->hide();
    show();
    for (QWidget* w : {static_cast<QWidget*>(shpRect), static_cast<QWidget*>(Shape1),
                       static_cast<QWidget*>(Shape2), static_cast<QWidget*>(SSCommand5),
                       static_cast<QWidget*>(SSCommand88), static_cast<QWidget*>(imgCurve)})
        w->hide();
    SSCommand4->setText(QStringLiteral("X"));
    resizeControl();
    // Lets the hiding and the requested layout take effect before the growing starts. Other
    // waiting events are handled here too, so slots may run in the middle of this method.
    QApplication::processEvents();
    const int target = openHeight();
    for (int h = m_frameHeight; h <= target; h += 8) {
        setFrameHeight(h);
        resizeControl();
        // Paints at once: the loop does not return to the event loop, so a mere update() would not
        // show the steps in between.
        repaint();
    }
    ShowDateRangeView();
    for (QWidget* w :
         {static_cast<QWidget*>(shpRect), static_cast<QWidget*>(Shape1),
          static_cast<QWidget*>(Shape2), static_cast<QWidget*>(SSCommand5),
          static_cast<QWidget*>(SSCommand88), picMonthView, static_cast<QWidget*>(imgCurve)})
        w->show();
    MonthView1->refresh();
}

// Opens in one step, without the growing. The panel itself is shown last, so its layout is asked
// for while it may still be hidden; UserControl_Resize() has a condition for that case.
void FindPanel::OpenFindPanel()
{
    picMonthView->show();
    picSearchView->hide();
    SSCommand4->setText(QStringLiteral("X"));
    setFrameHeight(openHeight());
    resizeControl();
    ShowDateRangeView();
    for (QWidget* w :
         {static_cast<QWidget*>(shpRect), static_cast<QWidget*>(Shape1),
          static_cast<QWidget*>(Shape2), static_cast<QWidget*>(SSCommand5),
          static_cast<QWidget*>(SSCommand88), picMonthView, static_cast<QWidget*>(imgCurve)})
        w->show();
    MonthView1->refresh();
    show();
    repaint();
}

// Lowers the frame without hiding the tabs and views; as children of the panel they are cut off at
// its edge.
void FindPanel::CollapseFindPanel()
{
    setFrameHeight(barHeight);
    show();
    SSCommand4->setText(QStringLiteral("Find"));
    resizeControl();
    repaint();
}

void FindPanel::HideFindPanel()
{
    // The height goes to 0 as well as the panel being hidden, so that ToggleFindPanel() takes it
    // for closed and UserControl_Resize() reports no more than its 4 pixels.
    setFrameHeight(0);
    hide();
    // The corner and the strip belong to an open panel.
    imgCurve->hide();
    shpRect->hide();
    resizeControl();
}

void FindPanel::styleTab(QPushButton* tab, bool selected)
{
    // The selected tab lets its white shape show through, with black text;
    // the other is opaque in the frame's colour with the shortcut text colour.
    tab->setAutoFillBackground(!selected);
    QPalette p = tab->palette();
    p.setColor(QPalette::Button, palette().color(QPalette::Window));
    p.setColor(QPalette::ButtonText, selected ? QColor(Qt::black) : m_shortcutFore);
    tab->setPalette(p);
    // The tabs overlap by one row of pixels: the first ends at 40 + 25 = 65 and the second starts
    // at 64. The one raised last lies on top, which is why the callers style the selected tab
    // last.
    tab->raise();
}

// The views are switched before the layout is asked for, because UserControl_Resize() fits the
// calendar only while its view is the one shown.
void FindPanel::ShowDateRangeView()
{
    SSCommand1->setDefault(false);
    picMonthView->show();
    picSearchView->hide();
    styleTab(SSCommand88, false);
    styleTab(SSCommand5, true);
    resizeControl();
}

void FindPanel::ShowSimpleSearchView()
{
    // Find Now is the default button only while its own view is shown; ShowDateRangeView() takes
    // that away again.
    SSCommand1->setDefault(true);
    picSearchView->show();
    picMonthView->hide();
    styleTab(SSCommand5, false);
    styleTab(SSCommand88, true);
    resizeControl();
}

// Fits the panel into a width of w and returns the height it takes, 4 pixels of space below
// included. The panel's height comes from m_frameHeight; h only limits the strip.
int FindPanel::UserControl_Resize(int w, int h)
{
    resize(w, m_frameHeight);
    SSCommand4->move(w - SSCommand4->width() - 10, 4);
    // A control narrower than the views' left edge gives views of width 0, not a negative width.
    const int viewWidth = viewsLeft < w ? w - viewsLeft : 0;
    picMonthView->resize(viewWidth, picMonthView->height());
    picSearchView->resize(viewWidth, picSearchView->height());
    // True when the calendar view is on screen, or would be once the panel is shown. A child of a
    // hidden panel is not visible, so isHidden() has to tell whether the view itself was hidden.
    if (picMonthView->isVisible() || (!isVisible() && !picMonthView->isHidden())) {
        MonthView1->setGeometry(0, 15, viewWidth, MonthView1->height());
        const int monthWidth = MonthView1->monthWidth();
        // With months 180 wide, a view of 400 passes, as 396 / 180 is 2, and gets 400 / 180 = 2
        // columns. A view of 182 fails, as 178 / 180 is 0, and gets the single column below.
        if ((viewWidth - 4) / monthWidth >= 1) {
            const int columns = viewWidth / monthWidth;
            // The column count is passed on only when it changes, as this runs at each layout.
            if (MonthView1->monthColumns() != columns)
                MonthView1->setMonthColumns(columns);
        } else {
            MonthView1->setMonthColumns(1);
        }
    }
    // The strip that joins the chosen tab to its view ends with the frame:
    // below it, it would show through the lists' own bars.
    shpRect->setGeometry(shpRect->x(), shpRect->y(), shpRect->width(),
                         std::max(0, std::min(h, m_frameHeight) - shpRect->y()));
    return m_frameHeight + 4;
}
