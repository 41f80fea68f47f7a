// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qtservices/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace bw::qt {

QPoint keptInside(const QRect& frame, const QRect& area) {
    // The right and bottom edges first, so that the left and top win when both cannot hold.
    const int x = std::max(std::min(frame.x(), area.right() + 1 - frame.width()), area.x());
    const int y = std::max(std::min(frame.y(), area.bottom() + 1 - frame.height()), area.y());
    return {x, y};
}

QPoint centredOver(const QSize& size, const QRect& over, const QRect& area) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(over.center());
    return keptInside(frame, area);
}

void placeOver(QWidget& window, const QWidget& owner) {
    const QWidget& top = *owner.window();
    if (QWindow* handle = window.windowHandle(); handle && top.windowHandle())
        handle->setTransientParent(top.windowHandle());
    const QScreen* screen = top.screen() ? top.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : top.frameGeometry();
    // A window not yet shown has no place of its own: the box goes where it will open.
    const QRect over = top.isVisible() ? top.frameGeometry() : area;
    window.move(centredOver(window.frameGeometry().size(), over, area));
}

} // namespace bw::qt
