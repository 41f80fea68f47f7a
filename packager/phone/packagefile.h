// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/installcheck.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <vector>

// The install check on a package file, of either generation, for those that hold no decoded
// package of their own (the builder's script side, the signer). Free of the readers' types,
// which clash with the builder's model.
namespace bw::phone {

// The description of the package file at `path` (describePackage of packagefacts.h); nothing
// when it cannot be read or is damaged: its reader says why, not the install check.
std::optional<InstallInput> describePackageFile(const std::filesystem::path& path);

// The findings on the package file at `path`, of either generation, on `date`; nothing when
// it cannot be read or is damaged (its reader says why, not the install check).
std::optional<std::vector<Finding>> checkPackageFile(const std::filesystem::path& path,
                                                     const Date& date);

// What signsis says after signing (its sis::AfterSigning): each refusal of the signed package
// at `output` on today's date, as "signsis: warning: OUTPUT: a phone will refuse it: ...".
void warnAfterSigning(const std::filesystem::path& output, std::ostream& err);

} // namespace bw::phone
