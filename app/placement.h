// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QIcon;
class QWidget;

namespace bw::app {

// Moves a top-level window to the centre of the available area of its screen; one larger than
// that area keeps its top-left corner inside it.
void centreOnScreen(QWidget& window);

// How many device-independent pixels one pixel of a 96-dots-per-inch layout takes on the
// window's screen.
double dpiScale(const QWidget& window);

// The application icon: a box with an arrow going into it. Taken from the SVG resource when
// Qt can read SVG, otherwise painted from the same design.
QIcon applicationIcon();

} // namespace bw::app
