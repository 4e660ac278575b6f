/*
 * Refills a combo box from a fixed table of string ids, each kept as its entry's item data.
 */
#include "search/search_in_list.h"

#include <QComboBox>

void FillSearchInList(QComboBox& cmbSearchIn, const std::function<QString(long)>& text)
{
    static const long ids[] = {7000, 11, 12, 13, 14, 15, 16, 17, 18, 7001, 7002};
    cmbSearchIn.clear();
    for (const long id : ids)
        cmbSearchIn.addItem(text(id), QVariant::fromValue(id));
    cmbSearchIn.setCurrentIndex(0);
}
