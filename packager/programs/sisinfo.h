// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/programs/sisinfo_extract.h"
#include "packager/sis6/reader.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace bw::sis {

// A string as the listing shows it: in double quotes, with `"` and control characters written
// as <n> escapes outside the quotes, the way a pkg file writes them.
std::string quoteText(const std::string& utf8);

// A condition in pkg notation, e.g. `(MachineUid = 0x101F4FC3) AND NOT EXISTS("c:\x")`.
// Operands that are themselves comparisons or AND/OR get parentheses.
std::string describeCondition(const decoded::Condition& condition);

// The file type and details of a file line in pkg words: "FF", "FT,TS", "FR,RB,RW",
// "FM,RS", "component 0x10001234".
std::string describeFileType(FileType type, std::uint32_t details);

// The listing of a decoded package: header, languages, names, requisites, capabilities, and
// every record in install order with its conditions, file types, names and sizes.
void printPackage(const decoded::Package& package, std::ostream& out);

// The sisinfo command line: `sisinfo [-x DIR] FILE.sis`, `--help`, `--version`. The listing
// goes to `out`, problems to `err`. Returns 0 when the package is sound (and, with -x, every
// file was extracted), 1 when it is damaged, on error, and for usage errors.
int sisinfoMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
