// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace bw::qt {

// Qt never lets a window's title be empty: for an empty title it hands the window system the
// application's name. This empties the title that the window system holds for `window`, on
// X11 and on Windows; elsewhere it does nothing. It must run after the window has been created
// and again whenever Qt sets a title of its own (a new title, a window created anew).
// Returns whether there was a title to empty.
bool clearSystemTitle(QWidget& window);

} // namespace bw::qt
