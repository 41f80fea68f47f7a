// SPDX-License-Identifier: GPL-3.0-or-later
// A file created anew: never over anything, private from its first byte when asked; and the
// identity of what a path names.
#include "fileio/fileio.h"
#include "fileio/readfile.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <aclapi.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace bw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

// Runs fileio::createNew and fileio::identityOf against real files in a temporary folder that
// belongs to one test. The fixture stops a test before its body when the folder could not be made,
// and the test bodies build their paths under that folder. Outcomes are read back from the file
// system: contents, errno, and who may open the file. That last part differs by platform, with
// mode bits under a set umask on POSIX and the access list of the open handle on Windows.
class CreateNew : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.made()); }
    fs::path at(const std::string& name) const { return m_dir.path() / name; }
    TempFolder m_dir{"bw-create"};
};

TEST_F(CreateNew, WritesAFileThatWasNotThere) {
    std::FILE* file = fileio::createNew(at("new.bin"), false);
    ASSERT_NE(file, nullptr) << errno;
    // The line end is written as two bytes and must come back as the same two. A stream opened as
    // text on Windows would turn the \n into \r\n and store \r\r\n.
    EXPECT_GE(std::fputs("bytes\r\n", file), 0);
    std::fclose(file);
    EXPECT_EQ(testsupport::readFile(at("new.bin")), "bytes\r\n");
}

TEST_F(CreateNew, RefusesWhateverStandsAtTheName) {
    ASSERT_TRUE(testsupport::writeFile(at("old.bin"), std::string("earlier")));
    fs::create_directory(at("folder"));
    for (const char* name : {"old.bin", "folder"}) {
        // Cleared before each call, so that an EEXIST left by the round before cannot satisfy the
        // check below.
        errno = 0;
        EXPECT_EQ(fileio::createNew(at(name), false), nullptr) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(testsupport::readFile(at("old.bin")), "earlier");
    errno = 0;
    // The folder "none" does not exist, so the reason is ENOENT and not EEXIST: createNew makes
    // the file but no folder on the way to it.
    EXPECT_EQ(fileio::createNew(at("none/new.bin"), false), nullptr);
    EXPECT_EQ(errno, ENOENT);
#ifndef _WIN32
    // Not even a dangling link is followed: its target is never made.
    fs::create_symlink(at("target.bin"), at("link.bin"));
    errno = 0;
    EXPECT_EQ(fileio::createNew(at("link.bin"), true), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(at("target.bin")));
#endif
}

#ifndef _WIN32

struct ModeCase {
    const char* name;
    bool ownerOnly;
    // Bits taken away from the mode that is asked for when the file is created.
    mode_t umask;
    mode_t mode; // of the file as created, before anything could change it
};
using testsupport::PrintTo;

class CreatedMode : public testing::TestWithParam<ModeCase> {};

TEST_P(CreatedMode, IsTheFilesFromItsFirstByte) {
    const ModeCase& c = GetParam();
    TempFolder dir("bw-mode");
    ASSERT_TRUE(dir.made());
    // The umask belongs to the whole process, so it is put back straight after the call, before an
    // assertion can leave the test and let it leak into later ones.
    const mode_t saved = ::umask(c.umask);
    std::FILE* file = fileio::createNew(dir.path() / "f", c.ownerOnly);
    ::umask(saved);
    ASSERT_NE(file, nullptr) << errno;
    struct stat st {};
    ASSERT_EQ(::fstat(fileno(file), &st), 0);
    std::fclose(file);
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also carries.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
}

// The expected modes are the requested bits without those of the umask. For a private file 0600
// without 0277 leaves 0400; for others 0666 without 022 leaves 0644, and without 007 leaves 0660.
// The private case with umask 0 shows that the 0600 does not come from the umask.
INSTANTIATE_TEST_SUITE_P(Cases, CreatedMode,
                         testing::Values(ModeCase{"PrivateWhateverTheUmask", true, 0, 0600},
                                         ModeCase{"PrivateUnderAStrictUmask", true, 077, 0600},
                                         ModeCase{"PrivateUnderAnOwnerOnlyReadUmask", true, 0277,
                                                  0400},
                                         ModeCase{"OtherwiseAsTheUmaskSays", false, 022, 0644},
                                         ModeCase{"OpenUmask", false, 0, 0666},
                                         ModeCase{"GroupUmask", false, 007, 0660}),
                         testsupport::CaseName());

#else

// Whether the access list of `file` lets nobody but the user running the test (and the system
// itself, which Wine adds to every list) at it.
bool onlyTheUser(std::FILE* file) {
    // The handle still belongs to the stream, so it is not closed here; the caller's fclose does
    // that.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // On success acl points into the block that descriptor owns. Only descriptor is freed, and not
    // before the loop over the entries is done.
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no access list";
        return false;
    }
    HANDLE token = nullptr;
    // Holds a TOKEN_USER with the SID it points to behind it, hence raw bytes aligned for a
    // pointer.
    alignas(8) unsigned char user[256];
    DWORD size = 0;
    const bool known = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                       GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    CloseHandle(token);
    alignas(8) unsigned char system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
    // A null list lets everybody in and an empty one nobody, so neither counts as a list for the
    // user alone.
    bool only = known && acl != nullptr && acl->AceCount > 0;
    for (DWORD i = 0; only && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        only = GetAce(acl, i, &ace) != 0;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // The type is tested before the SID, because SidStart is read by the layout of an
        // access-allowed entry. An entry of another type, even one that denies, makes the answer
        // false and ends the loop.
        only =
            only && allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            (EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) || EqualSid(sid, system));
    }
    LocalFree(descriptor);
    return only;
}

TEST_F(CreateNew, APrivateFileIsTheUsersAlone) {
    std::FILE* secret = fileio::createNew(at("key.pem"), true);
    ASSERT_NE(secret, nullptr) << errno;
    EXPECT_TRUE(onlyTheUser(secret));
    std::fclose(secret);
    // A file of the folder's own list lets others in too: the check can tell them apart.
    std::FILE* open = fileio::createNew(at("open.txt"), false);
    ASSERT_NE(open, nullptr) << errno;
    EXPECT_FALSE(onlyTheUser(open));
    std::fclose(open);
}

#endif

TEST_F(CreateNew, IdentityFollowsTheFileNotTheName) {
    ASSERT_TRUE(testsupport::writeFile(at("a"), std::string("a")));
    ASSERT_TRUE(testsupport::writeFile(at("b"), std::string("a")));
    const auto a = fileio::identityOf(at("a"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(fileio::identityOf(at("a")), a);
    EXPECT_NE(fileio::identityOf(at("b")), a) << "the same bytes are not the same file";
    EXPECT_EQ(fileio::identityOf(m_dir.path() / "." / "a"), a);
    EXPECT_FALSE(fileio::identityOf(at("none")).has_value());
    std::error_code ec;
    fs::create_hard_link(at("a"), at("hard"), ec);
    // Not every file system has hard links; where making one fails, this check is left out and the
    // test goes on.
    if (!ec) {
        EXPECT_EQ(fileio::identityOf(at("hard")), a);
    }
#ifndef _WIN32
    fs::create_symlink(at("a"), at("soft"));
    EXPECT_EQ(fileio::identityOf(at("soft")), a);
#endif
    // Replaced at its name, it is another file.
    ASSERT_TRUE(testsupport::writeFile(at("c"), std::string("c")));
    // The new file was written while the old one still stood at "a", so the two existed side by
    // side and cannot share an identity.
    fs::rename(at("c"), at("a"));
    EXPECT_NE(fileio::identityOf(at("a")), a);
}

} // namespace
} // namespace bw
