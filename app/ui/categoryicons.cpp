#include "app/ui/categoryicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace prowl {

namespace {

struct Look {
    QColor color;
    const char* mark;   // up to three letters drawn on the sheet
};

// One colour and mark per category code, in code order.
const std::array<Look, kCategoryIconCount> kLooks = {{
    {QColor(0x2b, 0x6c, 0xc4), "W"},    // 0 web page
    {QColor(0x80, 0x80, 0x80), "X"},    // 1 excluded link
    {QColor(0x3c, 0x9a, 0x3c), "I"},    // 2 image
    {QColor(0xd0, 0x90, 0x10), "@"},    // 3 mail link
    {QColor(0x60, 0x60, 0x60), "T"},    // 4 text or style sheet
    {QColor(0xb0, 0x30, 0x30), "E"},    // 5 executable or script
    {QColor(0x90, 0x40, 0xb0), "#"},    // 6 bookmark
    {QColor(0x10, 0x80, 0x90), "A"},    // 7 ASP page
    {QColor(0x8a, 0x6a, 0x30), "Z"},    // 8 archive
    {QColor(0xc0, 0x50, 0x90), "M"},    // 9 multimedia
    {QColor(0x1e, 0x7b, 0x45), "X"},    // 10 Excel workbook
    {QColor(0xc8, 0x20, 0x20), "P"},    // 11 PDF
    {QColor(0x2a, 0x50, 0x9a), "W"},    // 12 Word document
    {QColor(0xe0, 0x70, 0x20), "S"},    // 13 sound
    {QColor(0xc8, 0x48, 0x20), "P"},    // 14 PowerPoint
    {QColor(0x50, 0x50, 0x90), "D"},    // 15 library
    {QColor(0xa0, 0xa0, 0xa0), "?"},    // 16 other
}};

QIcon Draw(const Look& look, int code) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        // A sheet with a folded corner; excluded and other links get a dashed outline.
        QPainterPath sheet;
        sheet.moveTo(2 * s, 1 * s);
        sheet.lineTo(10 * s, 1 * s);
        sheet.lineTo(14 * s, 5 * s);
        sheet.lineTo(14 * s, 15 * s);
        sheet.lineTo(2 * s, 15 * s);
        sheet.closeSubpath();
        p.setPen(QPen(look.color.darker(150), s, (code == 1 || code == 16) ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        p.setBrush(look.color);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(2.5 * s, 8 * s, 11 * s, 6.5 * s));
        QFont f;
        f.setPixelSize(static_cast<int>(6.5 * s));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2.5 * s, 8 * s, 11 * s, 6.5 * s), Qt::AlignCenter, QString::fromLatin1(look.mark));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

const QIcon& CategoryIcon(int code) {
    static const std::array<QIcon, kCategoryIconCount> icons = [] {
        std::array<QIcon, kCategoryIconCount> a;
        for (int i = 0; i < kCategoryIconCount; ++i) a[static_cast<size_t>(i)] = Draw(kLooks[static_cast<size_t>(i)], i);
        return a;
    }();
    if (code < 0 || code >= kCategoryIconCount) code = 16;
    return icons[static_cast<size_t>(code)];
}

}  // namespace prowl
