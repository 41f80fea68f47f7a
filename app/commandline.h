// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bw::app {

// Answers "--help" and "--version" (the arguments after the program name) on `out` before the
// window system starts, so that both work without a display. Gives the exit status when one of
// them was answered, nothing when the window is to open; every other argument is left to Qt.
std::optional<int> answerInfoOption(const std::vector<std::string>& args, std::ostream& out);

} // namespace bw::app
