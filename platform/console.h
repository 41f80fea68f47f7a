// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace bw::platform {

// Gives a windowed program's standard output and error a place to go before it prints: on
// Windows a GUI program started from a console has no streams of its own, so it joins the
// console of the program that started it and opens its streams there. Streams that already
// lead somewhere (a file, a pipe) are kept. Nothing to do elsewhere.
void attachParentConsole();

} // namespace bw::platform
