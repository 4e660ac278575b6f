#pragma once

#include <QWidget>

class MonthView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The find panel: a frame with its caption bar, the simple search view and
// the date range view. The controls carry the names the rest of the
// component knows them by.
class FindPanel : public QWidget {
    Q_OBJECT
public:
    explicit FindPanel(QWidget* parent = nullptr);

    QWidget* picFindFrame;
    QPushButton* SSCommand1;   // Find Now
    QPushButton* SSCommand2;   // Clear
    QPushButton* SSCommand4;   // Find (the panel's caption button)
    QPushButton* SSCommand5;   // Date Range (tab)
    QPushButton* SSCommand88;  // Search (tab)
    QLabel* Label1;            // Search In:
    QLabel* lblLookFor;        // Look For:
    QLabel* lblCurrentSearch;
    QComboBox* cmbSearchIn;
    QLineEdit* txtSimpleSearch;
    MonthView* MonthView1;

    // Places the controls in the frame.
    void LayoutFindPanel();
    // The calendar's height; 0 folds it away.
    void setCalendarHeight(int height);
};
