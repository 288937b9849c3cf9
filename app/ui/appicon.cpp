#include "app/ui/appicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace prowl {

QImage ProwlscanIconImage(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // A rounded blue tile.
    QLinearGradient bg(0, 0, 0, 64);
    bg.setColorAt(0, QColor(0x3a, 0x82, 0xd8));
    bg.setColorAt(1, QColor(0x1d, 0x4f, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // Two interlocking links, drawn as thick rounded outlines turned by 45 degrees.
    p.translate(32, 32);
    p.rotate(-45);
    QPen link(Qt::white, 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setBrush(Qt::NoBrush);
    p.setPen(link);
    p.drawRoundedRect(QRectF(-24, -8, 28, 16), 8, 8);
    p.setPen(QPen(QColor(0xff, 0xc8, 0x3d), 6.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(-4, -8, 28, 16), 8, 8);
    // The white link passes over the yellow one on its right-hand side.
    p.setPen(link);
    p.drawArc(QRectF(-12, -8, 16, 16), 0, 90 * 16);
    p.end();
    return img;
}

QIcon ProwlscanIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(ProwlscanIconImage(size)));
    return icon;
}

}  // namespace prowl
