// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace bw::qt {

// Where a window of the size of `frame` goes so that it lies inside `area`: moved by as little
// as it takes, and with its top-left corner (the title bar, the system menu) inside when it is
// larger than the area.
QPoint keptInside(const QRect& frame, const QRect& area);

// The top-left corner of a window of `size` centred over `over` and kept inside `area`.
QPoint centredOver(const QSize& size, const QRect& over, const QRect& area);

// Makes `window` belong to `owner`'s window: window managers keep it above and with it, and
// it is centred over that window, inside the available area of its screen. For a window that
// is being shown; the owner needs not be enabled. Before the owner is shown, the window is
// centred on the screen.
void placeOver(QWidget& window, const QWidget& owner);

} // namespace bw::qt
