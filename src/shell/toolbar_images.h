#pragma once

#include <QIcon>
#include <QList>

// The component's own toolbar pictures; the first is the shortcut image.
QList<QIcon> componentToolbarImages();
