/*
 * Draws the component's toolbar icons in code and registers them with the console.
 * addToolbarImages takes the image list's current size as base, appends the icons behind it and
 * then tells the host which image each tool shows. These stages run as separate guarded steps, so
 * a missing list or host costs only the steps that need it.
 */
#include "shell/toolbar_images.h"

#include "platform/component_error.h"
#include "platform/console_host.h"

#include <QPainter>
#include <QPixmap>

namespace
{

QPixmap canvas()
{
    QPixmap p(32, 32);
    // A new pixmap of a given size has undefined content, so it must be filled before drawing.
    p.fill(Qt::transparent);
    return p;
}

// A page with ruled lines: the log.
QIcon logIcon()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x2b, 0x4a, 0x6f), 2));
    g.setBrush(QColor(0xf4, 0xf7, 0xfb));
    g.drawRoundedRect(QRectF(5, 3, 22, 26), 2, 2);
    g.setPen(QPen(QColor(0x2b, 0x4a, 0x6f), 2));
    // Gives three lines, at y 10, 16 and 22.
    for (int y = 10; y <= 22; y += 6)
        g.drawLine(10, y, 22, y);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xc8, 0x3a, 0x2e));
    g.drawEllipse(QRectF(19, 19, 10, 10));
    return QIcon(p);
}

// Stacked bars: rows grouped under a header.
QIcon groupIcon()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.fillRect(3, 4, 26, 6, QColor(0x2b, 0x4a, 0x6f));
    g.fillRect(9, 13, 20, 5, QColor(0x7a, 0x96, 0xb8));
    g.fillRect(9, 21, 20, 5, QColor(0x7a, 0x96, 0xb8));
    return QIcon(p);
}

// First / previous / next / last arrows.
QIcon navigatorIcon()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x2b, 0x4a, 0x6f));
    g.drawPolygon(QPolygonF({QPointF(14, 8), QPointF(4, 16), QPointF(14, 24)}));
    g.drawPolygon(QPolygonF({QPointF(18, 8), QPointF(28, 16), QPointF(18, 24)}));
    return QIcon(p);
}

} // namespace

QList<QIcon> componentToolbarImages()
{
    return {logIcon(), groupIcon(), navigatorIcon()};
}

ToolbarImagePlaces addToolbarImages(ConsoleImageList* imageList, const QList<QIcon>& images,
                                    const std::function<ConsoleHost&()>& requireHost,
                                    ToolbarImagePlaces places)
{
    // Every step that fails is skipped and the next one runs.
    auto step = [](auto&& f) {
        // Only ComponentError is absorbed here; other exceptions still reach the caller.
        try {
            f();
        } catch (const ComponentError&) {
        }
    };
    step([&] { places.ownCount = static_cast<qint16>(images.size()); });
    step([&] {
        // This ends the current step only: the catch above takes it, and base keeps the value
        // passed in.
        if (!imageList)
            RuntimeError::raise(RuntimeError::ObjectRequired, QStringLiteral("Object required"));
        places.base = static_cast<qint16>(imageList->ListImagesCount());
    });
    // Counting from 1 places the images right after base: with base 40, images.at(0) goes in at
    // 41.
    for (int i = 1; i <= places.ownCount; ++i) {
        step([&] {
            const int index = places.base + i;
            // Image numbers are kept and passed on as qint16, so nothing is added above its
            // maximum of 32767.
            if (!imageList || index > 32767)
                return;
            imageList->ListImagesAdd(index, images.at(i - 1));
        });
    }
    step([&] { requireHost().SetToolsImageID(QStringLiteral("ID_Log_GroupByBox"), 30, 0, 29, 0); });
    step([&] { requireHost().SetToolsImageID(QStringLiteral("ID_Log_RecordNav"), 30, 0, 29, 0); });
    step([&] {
        // base + 1 is the first of the component's own pictures.
        requireHost().SetToolsImageID(QStringLiteral("ID_LOG_Shortcut"),
                                      static_cast<qint16>(places.base + 1), 0, 0, 0);
    });
    return places;
}
