// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/buildrun.h"
#include "fakes.h"
#include "testfiles.h"
#include "tests/support/progresslines.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

// A build run over the fakes, with a real program folder, destination and state folder in a
// temporary folder, and a stand-in builder and finishing script that do in C++ what the
// scripts would do.
namespace bw::testsupport {

namespace fs = std::filesystem;

// The native separator and script names as literals, so that the expected texts of the tests
// stay literals.
#ifdef _WIN32
#define BW_SEP "\\"
#define BW_GO "go.bat"
#define BW_DEL "del.bat"
#else
#define BW_SEP "/"
#define BW_GO "go.sh"
#define BW_DEL "del.sh"
#endif

#ifdef _WIN32
// Files open in this process below `folder`: the C runtime opens files without delete
// sharing, so a file that is still open cannot be opened for deletion. The work folder's lock
// is not counted.
inline std::optional<int> openFilesBelow(const std::string& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(testsupport::pathOf(folder), ec)) {
        if (!entry.is_regular_file(ec) || entry.path().filename() == "build.lock") {
            continue;
        }
        const HANDLE probe = CreateFileW(entry.path().c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            count += GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
        } else {
            CloseHandle(probe);
        }
    }
    return count;
}
#else
// Files open in this process below `folder` (Linux: /proc/self/fd), to see that a run closed
// what it wrote. The work folder's lock is not among them: a run that the program ends at a
// pause keeps it until the program says what becomes of its processes. Nothing where the
// system has no /proc: the callers skip then.
inline std::optional<int> openFilesBelow(const std::string& folder) {
    if (!fs::is_directory("/proc/self/fd")) {
        return std::nullopt;
    }
    int count = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(fd.path(), linkError);
        if (!linkError && target.string().rfind(folder, 0) == 0 &&
            target.filename() != "build.lock") {
            ++count;
        }
    }
    return count;
}
#endif

// Skips the rest of the test where open files cannot be seen.
#define EXPECT_NO_FILES_OPEN_BELOW(folder)                                                         \
    do {                                                                                           \
        const std::optional<int> open = openFilesBelow(folder);                                    \
        if (!open) {                                                                               \
            GTEST_SKIP() << "no /proc/self/fd here: cannot see which files are open";              \
        }                                                                                          \
        EXPECT_EQ(*open, 0);                                                                       \
    } while (false)

class BuildRunTest : public testing::Test {
protected:
    BuildRunTest()
        : m_app(m_tmp.folder("wiz")), m_bin(m_app + BW_SEP "bin" BW_SEP),
          m_dest(m_tmp.folder("out") + BW_SEP), m_state(m_tmp.path() + BW_SEP "state"),
          m_workBin(m_bin),
          m_run(std::make_unique<BuildRun>(m_host, m_fakes.services(m_app, m_state))) {
        fs::create_directories(m_bin);
        testsupport::keepToOwner(testsupport::pathOf(m_app));
        testsupport::keepToOwner(testsupport::pathOf(m_bin));
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "*"] = {
            {".", true}, {"..", true}, {"a.txt", false}, {"sub", true}};
        m_fakes.dirs.searches[BW_SEP "proj" BW_SEP "sub" BW_SEP "*"] = {{"b c.png", false}};
        m_fakes.launcher.effect = [this](const std::string& script) {
            return script == m_workBin + BW_GO ? m_builder() : m_finisher();
        };
        m_builder = [this] {
            testsupport::writeFile(m_workBin + "temp.sis", testsupport::soundPackage());
            testsupport::writeFile(m_workBin + "res.txt", "built\n");
            return 0;
        };
        // What the finishing script does: the built package onto the temporary the program
        // made, renamed over the target, and the bin files deleted.
        m_finisher = [this] {
            // Not copy_file with overwrite_existing: mingw's refuses to replace a file.
            testsupport::writeFile(copyTemporary(), testsupport::readFile(m_workBin + "temp.sis"));
            std::error_code ec;
            fs::rename(testsupport::pathOf(copyTemporary()), testsupport::pathOf(target()), ec);
            for (const char* name : {"temp.sis", "temp.pkg", "res.txt", BW_GO, BW_DEL}) {
                fs::remove(m_workBin + name);
            }
            return 0;
        };
    }

    ProjectSettings good() const {
        ProjectSettings s;
        s.ProjectPath = BW_SEP "proj" BW_SEP;
        s.DestPath = m_dest;
        s.Language = " Default - English";
        s.ProgramName = "Game";
        s.Uid = "10203040";
        s.Version = "1";
        s.Minor = "0";
        s.SupportAllSymbians = true;
        s.PopupText = "Hi";
        s.DestDrive = "!";
        return s;
    }

    std::string target() const { return m_dest + m_packageName; }
    // The temporary that the finishing script of the run was told to fill.
    std::string copyTemporary() const {
        return testsupport::copyTemporaryIn(testsupport::readFile(m_workBin + BW_DEL));
    }
    std::string log() const { return testsupport::readFile(m_app + BW_SEP "log.txt"); }

    // The run log's opening writes for `s`.
    std::string logHead(const ProjectSettings& s) const {
        return "Boxwright v0.9fD\r\n22/12/2026  02:03:04\r\n" + m_app + "\r\n" + s.ProgramName +
               "\r\n" + s.ProjectPath + "\r\n" + s.DestPath + "\r\n" + s.Uid + "\r\n" +
               s.PopupText + "\r\n\r\n\r\n";
    }

    std::string logUntilLaunch() const {
        return logHead(good()) +
               "popup file\r\nCreating Package file...\r\n  Language OK\r\n  UID OK\r\n"
               "\r\n\r\nFiles:\r\n"
               "\"" BW_SEP "proj" BW_SEP "a.txt\"-\"!:\\a.txt\"\r\n"
               "\"" BW_SEP "proj" BW_SEP "sub" BW_SEP "b c.png\"-\"!:\\sub\\b c.png\"\r\n"
               "\r\n\r\nBat cr\r\nLaunch make\r\n";
    }

    std::vector<std::string> successProgress() const {
        return testsupport::buildRunProgress(BW_SEP "proj" BW_SEP, m_dest);
    }

    void finishWithTicks() {
        for (int i = 0; i < 5 && m_run->waitingForBuilder(); ++i) {
            m_run->timerTick();
        }
    }

    testsupport::TempDir m_tmp;
    std::string m_app;
    std::string m_bin;
    std::string m_dest;
    std::string m_state;
    // The bin folder in which the stand-ins find and leave the files: the work folder's.
    std::string m_workBin;
    // The package's name in the destination, where the finishing script puts it.
    std::string m_packageName = "Game.sis";
    testsupport::FakeHost m_host;
    testsupport::FakeServices m_fakes;
    std::unique_ptr<BuildRun> m_run;
    std::function<int()> m_builder;
    std::function<int()> m_finisher;
};

} // namespace bw::testsupport
