// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>

namespace bw::sis {

// A string as the listing shows it: in double quotes, with `"` and control characters written
// as <n> escapes outside the quotes, the way a pkg file writes them.
std::string quoteText(const std::string& utf8);

// The sisinfo command line: `sisinfo [--date YYYY-MM-DD] [--phone] [-x DIR [-o]] FILE.sis`,
// `--help`, `--version`. The listing and what a phone makes of the package go to `out`,
// problems to `err`. Returns 0 when the package is sound (and, with -x, every file was
// extracted), 1 when it is damaged, on error, and for usage errors; with --phone, 3 for a
// sound package that a phone refuses.
int sisinfoMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
