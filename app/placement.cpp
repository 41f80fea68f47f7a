// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/placement.h"

#include "app/qtservices/windowplace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Outside any namespace, as Qt's resource initialisation requires.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace bw::app {

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Kept inside: at a large scale on a small screen the window may be the larger, and its
    // title bar must stay reachable.
    const QRect area = screen->availableGeometry();
    window.move(qt::centredOver(window.frameGeometry().size(), area, area));
}

double dpiScale(const QWidget& window) {
    const int dpi = window.logicalDpiY();
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

namespace {

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// The drawing of resources/boxwright.svg on its 64-unit grid.
QPixmap paintedIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    const QPen edge(QColor(0x6b, 0x44, 0x20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(edge);
    p.setBrush(QColor(0x5a, 0x3a, 0x1a));
    p.drawPath(polygon({{8, 28}, {32, 19}, {56, 28}, {32, 37}}));
    p.setPen(QPen(QColor(0x17, 0x4a, 0x85), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0x2f, 0x7f, 0xd8));
    p.drawPath(polygon({{26, 3}, {38, 3}, {38, 18}, {46, 18}, {32, 34}, {18, 18}, {26, 18}}));
    p.setPen(edge);
    p.setBrush(QColor(0xd9, 0x9a, 0x52));
    p.drawPath(polygon({{8, 28}, {32, 37}, {32, 61}, {8, 52}}));
    p.setBrush(QColor(0xc0, 0x80, 0x3a));
    p.drawPath(polygon({{32, 37}, {56, 28}, {56, 52}, {32, 61}}));
    return pixmap;
}

} // namespace

QIcon applicationIcon() {
    initResources();
    QIcon icon(QStringLiteral(":/boxwright/boxwright.svg"));
    if (!icon.pixmap(32).isNull())
        return icon;
    QIcon painted;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        painted.addPixmap(paintedIcon(size));
    return painted;
}

} // namespace bw::app
