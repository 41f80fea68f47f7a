// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/nativepath.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// The stand-in package builder (tests/support/standin_builder.cpp) put into a bin folder as
// the builder that the build script calls.
namespace bw::testsupport {

// The builder's file name in a bin folder, as the build script calls it.
inline std::string builderFileName() {
#ifdef _WIN32
    return "makesis.exe";
#else
    return "makesis";
#endif
}

// Puts the stand-in into `bin` with the steps `plan` (see the program for their language; an
// empty plan keeps its default: capture, build, say "Created"). False when it cannot.
inline bool installStandIn(const std::filesystem::path& bin, std::string_view plan = {}) {
    std::error_code ec;
    std::filesystem::create_directories(bin, ec);
    // Not copy_file with overwrite_existing: mingw's refuses to replace a file.
    std::filesystem::remove(bin / builderFileName(), ec);
    if (!std::filesystem::copy_file(BW_STANDIN_BUILDER, bin / builderFileName(), ec)) {
        return false;
    }
    std::filesystem::remove(bin / "standin.txt", ec);
    if (plan.empty()) {
        return true;
    }
    std::ofstream file(bin / "standin.txt", std::ios::binary | std::ios::trunc);
    file.write(plan.data(), static_cast<std::streamsize>(plan.size()));
    return file.good();
}

// The same for a bin folder given as a UTF-8 text.
inline bool installStandIn(const std::string& bin, std::string_view plan = {}) {
    return installStandIn(pathOf(bin), plan);
}

} // namespace bw::testsupport
