// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/fileio.h"
#include "tests/support/files.h"
#include "tests/support/nativepath.h"
#include "tests/support/tempfolder.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace bw {
namespace {

// Checks fileio::open in its three modes on files below a temporary folder made for each test.
// Names go in as UTF-8 strings, and what was written is read back through a separate test helper,
// so a fault in one mode is not hidden by the same fault in another. Tests that write keep the
// File in an inner block, because the bytes are certain to be on disk only once it is closed.
// Refusals are checked by the null result together with errno.
class FileIoTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    // The UTF-8 path of `name` (UTF-8) in the folder.
    std::string at(const std::string& name) const {
        return testsupport::utf8Of(m_temp.path() / testsupport::pathOf(name));
    }
    std::string contents(const std::string& name) const {
        return testsupport::readFile(testsupport::pathOf(at(name)));
    }
    testsupport::TempFolder m_temp{"bw-fileio"};
};

TEST_F(FileIoTest, WriteCreatesAnewAndReadGivesTheBytesBack) {
    // These 24 bytes are longer than the 6 written next, so a file that was not cut to nothing on
    // opening would show its old tail.
    std::ofstream(at("f.bin"), std::ios::binary) << "an older and longer text";
    {
        const fileio::File file(fileio::open(at("f.bin"), fileio::Mode::Write));
        ASSERT_TRUE(file);
        std::fputs("new\r\n\x01", file.get());
    }
    EXPECT_EQ(contents("f.bin"), "new\r\n\x01");
    const fileio::File file(fileio::open(at("f.bin"), fileio::Mode::Read));
    ASSERT_TRUE(file);
    char buffer[16] = {};
    // Three letters, \r, \n and \x01 make 6 bytes. Read as text on Windows, the \r\n would shrink
    // to one character and give 5.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file.get()), 6u) << "opened as text";
}

TEST_F(FileIoTest, MissingFileGivesNothingWithTheSystemsReason) {
    errno = 0;
    // Write makes a missing file but not a missing folder, so this fails as Read does on a missing
    // file.
    EXPECT_EQ(fileio::open(at("missing/f.bin"), fileio::Mode::Write), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(fileio::open(at("none.bin"), fileio::Mode::Read), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileIoTest, NameWithSpacesAndAccentsIsThatFile) {
    // The two escapes are the UTF-8 bytes of one accented letter. The dot ends the second escape;
    // a hex digit in its place would be read as part of it.
    const std::string name = "a b \xc3\xa4.txt";
    {
        const fileio::File file(fileio::open(at(name), fileio::Mode::Write));
        ASSERT_TRUE(file);
        std::fputs("x", file.get());
    }
    EXPECT_EQ(contents(name), "x");
}

TEST_F(FileIoTest, CreateNewWritesAFileThatWasNotThere) {
    {
        const fileio::File file(fileio::open(at("new.bin"), fileio::Mode::CreateNew));
        ASSERT_TRUE(file);
        std::fputs("a\r\nb", file.get());
    }
    EXPECT_EQ(contents("new.bin"), "a\r\nb") << "opened as text";
}

TEST_F(FileIoTest, CreateNewRefusesATakenNameAndLeavesItAsItWas) {
    std::ofstream(at("taken.bin"), std::ios::binary) << "earlier";
    errno = 0;
    EXPECT_EQ(fileio::open(at("taken.bin"), fileio::Mode::CreateNew), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents("taken.bin"), "earlier");
}

#ifndef _WIN32
// A link planted under the name, whether its target exists or not, is never written through.
TEST_F(FileIoTest, CreateNewRefusesALinkAtTheName) {
    std::ofstream(at("victim.bin"), std::ios::binary) << "victim";
    for (const char* target : {"victim.bin", "absent.bin"}) {
        SCOPED_TRACE(target);
        const std::string link = at("link.bin");
        // Clears the link of the round before, since symlink fails on a taken name. It removes the
        // link itself and not its target; in the first round there is nothing to remove, and the
        // result is ignored.
        std::remove(link.c_str());
        ASSERT_EQ(symlink(at(target).c_str(), link.c_str()), 0);
        errno = 0;
        EXPECT_EQ(fileio::open(link, fileio::Mode::CreateNew), nullptr);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(contents("victim.bin"), "victim");
    EXPECT_FALSE(std::ifstream(at("absent.bin")).good());
}
#endif

#ifdef __linux__
// A build script started while the run log is open must not hold it open.
TEST_F(FileIoTest, StartedProcessesDoNotInheritTheFile) {
    std::remove(at("f.bin").c_str()); // CreateNew below needs the name free
    // The order matters: CreateNew makes the file, and Write and Read then find it there.
    for (const fileio::Mode mode :
         {fileio::Mode::CreateNew, fileio::Mode::Write, fileio::Mode::Read}) {
        const fileio::File file(fileio::open(at("f.bin"), mode));
        ASSERT_TRUE(file);
        // The close-on-exec flag makes the kernel close the descriptor when a child process starts
        // another program.
        EXPECT_NE(fcntl(fileno(file.get()), F_GETFD) & FD_CLOEXEC, 0);
    }
}
#endif

} // namespace
} // namespace bw
