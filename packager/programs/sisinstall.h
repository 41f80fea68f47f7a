// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>

namespace bw::sis {

// The whole sisinstall command line; returns the exit code: 0 installed or uninstalled, 1 a
// damaged or unreadable package, 2 a usage error, 3 refused. What the installer says goes to
// `out`, errors and refusals to `err`.
int sisinstallMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
