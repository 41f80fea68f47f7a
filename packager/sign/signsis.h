// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>

namespace bw::sis {

// Called once a package is signed and written to `output`, to add what it has to say to `err`.
using AfterSigning = std::function<void(const std::filesystem::path& output, std::ostream& err)>;

// The whole signsis command line; returns the exit code (0 success, 1 any error). Errors and
// warnings go to `err`, the listing of -o and help to `out`.
int signsisMain(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same, with `afterSigning` run after a successful signing, before the exit code is
// returned.
int signsisMain(int argc, char** argv, std::ostream& out, std::ostream& err,
                const AfterSigning& afterSigning);

} // namespace bw::sis
