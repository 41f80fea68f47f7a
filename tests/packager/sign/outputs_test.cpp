// SPDX-License-Identifier: GPL-3.0-or-later
// What signsis writes: never over one of its inputs or over a file that is not a package, a
// package signed in place by two runs at once keeps both signatures, and the key that
// --make-cert makes is private from its first byte.
#include "fileio/pathlock.h"
#include "packager/sign/keys.h"
#include "packager/sign/packagecontroller.h"
#include "tests/packager/sign/signsis_run.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace bw {
namespace {

using signsistest::contains;
using signsistest::Outcome;
using signsistest::signsis;
using testsupport::readBytes;
using testsupport::TempFolder;
using testsupport::writeFile;
namespace fs = std::filesystem;

const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";
#ifdef _WIN32
constexpr bool kLockFileStays = true;
#else
constexpr bool kLockFileStays = false;
#endif

std::size_t signatures(const fs::path& package) {
    const sis::Bytes bytes = readBytes(package);
    sis::MemoryByteSource source(bytes);
    sis::SignablePackage read;
    sis::ControllerLayout layout;
    std::string error;
    EXPECT_TRUE(sis::readSignable(source, read, error) &&
                sis::readControllerLayout(read.controller, layout, error))
        << package << ": " << error;
    return layout.chains.size();
}

// The files of a row, by name: copies of the credentials, a signed package, and what a
// careless call might name as the output.
class SignsisOutput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.made());
        fs::copy_file(kData + "selfsigned.cer", at("me.cer"));
        fs::copy_file(kData + "selfsigned.key", at("me.key"));
        fs::copy_file(kData + "rsa-pkcs1.pem", at("other.key"));
        fs::copy_file(kData + "test1.sis", at("hello.sis"));
        fs::copy_file(kData + "test1.sisx", at("hello.sisx"));
        fs::copy_file(kData + "test1.sisx", at("earlier.sisx"));
        ASSERT_TRUE(writeFile(at("notes.txt"), std::string("my notes\n")));
        std::error_code ec;
        fs::create_hard_link(at("me.key"), at("key-link"), ec);
        m_hardLinks = !ec;
    }
    std::string at(const std::string& name) const { return (m_dir.path() / name).string(); }
    std::map<std::string, sis::Bytes> contents() const {
        std::map<std::string, sis::Bytes> all;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            // On Windows a package replaced in place leaves its lock file beside it.
            const std::string name = entry.path().filename().string();
            const bool lock = kLockFileStays && name[0] == '.' && name.ends_with(".lock");
            if (entry.is_regular_file() && !lock) {
                all[name] = readBytes(entry.path());
            }
        }
        return all;
    }

    TempFolder m_dir;
    bool m_hardLinks = false;
};

struct OutputCase {
    const char* name;
    std::vector<std::string> args; // file names below the fixture's folder; options as they are
    int status;
    const char* message;
    const char* changed; // the one file the run may change; "" for none
};
using testsupport::PrintTo;

class SignsisOutputs : public SignsisOutput, public testing::WithParamInterface<OutputCase> {};

TEST_P(SignsisOutputs, NeverReplaceAnInputOrAFileThatIsNoPackage) {
    const OutputCase& c = GetParam();
    if (contains(c.name, "HardLink") && !m_hardLinks) {
        GTEST_SKIP() << "this file system makes no hard links";
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(arg[0] == '-' ? arg : at(arg));
    }
    const auto before = contents();
    const Outcome run = signsis(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    const auto after = contents();
    for (const auto& [name, bytes] : before) {
        if (name != c.changed) {
            EXPECT_EQ(after.at(name), bytes) << name << " changed";
        }
    }
    EXPECT_EQ(after.size(), before.size()) << "a file was left behind or taken away";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignsisOutputs,
    testing::Values(OutputCase{"UnsignIntoTheKey",
                               {"-u", "hello.sisx", "me.key"},
                               1,
                               "me.key: exists and is not a Symbian OS 9 package",
                               ""},
                    OutputCase{"UnsignIntoAText",
                               {"-u", "hello.sisx", "notes.txt"},
                               1,
                               "notes.txt: exists and is not a Symbian OS 9 package",
                               ""},
                    OutputCase{"SignIntoAnotherKey",
                               {"hello.sis", "other.key", "me.cer", "me.key"},
                               1,
                               "other.key: exists and is not a Symbian OS 9 package",
                               ""},
                    OutputCase{"SignIntoAHardLinkOfTheKey",
                               {"hello.sis", "key-link", "me.cer", "me.key"},
                               1,
                               "the output would replace the key",
                               ""},
                    OutputCase{"SignIntoAnOtherSpellingOfTheCertificate",
                               {"hello.sis", "./me.cer", "me.cer", "me.key"},
                               1,
                               "the output would replace the certificate",
                               ""},
                    OutputCase{"UnsignInPlace", {"-u", "hello.sisx"}, 0, "", "hello.sisx"},
                    OutputCase{"SignOverAnEarlierPackage",
                               {"hello.sis", "earlier.sisx", "me.cer", "me.key"},
                               0,
                               "",
                               "earlier.sisx"}),
    testsupport::CaseName());

struct SameNameCase {
    const char* name;
    const char* cert;
    const char* key;
};

class MakeCertNames : public SignsisOutput, public testing::WithParamInterface<SameNameCase> {};

TEST_P(MakeCertNames, OneNameForBothIsRefusedBeforeAnythingIsWritten) {
    const SameNameCase& c = GetParam();
    fs::create_directory(at("d"));
#ifndef _WIN32
    fs::create_directory_symlink(at("d"), at("d-link"));
#else
    if (contains(c.key, "d-link")) {
        GTEST_SKIP() << "no folder links made here";
    }
#endif
    const auto before = contents();
    const Outcome run =
        signsis({"--make-cert", at(c.cert), at(c.key), "--cn", "Jane", "--bits", "1024"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "named for both the certificate and the key")) << run.err;
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(fs::is_empty(at("d")));
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeCertNames,
                         testing::Values(SameNameCase{"TheSameName", "d/x", "d/x"},
                                         SameNameCase{"AnotherSpelling", "d/x", "d/./x"},
                                         SameNameCase{"ThroughAFolderLink", "d/x", "d-link/x"}),
                         testsupport::CaseName());

TEST_F(SignsisOutput, AKeyWhoseCertificateCannotBeWrittenIsNotLeftBehind) {
    const auto before = contents();
    const Outcome run = signsis(
        {"--make-cert", at("none/me2.cer"), at("me2.key"), "--cn", "Jane", "--bits", "1024"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "me2.cer")) << run.err;
    EXPECT_EQ(contents(), before);
}

#ifdef __linux__
// Whether the system has a lock waiting on the file with inode `inode`: a run blocked behind
// the lock that the test holds.
bool someoneWaitsOn(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string tail = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (contains(line, "-> FLOCK") && contains(line, tail)) {
            return true;
        }
    }
    return false;
}
#endif

