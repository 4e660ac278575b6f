#include "search/find_panel.h"

#include "platform/month_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
template <typename W> W* named(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    if constexpr (std::is_base_of_v<QPushButton, W> || std::is_base_of_v<QLabel, W>)
        w->setText(text);
    return w;
}
} // namespace

FindPanel::FindPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FindPanel"));
    picFindFrame = named<QWidget>(this, "picFindFrame");
    picFindFrame->setAutoFillBackground(true);
    SSCommand1 = named<QPushButton>(picFindFrame, "SSCommand1", QStringLiteral("Find Now"));
    SSCommand2 = named<QPushButton>(picFindFrame, "SSCommand2", QStringLiteral("Clear"));
    SSCommand4 = named<QPushButton>(picFindFrame, "SSCommand4", QStringLiteral("Find"));
    SSCommand5 = named<QPushButton>(picFindFrame, "SSCommand5", QStringLiteral("Date Range"));
    SSCommand88 = named<QPushButton>(picFindFrame, "SSCommand88", QStringLiteral("Search"));
    Label1 = named<QLabel>(picFindFrame, "Label1", QStringLiteral("Search In:"));
    lblLookFor = named<QLabel>(picFindFrame, "lblLookFor", QStringLiteral("Look For:"));
    lblCurrentSearch = named<QLabel>(picFindFrame, "lblCurrentSearch");
    cmbSearchIn = named<QComboBox>(picFindFrame, "cmbSearchIn");
    txtSimpleSearch = named<QLineEdit>(picFindFrame, "txtSimpleSearch");
    MonthView1 = named<MonthView>(picFindFrame, "MonthView1");
    SSCommand4->setFlat(true);
    SSCommand5->setFlat(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(picFindFrame);
}

void FindPanel::LayoutFindPanel()
{
    delete picFindFrame->layout();
    auto* grid = new QGridLayout(picFindFrame);
    grid->addWidget(SSCommand4, 0, 0);
    grid->addWidget(lblCurrentSearch, 0, 1, 1, 3);
    grid->addWidget(SSCommand88, 1, 0);
    grid->addWidget(SSCommand5, 1, 1);
    grid->addWidget(lblLookFor, 2, 0);
    grid->addWidget(txtSimpleSearch, 2, 1, 1, 3);
    grid->addWidget(Label1, 3, 0);
    grid->addWidget(cmbSearchIn, 3, 1, 1, 3);
    grid->addWidget(SSCommand1, 4, 2);
    grid->addWidget(SSCommand2, 4, 3);
    grid->addWidget(MonthView1, 5, 0, 1, 4);
}

void FindPanel::setCalendarHeight(int height)
{
    MonthView1->setFixedHeight(height);
    MonthView1->setVisible(height > 0);
}
