// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/reader.h"

#include <iosfwd>
#include <string>

// sisinfo's listing of release-6 packages.
namespace bw::sis {

// A condition in pkg notation, e.g. `(MachineUid = 0x101F4FC3) AND NOT EXISTS("c:\x")`.
// Operands that are themselves comparisons or AND/OR get parentheses.
std::string describeCondition(const decoded::Condition& condition);

// The file type and details of a file line in pkg words: "FF", "FT,TS", "FR,RB,RW",
// "FM,RS", "component 0x10001234".
std::string describeFileType(FileType type, std::uint32_t details);

// The listing of a decoded package: header, languages, names, requisites, capabilities, and
// every record in install order with its conditions, file types, names and sizes.
void printPackage(const decoded::Package& package, std::ostream& out);

// The line that ends a sound package's listing.
void printVerdict(const ReadResult& result, std::ostream& out);

} // namespace bw::sis
