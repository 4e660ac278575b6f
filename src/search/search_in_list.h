#pragma once

#include <QString>

#include <functional>

class QComboBox;

// Fills the Search In list with its eleven entries (all fields, the eight
// event columns, source host, other name/value pairs), each captioned by
// text(resource id), and selects the first.
void FillSearchInList(QComboBox& cmbSearchIn, const std::function<QString(long)>& text);
