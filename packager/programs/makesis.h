// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bw::sis {

// Which generation of package a script builds: the one its lines are for, or the one forced.
enum class PackageGeneration { Detect, Release6, Symbian9 };

// What one run of the package builder is asked to do.
struct BuildOptions {
    std::string pkgPath;   // the .pkg file
    std::string sisPath;   // empty: pkgPath with .sis
    std::string searchDir; // -d: a further folder for relative source paths
    bool stub = false;     // -s: write a stub package (no file data)
    bool verbose = false;  // -v: more progress lines
    PackageGeneration generation = PackageGeneration::Detect; // --sis6, --sis9
    std::string creationTime; // -t for Symbian OS 9; empty: SOURCE_DATE_EPOCH, else now
};

// Builds the package. Diagnostics are appended to `diagnostics` as full lines, each
// "PKGFILE(LINE) : error: MESSAGE" or "PKGFILE(LINE) : warning: MESSAGE" ("PKGFILE : error: ..."
// for a fault of no one line, such as an output that cannot be written); warnings may come with
// a success. Progress lines go to `progress` when given. Script text and paths in every line are
// made printable. Returns true on success; on failure no .sis file is left behind and an
// existing one is untouched.
bool buildPackage(const BuildOptions& options, std::vector<std::string>& diagnostics,
                  std::ostream* progress = nullptr);

// The line of a package that could not be written: "PKGNAME(LINE) : error: ERROR" at the
// script line at fault, "PKGNAME : error: ERROR" when no one line is (`line` 0).
std::string writeFault(const std::string& pkgName, int line, const std::string& error);

// The whole command line; returns the exit code (0 success, 1 error). Diagnostics and usage
// errors go to `err`, progress and help to `out`.
int makesisMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
