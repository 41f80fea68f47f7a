// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/programs/sisinfo_extract.h"
#include "packager/sis9/reader.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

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

// What extraction writes, planned before a byte is written, as for release 6: every file with
// data in install order, a stored file named by several descriptions once. `stored[i]` is the
// body of `plan.files[i]`; the plan points into the package, which must outlive it.
struct ExtractPlan {
    sis::ExtractPlan plan;
    std::vector<const StoredFile*> stored;
};
ExtractPlan planExtraction(const Package& package);

// Writes the plan below `folder` through the release-6 extraction's folder rules: no link
// followed, nothing replaced unless `options` say so, every name checked.
sis::ExtractResult extractPlanned(sis::ByteSource& source, const ExtractPlan& plan,
                                  const std::filesystem::path& folder,
                                  const sis::ExtractOptions& options);

// Plans and writes at once, without a look at the room left.
sis::ExtractResult extractFiles(sis::ByteSource& source, const Package& package,
                                const std::filesystem::path& folder,
                                const sis::ExtractOptions& options);

} // namespace bw::sis9
