/*
 * Looks up icons by index and paints the fixed ones in code, so no picture files are needed. The
 * two Fill functions draw each picture on a transparent 16 x 16 canvas, as a lettered badge, a
 * small table or a warning triangle, and store it under its fixed index, replacing any icon
 * already there.
 */
#include "widgets/tools/image_lists.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrava::shell {

QIcon TImageList::Icon(int index) const {
    // Uses find rather than operator[], which would add an empty entry and so change Has and
    // Count.
    const auto it = icons_.find(index);
    return it == icons_.end() ? QIcon() : it->second;
}

namespace {

constexpr int kSide = 16;

QPixmap Canvas() {
    QPixmap pixmap(kSide, kSide);
    // A new QPixmap has undefined content, so it must be filled before drawing.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A rounded badge with one or two letters.
QIcon Badge(const QColor& color, const QString& letters) {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color.darker(140));
    p.setBrush(color);
    // The half-pixel inset centres the one-pixel outline on whole pixels, from 0.5 to 15.5, which
    // keeps the straight edges sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1), 3, 3);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSide, kSide), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

// A small table: a title bar over a grid of cells.
QIcon TableIcon(const QColor& title) {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setPen(title.darker(150));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, title);
    // Draws row lines at y = 9 and y = 12, below the title bar, which fills y = 3 to 5.
    for (int y = 9; y < 13; y += 3)
        p.drawLine(2, y, 13, y);
    p.drawLine(6, 6, 6, 12);
    p.drawLine(10, 6, 10, 12);
    return QIcon(pixmap);
}

}  // namespace

void FillMainImages(TImageList& images) {
    images.SetIcon(kImageFunction, Badge(QColor(0x80, 0x3c, 0xa0), QStringLiteral("f")));
    images.SetIcon(kImageKeyword, Badge(QColor(0x1f, 0x5f, 0xbf), QStringLiteral("K")));
    images.SetIcon(kImageTableName, TableIcon(QColor(0x2f, 0x6f, 0xcf)));
    images.SetIcon(kImageWorkbenchTable, TableIcon(QColor(0x2f, 0x9f, 0x4f)));
}

void FillLogImages(TImageList& images) {
    images.SetIcon(kLogImageOK, Badge(QColor(0x2e, 0x9e, 0x3e), QStringLiteral("\u2713")));
    QPixmap warning = Canvas();
    {
        // The painter ends with this block, so drawing is finished before the pixmap goes into an
        // icon.
        QPainter p(&warning);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath triangle;
        triangle.moveTo(8, 1);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.setPen(QColor(0x9a, 0x6a, 0x00));
        p.setBrush(QColor(0xf5, 0xc2, 0x11));
        p.drawPath(triangle);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 3, kSide, 12), Qt::AlignCenter, QStringLiteral("!"));
    }
    images.SetIcon(kLogImageWarning, QIcon(warning));
    images.SetIcon(kLogImageError, Badge(QColor(0xc8, 0x23, 0x23), QStringLiteral("\u00d7")));
}

}  // namespace kestrava::shell
