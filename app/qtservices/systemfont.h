// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace bw::qt {

// Makes the system's message font (platform::messageFont), in which the system writes its own
// dialogs, the application's font. Left as the toolkit chose it where the system names none.
// Returns whether it changed the font. Called once the QApplication exists.
bool useSystemMessageFont();

} // namespace bw::qt
