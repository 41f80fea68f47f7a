// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace bw::sis {

// Text from a script, a package or a file name made safe to show on a terminal: control
// characters (C0, DEL, C1), line and paragraph separators and the bidirectional controls that
// reorder what follows are written as visible escapes (\x1B, \u202E), as is every byte that is
// not valid UTF-8. Everything else, backslashes included, is kept, so applying it twice
// changes nothing.
std::string printable(std::string_view text);

} // namespace bw::sis
