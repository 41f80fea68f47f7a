// SPDX-License-Identifier: GPL-3.0-or-later
// tools/spdx.sh puts the licence tag where it belongs, on tracked sources only, and --check
// tells which files lack it.
#include "tests/packaging/command.h"
#include "tests/support/tempfolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace bw::packagingtest {
namespace {

namespace fs = std::filesystem;

struct SourceFile {
    const char* path;
    std::string before;
    std::string after; // after tools/spdx.sh
    bool tracked = true;
};

// The tag in the two comment styles, each with its line end, so that putting it before a text
// makes a complete first line.
const std::string kCpp = "// SPDX-License-Identifier: GPL-3.0-or-later\n";
const std::string kHash = "# SPDX-License-Identifier: GPL-3.0-or-later\n";

const std::vector<SourceFile>& sourceFiles() {
    // In scripts the "#!" line has to stay first to take effect, so the tag goes below it. The
    // file without a final newline must not gain one. The unchanged entries cover a file already
    // tagged, file types and folders that the script passes over, and a source unknown to git.
    static const std::vector<SourceFile> files{
        {"core/a.cpp", "int a;\n", kCpp + "int a;\n"},
        {"core/a.h", "#pragma once\n", kCpp + "#pragma once\n"},
        {"core/tagged.h", kCpp + "#pragma once\n", kCpp + "#pragma once\n"},
        {"core/version.h.in", "#define V 1\n", kCpp + "#define V 1\n"},
        {"core/no-newline.cpp", "int b;", kCpp + "int b;"},
        {"CMakeLists.txt", "project(x)\n", kHash + "project(x)\n"},
        {"cmake/flags.cmake", "set(A 1)\n", kHash + "set(A 1)\n"},
        {"tools/run.sh", "#!/bin/sh\necho hi\n", "#!/bin/sh\n" + kHash + "echo hi\n"},
        {".ci/run", "#!/usr/bin/env bash\ntrue\n", "#!/usr/bin/env bash\n" + kHash + "true\n"},
        {"tools/tool.py", "#!/usr/bin/env python3\npass\n", "#!/usr/bin/env python3\npass\n"},
        {"README.md", "# Title\n", "# Title\n"},
        {"tests/data/golden.cpp", "int g;\n", "int g;\n"},
        {"examples/hello/make.sh", "echo\n", "echo\n"},
        {"core/untracked.cpp", "int u;\n", "int u;\n", false},
    };
    return files;
}

// Prepares the repository before each test. A skip or a failed assertion in SetUp keeps the test
// body from running, so the tests can rely on a complete repository.
class SpdxScript : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("git")) {
            GTEST_SKIP() << "git is not installed; the script works on tracked files";
        }
        ASSERT_TRUE(m_repo.made());
        m_root = m_repo.path();
        fs::create_directories(m_root / "tools");
        fs::copy_file(fs::path(BW_SOURCE_DIR) / "tools" / "spdx.sh", m_root / "tools" / "spdx.sh");
        // Collects all tracked paths into one command. Adding is enough to make git track a file,
        // so no commit is needed.
        std::string add = "git add tools/spdx.sh";
        for (const SourceFile& file : sourceFiles()) {
            writeFile(m_root / file.path, file.before);
            if (file.tracked) {
                add += " " + shellQuoted(file.path);
            }
        }
        // An unusual mode, so that a script which replaces the file with a new one is noticed.
        fs::permissions(m_root / "tools" / "run.sh", fs::perms::owner_all | fs::perms::group_read);
        const CommandResult init = runCommand("cd " + shellQuoted(m_root.string()) +
                                              " && git init -q && " + add + " 2>&1");
        ASSERT_EQ(init.status, 0) << init.output;
    }

    // Does not change to the repository first, so the tests also need the script to find its files
    // from its own location.
    CommandResult spdx(const std::string& args) {
        return runCommand("bash " + shellQuoted((m_root / "tools" / "spdx.sh").string()) + " " +
                          args + " 2>&1");
    }

    testsupport::TempFolder m_repo{"bw-spdx"};
    fs::path m_root;
};

TEST_F(SpdxScript, CheckListsTheUntaggedSourcesAndChangesNothing) {
    const CommandResult check = spdx("--check");
    EXPECT_EQ(check.status, 1) << check.output;
    for (const SourceFile& file : sourceFiles()) {
        // The indent and the line end keep a path from being found as the start of a longer one.
        const bool listed =
            check.output.find("  " + std::string(file.path) + "\n") != std::string::npos;
        // Covers both directions: a file that needs the tag must be listed, and one that does not
        // must be absent.
        EXPECT_EQ(listed, file.before != file.after) << file.path << " in:\n" << check.output;
        EXPECT_EQ(readFile((m_root / file.path).string()), file.before) << file.path;
    }
}

TEST_F(SpdxScript, TagsTheFirstLineOrTheOneAfterTheScriptLine) {
    const CommandResult tag = spdx("");
    EXPECT_EQ(tag.status, 0) << tag.output;
    for (const SourceFile& file : sourceFiles()) {
        EXPECT_EQ(readFile((m_root / file.path).string()), file.after) << file.path;
    }
    EXPECT_EQ(fs::status(m_root / "tools" / "run.sh").permissions(),
              fs::perms::owner_all | fs::perms::group_read)
        << "the script lost its mode";

    // A second run must find nothing to do; a script that did not recognise its own tag would add
    // another.
    const CommandResult again = spdx("");
    EXPECT_EQ(again.status, 0) << again.output;
    for (const SourceFile& file : sourceFiles()) {
        EXPECT_EQ(readFile((m_root / file.path).string()), file.after) << file.path << " twice";
    }
    const CommandResult check = spdx("--check");
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(SpdxScript, LeavesATagElsewhereInTheFileToAPersonAndFails) {
    // The tag is on the second line and names another licence, so it is neither missing nor in
    // place.
    const std::string text = "#pragma once\n// SPDX-License-Identifier: MIT\n";
    writeFile(m_root / "core" / "other.h", text);
    ASSERT_EQ(runCommand("cd " + shellQuoted(m_root.string()) + " && git add core/other.h").status,
              0);
    // The order matters: the first run tags the other sources, so the status 1 from --check is
    // then due to this file alone.
    for (const char* args : {"", "--check"}) {
        const CommandResult run = spdx(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_NE(run.output.find("  core/other.h\n"), std::string::npos) << run.output;
        EXPECT_EQ(readFile((m_root / "core" / "other.h").string()), text) << args;
    }
}

TEST_F(SpdxScript, RefusesAnUnknownArgument) {
    const CommandResult run = spdx("--fix");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: tools/spdx.sh [--check]"), std::string::npos) << run.output;
    // A source without a tag is still unchanged, so the refusal came before any tagging of it.
    EXPECT_EQ(readFile((m_root / "core" / "a.cpp").string()), "int a;\n");
}

} // namespace
} // namespace bw::packagingtest
