#pragma once

#include <QColor>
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
// The panel places its own parts; the control places the panel and the lists
// below it (UserControl_Resize), given the control's width and height.
class FindPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FindPanel(QWidget* control);

    // The frame is the panel itself; the name is the one the rest of the
    // component knows it by.
    QWidget* picFindFrame;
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
    // Called at the end of every state change, so the control can lay out
    // the lists again.
    std::function<void()> relayout;

    // The console's shortcut text colour for the tab that is not selected.
    void setShortcutForeColor(const QColor& c) { m_shortcutFore = c; }

private:
    void setFrameHeight(int h);
    void styleTab(QPushButton* tab, bool selected);
    void resizeControl();

    int m_frameHeight = 0;
    int m_calendarHeight = 0;
    QColor m_shortcutFore = Qt::black;
};
