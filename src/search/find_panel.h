#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>

class MonthView;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The find panel: a frame across the top of the control with the label of
// the current search, the button that opens and folds it, two tab buttons
// and two views (date range and simple search). It is hidden, folded to a
// 29-pixel bar or open. Sizes are pixels; the design's twips are 15 to a
// pixel.
//
// The panel places its own parts and switches its own views; the control
// places the panel and the lists below it (UserControl_Resize), given the
// control's width and height. Its parts are its own: the control gives it
// texts and colours and hears its commands through its signals. The parts
// carry their design names as object names ("SSCommand1", "MonthView1").
class FindPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FindPanel(QWidget* control);

    // The texts of the panel's buttons and labels, as the string tables give
    // them.
    struct Captions {
        QString findNow;
        QString clear;
        QString find;
        QString dateRange;
        QString search;
        QString searchIn;
        QString lookFor;
    };
    void setCaptions(const Captions& captions);
    // The entries of Search In, by their string table texts; the first is
    // chosen.
    void fillSearchIn(const std::function<QString(long)>& text);

    // The label of the current search, across the top of the frame.
    QString searchLabel() const;
    void setSearchLabel(const QString& text);

    // The simple search view: the text to look for and the Search In entry
    // (from 0), its entries and the shown text of the chosen one.
    QString searchText() const;
    void setSearchText(const QString& text);
    int searchInIndex() const;
    void setSearchInIndex(int index);
    int searchInCount() const;
    QString searchInText() const;
    // Enter in the frame runs Clear rather than Find Now while a search is
    // shown.
    void setClearIsDefault(bool on);

    // The date range view: the calendar's selected run of days.
    QDate rangeStart() const;
    QDate rangeEnd() const;
    void setRange(const QDate& start, const QDate& end);
    // The calendar, for what shades its days by their events.
    MonthView& calendar() { return *MonthView1; }

    // The console's colours: the frame's and the calendar title's
    // background, and the shortcut text colour of the label, of the Find
    // button and the tab that is not selected, and of the calendar's title.
    void setFrameColor(const QColor& c);
    void setCalendarTitleColors(const QColor& back, const QColor& fore);
    void setSearchLabelColor(const QColor& c);
    void setShortcutForeColor(const QColor& c);
    // The Date Range tab draws no background of its own: the frame's colour
    // shows through it.
    void letFrameShowThroughDateRangeTab();

    static constexpr int barHeight = 29;
    static constexpr int viewsLeft = 112;
    static constexpr int viewsTop = 25;

    // Places the fixed parts; once at start-up.
    void LayoutFindPanel();
    // The calendar's height; 0 gives it the height its months need.
    void setCalendarHeight(int height);
    int frameHeight() const { return m_frameHeight; }
    int openHeight() const;

    void ToggleFindPanel();
    void OpenFindPanel();
    void OpenFindPanelAnimated();
    void CollapseFindPanel();
    void HideFindPanel();
    void ShowDateRangeView();
    void ShowSimpleSearchView();

    // Lays out the panel for a control of width w and height h, and returns
    // the frame's bottom: where the lists start (after 1 more pixel).
    int UserControl_Resize(int w, int h);
signals:
    // Find Now was clicked, or Enter pressed in the text to look for.
    void findNowClicked();
    // Clear was clicked.
    void clearClicked();
    // A day of the calendar was clicked: the range changed.
    void rangeClicked();
    // The end of every state change, so the control can lay out the lists
    // again.
    void relayoutNeeded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setFrameHeight(int h);
    void fitSearchCaptions();
    void styleTab(QPushButton* tab, bool selected);
    void resizeControl();

    QLabel* lblCurrentSearch;
    QPushButton* SSCommand4;  // Find: opens and folds
    QPushButton* SSCommand5;  // Date Range tab
    QPushButton* SSCommand88; // Search tab
    QFrame* Shape1;           // white behind the Search tab
    QFrame* Shape2;           // white behind the Date Range tab
    QLabel* imgCurve;         // corner picture left of the views
    QFrame* shpRect;          // white strip below it, to the control's bottom
    QWidget* picMonthView;
    QWidget* picSearchView;
    MonthView* MonthView1;
    QLabel* lblLookFor;
    QLineEdit* txtSimpleSearch;
    QLabel* Label1;
    QComboBox* cmbSearchIn;
    QPushButton* SSCommand1; // Find Now
    QPushButton* SSCommand2; // Clear, never shown

    int m_frameHeight = 0;
    int m_calendarHeight = 0;
    QColor m_shortcutFore = Qt::black;
};
