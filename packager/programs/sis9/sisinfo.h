// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/programs/sisinfo_extract.h"
#include "packager/sis9/reader.h"

#include <filesystem>
#include <iosfwd>
#include <string>

// sisinfo's listing and extraction of Symbian OS 9 packages.
namespace bw::sis9 {

// The operation and options of a file in pkg words: "install", "run,RI,RW", "text,TA".
std::string describeFile(std::uint32_t operation, std::uint32_t options);

// The listing: header, checksums, the controller with every file, condition and embedded
// package, the signatures with their certificates, and the data section.
void printPackage(const Package& package, std::ostream& out);

// Verifies every signature (embedded packages' too) against its certificate, marks each, and
// adds a problem for each one that does not verify.
void verifySignatures(ReadResult& result);

// The line that ends a sound package's listing.
void printVerdict(const ReadResult& result, std::ostream& out);

// Writes every file with data below `folder`, as the release-6 extraction does: no link
// followed, nothing replaced unless `options` say so, every name checked; a stored file named
// by several descriptions is written once.
sis::ExtractResult extractFiles(sis::ByteSource& source, const Package& package,
                                const std::filesystem::path& folder,
                                const sis::ExtractOptions& options);

} // namespace bw::sis9
