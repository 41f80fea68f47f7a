// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

namespace bw::sis {

// The whole signsis command line; returns the exit code (0 success, 1 any error). Errors and
// warnings go to `err`, the listing of -o and help to `out`.
int signsisMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
