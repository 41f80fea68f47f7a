// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/nativepath.h"
#include "tests/support/standin.h"
#include "tests/support/tempfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

// A temporary program folder (bin/ with a language list and a stand-in package builder), a
// project laid out as a Series 60 application and an empty destination, all removed afterwards.
namespace bw::clitest {

namespace fs = std::filesystem;

// The steps of the stand-in builder (tests/support/standin_builder.cpp).
// Keeps a copy of the script, which the finishing step deletes, and hands it to the real
// package builder; builtFrom() tells whether a package is what that script gives.
inline constexpr std::string_view kCopyingBuilder = "capture\nmakesis\n";

// Fails as a builder does: a message, no package, exit status 1.
inline constexpr std::string_view kFailingBuilder =
    "capture\nerr {pkg}(1) : error: the stand-in builder refuses\nexit 1\n";

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

using testsupport::CaseName;
using testsupport::readFile;
using testsupport::writeFile;

// The lines of a text split at `lineEnd`; a final line end adds no empty line.
std::vector<std::string> splitLines(const std::string& text, std::string_view lineEnd);
// Whether the package at `sis` is sound and holds exactly the bytes that the package builder
// makes of the script `pkg` (its packages are the same wherever they are made).
::testing::AssertionResult builtFrom(const fs::path& sis, const fs::path& pkg);

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A program folder at `folder` with bin/languages.bwl and the stand-in builder with the
    // steps `builder`.
    static void makeProgram(const fs::path& folder, std::string_view builder);
    void useBuilder(std::string_view builder) const;

    // cliMain in this process with the temporary program folder; `args` without the program name.
    CliResult run(const std::vector<std::string>& args) const;
    CliResult runWith(const fs::path& program, const std::vector<std::string>& args) const;

    // The folder text of a path: the path and one separator.
    static std::string folderText(const fs::path& folder) {
        return folder.string() + testsupport::kSeparator;
    }

    std::vector<std::string> logLines() const;    // log.txt of the program folder
    std::vector<std::string> scriptLines() const; // the last temp.pkg the builder was given
    fs::path bin() const { return m_program / "bin"; }

    testsupport::TempFolder m_temp{"bw-cli"};
    fs::path m_root;
    fs::path m_program;
    fs::path m_project;
    fs::path m_dest;
    // The files of the project, below it, with '/' between components.
    std::vector<std::string> m_files{"system/apps/Hello/Hello.app", "system/apps/Hello/Hello.rsc"};
};

} // namespace bw::clitest
