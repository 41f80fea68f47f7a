#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bw::sis {

// What one run of the package builder is asked to do.
struct BuildOptions {
    std::string pkgPath;   // the .pkg file
    std::string sisPath;   // empty: pkgPath with .sis
    std::string searchDir; // -d: a further folder for relative source paths
    bool stub = false;     // -s: write a stub package (no file data)
    bool verbose = false;  // -v: more progress lines
};

// Builds the package. Diagnostics (full lines, "PKGFILE(LINE) : error: MESSAGE" or generator
// messages) are appended to `errors`; progress lines go to `progress` when given. Returns true
// on success; on failure no .sis file is left behind and an existing one is untouched.
bool buildPackage(const BuildOptions& options, std::vector<std::string>& errors,
                  std::ostream* progress = nullptr);

// The whole command line; returns the exit code (0 success, 1 error). Diagnostics and usage
// errors go to `err`, progress and help to `out`.
int makesisMain(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace bw::sis
