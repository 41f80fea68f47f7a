// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The installer's registry: one readable text file per installed package.
namespace bw::install {

struct Entry {
    std::uint32_t uid = 0;
    std::string name, vendor, uniqueVendor; // UTF-8
    std::int32_t major = 0, minor = 0, build = 0;
    std::string type = "SA"; // SA, SP, PU (release 6: SA, SY, SO, SC, SP, SU)
    bool symbian9 = true;
    bool removable = true;
    char drive = 'c'; // the drive `!` stood for
    std::uint32_t language = 1;
    std::vector<std::string> options; // "N yes|no TEXT", in the package's order
    std::vector<std::string> files;   // installed, "c:\sys\bin\app.exe" as the package named it
    std::vector<std::string> removedAtUninstall; // named by FN lines: never written by the install
    std::vector<std::string> ran;                // run when installed
    std::vector<std::string> runAtUninstall;     // run when removed
    std::vector<std::uint32_t> embedded;         // the packages it brought along
};

// The registry file's text; parseEntry reads it back.
std::string entryText(const Entry& entry);
// Nothing when the text is not one (the registry was edited or damaged).
std::optional<Entry> parseEntry(const std::string& text);

// "1.2.3"; and whether a is lower than b.
std::string versionText(const Entry& entry);
bool versionLower(const Entry& a, const Entry& b);

} // namespace bw::install
