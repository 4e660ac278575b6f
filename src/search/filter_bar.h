#pragma once

#include "search/event_filter.h"
#include "store/code_words.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QToolButton;

// The bar above the event lists that sets the list's filter: a text field,
// one toggle per severity band with its count, a type choice, a time window
// to the minute, and below them one removable chip per active condition.
// The bar holds the conditions; it neither reads nor filters rows. A change
// by the user emits filterChanged() (typing after a short pause); setFilter()
// emits nothing.
class FilterBar : public QWidget
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;

    explicit FilterBar(QWidget* parent = nullptr);

    // The localized texts and the severity and type words; call again after
    // the resources change.
    void setTexts(const TextLookup& text, const CodeWords& words);

    const EventFilter& filter() const { return m_filter; }
    // Shows filter in the controls and the chips.
    void setFilter(const EventFilter& filter);
    // Adds a "show only" or "hide" condition, as the user would.
    void addValueCondition(const ValueCondition& condition);
    // Empties every condition, as the user would.
    void clearAll();
    // Shows only one severity band, as Ctrl+click or a double click on its
    // toggle does (a click shows or hides it).
    void showOnly(int band);

    // The count shown on each severity toggle; -1 shows none.
    void setBandCounts(const std::array<qint64, severityBandCount>& counts);
    // A progress indication while a scan runs: rows checked of all.
    void setProgress(bool scanning, qint64 done, qint64 total);
    bool isShowingProgress() const;

    // Puts the cursor in the text field, its text selected.
    void focusText();

    // The chips as their texts, in order; for tests and the headless console.
    QStringList chipTexts() const;
    // Removes the condition of the chip at index, as a click on it would.
    void removeChip(int index);

    QLineEdit* txtFilter() const { return m_text; }
    QToolButton* severityToggle(int band) const
    {
        return m_severity[static_cast<std::size_t>(band)];
    }
    QComboBox* cmbFilterType() const { return m_type; }

    // A notice about the list that is no condition of the filter (events
    // that Clear Log hides, a database that cannot be reached), shown as a
    // chip of its own below the conditions: its text and one button that
    // runs action. Setting a key that is shown replaces its notice; the
    // action runs after the click has been handled, and the notice stays
    // until removed.
    void setNotice(const QString& key, const QString& text, const QString& actionText,
                   std::function<void()> action);
    void removeNotice(const QString& key);
    // The notices as "text [action]", in the order set.
    QStringList noticeTexts() const;
    // The button of a notice shown; null for none.
    QToolButton* noticeButton(const QString& key) const;
    // A line about the list as it is (when it was last read and how many
    // events it holds, a table that went missing), at the right of the
    // notices' row; an empty text takes it away. A notice without an
    // action (empty actionText) shows no button.
    void setInfo(const QString& text);
    QString info() const;

    // As narrow as the bar can be with the time window below the other
    // controls, so that a narrow window still lets it wrap.
    QSize minimumSizeHint() const override;

signals:
    void filterChanged(const EventFilter& filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Puts the time window on a row of its own below the other controls
    // when the bar is too narrow to show them all at their size, and back
    // beside them when it is wide enough.
    void fitRows();
    // The width of the severity toggles and the type choice side by side,
    // and of the toggles alone.
    int choicesWidth() const;
    int togglesWidth() const;
    void readControls();
    void showFilter();
    void rebuildChips();
    void changed();
    QString bandText(int band) const;
    // The toggle's look for its state: a check box shown or not before the
    // word, the word struck through while hidden, a tooltip that says so.
    void showToggleState(QToolButton* toggle);

    TextLookup m_lookup;
    CodeWords m_words;
    EventFilter m_filter;
    std::array<qint64, severityBandCount> m_counts{{-1, -1, -1, -1}};
    bool m_showing = false;

    QLineEdit* m_text;
    std::array<QToolButton*, severityBandCount> m_severity{};
    QComboBox* m_type;
    QCheckBox* m_window;
    QDateTimeEdit* m_from;
    QLabel* m_toLabel;
    QDateTimeEdit* m_to;
    QProgressBar* m_progress;
    QHBoxLayout* m_firstRow;
    QHBoxLayout* m_secondRow;
    QHBoxLayout* m_thirdRow;
    // The time window's controls and the progress, on either row.
    QWidget* m_windowControls;
    QWidget* m_chipRow;
    QHBoxLayout* m_chips;
    QTimer* m_typing;
    // The toggle whose next release belongs to a "show only" press.
    QObject* m_swallowRelease = nullptr;

    struct Chip {
        QString text;
        std::function<void(EventFilter&)> remove;
    };
    std::vector<Chip> m_chipList;

    struct Notice {
        QString key;
        QWidget* chip;
        QLabel* label;
        QToolButton* button;
    };
    QWidget* m_noticeRow;
    QHBoxLayout* m_notices;
    std::vector<Notice> m_noticeList;
    QLabel* m_info = nullptr;
    void updateNoticeRow();
};
