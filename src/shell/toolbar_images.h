#pragma once

#include <QIcon>
#include <QList>

#include <functional>

class ConsoleHost;
class ConsoleImageList;

// The component's own toolbar pictures; the first is the shortcut image.
QList<QIcon> componentToolbarImages();

// Where the component's pictures are in the console's image list: after
// base, ownCount of them.
struct ToolbarImagePlaces {
    qint16 base = 0;
    qint16 ownCount = 0;
};

// Adds images after imageList's own and gives the host's tools their
// pictures (the group-by box and navigator tools, the shortcut's). Every
// step that fails is skipped and the next one runs; the places returned
// are places with what the steps that ran set.
ToolbarImagePlaces addToolbarImages(ConsoleImageList* imageList, const QList<QIcon>& images,
                                    const std::function<ConsoleHost&()>& host,
                                    ToolbarImagePlaces places);