// Two runs sign one package in place at once: the test is the first (it holds the lock while
// it puts its signed package in place) and signsis the second, which must wait and then sign
// what the first wrote, so that the package ends with both signatures.
TEST_F(SignsisOutput, ASecondRunInPlaceWaitsAndKeepsTheFirstSignature) {
    const std::string package = at("hello.sis");
    std::string error;
    auto first = std::make_unique<fileio::PathLock>(package, error);
    ASSERT_TRUE(first->held()) << error;
    std::atomic<bool> done{false};
    Outcome second;
    std::thread run([&] {
        second = signsis({package, package, at("me.cer"), at("me.key")});
        done = true;
    });
#ifdef __linux__
    // Without the lock the second run reads the package now, before the first has written it.
    struct stat st {};
    ASSERT_EQ(::stat(package.c_str(), &st), 0);
    while (!done && !someoneWaitsOn(st.st_ino)) {
        std::this_thread::yield();
    }
#endif
    EXPECT_FALSE(done) << "the second run did not wait: " << second.err;
    std::error_code copied;
    std::error_code renamed;
    fs::copy_file(kData + "test1.sisx", at("first.tmp"), copied);
    // On Windows a file cannot be replaced while anyone has it open, as the second run does
    // for a moment when it compares names before it waits: the first tries again.
    for (int tries = 0; tries < 10000; ++tries) {
        fs::rename(at("first.tmp"), package, renamed);
        if (!renamed || !kLockFileStays) {
            break;
        }
        std::this_thread::yield();
    }
    first.reset();
    run.join();
    ASSERT_FALSE(copied || renamed) << copied.message() << renamed.message();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(signatures(package), 2u);
#ifdef __linux__
    // It found the lock taken (the test saw it wait), and said so.
    EXPECT_TRUE(
        contains(second.err, "hello.sis: another program is writing it; waiting until it has\n"))
        << second.err;
#endif
    const Outcome listed = signsis({"-o", package});
    EXPECT_EQ(listed.status, 0) << listed.out;
    EXPECT_TRUE(contains(listed.out, "Signature 2 (over ")) << listed.out;
}

#ifdef __linux__
// Refuses every change of a file's mode in the process and the programs it starts: a file
// that is private only after a chmod cannot then be made at all.
bool refuseModeChanges() {
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const long call : {
#ifdef SYS_chmod
             static_cast<long>(SYS_chmod),
#endif
             static_cast<long>(SYS_fchmod), static_cast<long>(SYS_fchmodat)}) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(SignsisOutput, TheNewKeyIsPrivateWithoutAChangeOfMode) {
    const std::string key = at("new.key");
    const std::string log = at("signsis.log");
    std::vector<std::string> args{std::string(BW_BIN_DIR) + "/signsis",
                                  "--make-cert",
                                  at("new.cer"),
                                  key,
                                  "--cn",
                                  "Jane",
                                  "--bits",
                                  "1024"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An open umask: what the file is created with is what it keeps.
        ::umask(0);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (!refuseModeChanges()) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 126) << "the system refuses the filter";
    EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::readFile(log);
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(sis::readPrivateKey(readBytes(key), "").fault, sis::KeyFault::None);
}
#endif

} // namespace
} // namespace bw
