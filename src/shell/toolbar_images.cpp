#include "shell/toolbar_images.h"

#include <QPainter>
#include <QPixmap>

namespace
{

QPixmap canvas()
{
    QPixmap p(32, 32);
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
