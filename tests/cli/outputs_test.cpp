// SPDX-License-Identifier: GPL-3.0-or-later
// What every program's output meets: a link that another user planted in a shared sticky folder
// (like /tmp) and that points into the user's own files, which none writes through; and a file
// it replaces, which keeps its mode.
#ifndef _WIN32

#include "packager/programs/makesis.h"
#include "packager/programs/sisinfo.h"
#include "packager/sign/signsis.h"
#include "tests/cli/fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::clitest {
namespace {

using testsupport::PrintTo;

// Ends in a slash so that a file name can be appended directly. The rows read it only inside their
// lambdas, which run with the tests, after it has been initialised.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";

using Main = int (*)(int, char**, std::ostream&, std::ostream&);

// A package tool's main in this process; its status, with what it said on stderr in `err`.
int runTool(Main main, std::vector<std::string> args, std::string& err) {
    // The pointers lead into the strings of args, which is taken by value: the tool gets writable
    // text as from a real command line, and the caller's strings stay untouched. args must not
    // grow once the pointers are taken.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // C and C++ promise a main that argv[argc] is null; the count passed below leaves this entry
    // out.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream errors;
    const int status = main(static_cast<int>(args.size()), argv.data(), out, errors);
    // Standard output comes first and the errors after it, so a caller finds a message on
    // whichever stream the tool wrote it.
    err = out.str() + errors.str();
    return status;
}

// Declared ahead because the two types need each other: the function in LinkCase takes an
// EveryOutput, and EveryOutput has LinkCase as its parameter type.
class EveryOutput;

struct LinkCase {
    const char* name;
    // Runs the program with its output through the link; its status, and what it said in `said`.
    std::function<int(const EveryOutput&, std::string& said)> run;
};

// Takes WithParamInterface and not TestWithParam, since CliTest already brings the one Test base
// that is allowed. The public methods exist for the lambdas in the table, which are not members
// and cannot reach the protected parts of CliTest.
class EveryOutput : public CliTest, public testing::WithParamInterface<LinkCase> {
public:
    fs::path link() const { return m_shared / "out"; }
    fs::path root() const { return m_root; }
    CliResult twin(const std::vector<std::string>& args) const { return run(args); }
    fs::path project() const { return m_project; }

protected:
    // The base runs first because the folders made here lie below m_root. After a skip or a failed
    // assertion in this method googletest does not run the test body.
    void SetUp() override {
        CliTest::SetUp();
        // Giving a link to another user with lchown takes root's rights.
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to plant a link as another user";
        }
        m_shared = m_root / "shared";
        m_home = m_root / "home";
        fs::create_directories(m_shared);
        fs::create_directories(m_home);
        // 01777 is the sticky bit plus read, write and search for everyone. It is set with chmod
        // because the mode of a newly created folder is cut by the umask.
        ASSERT_EQ(chmod(m_shared.c_str(), 01777), 0);
        // The link leads to a folder, so it can serve both as an output folder itself and as a
        // component in the path of an output file.
        fs::create_symlink(m_home, link());
        // lchown changes the owner of the link; chown would follow it and give away m_home
        // instead. The new owner only has to differ from root, who runs the test.
        ASSERT_EQ(lchown(link().c_str(), 65534, 65534), 0);
    }

    fs::path m_shared;
    fs::path m_home;
};

TEST_P(EveryOutput, RefusesALinkAnotherUserPlantedInASharedFolder) {
    std::string said;
    const int status = GetParam().run(*this, said);
    EXPECT_NE(status, 0) << said;
    // The message must name both the link and the folder it stands in, so that a user can find
    // what was refused.
    EXPECT_NE(said.find(link().string() + " is a link that another user made in " +
                        m_shared.string() + ", a folder every user may write: not followed"),
              std::string::npos)
        << said;
    // A failing status alone would not show that nothing was written before the refusal, so the
    // link's target must still be empty.
    EXPECT_TRUE(fs::is_empty(m_home)) << "written through the link";
}

// Puts the program name in front, as argv[0], so that the rows give only the script and the
// package.
int makesis(const fs::path& pkg, const fs::path& sis, std::string& said) {
    return runTool(sis::makesisMain, {"makesis", pkg.string(), sis.string()}, said);
}

// Takes a list because the rows call signsis in two forms, signing a package and making a
// certificate.
int signsis(const std::vector<std::string>& args, std::string& said) {
    std::vector<std::string> command{"signsis"};
    command.insert(command.end(), args.begin(), args.end());
    return runTool(sis::signsisMain, command, said);
}

// The rows reach the link in two ways: as the output folder itself (--dest and -x), or as a
// component of an output file's path, such as out/r6.sis.
INSTANTIATE_TEST_SUITE_P(
    Programs, EveryOutput,
    testing::Values(
        LinkCase{"TwinsDestination",
                 [](const EveryOutput& test, std::string& said) {
                     const CliResult r = test.twin(
                         {"--project", test.project().string(), "--dest", test.link().string()});
                     said = r.out + r.err;
                     return r.code;
                 }},
        LinkCase{"MakesisRelease6",
                 [](const EveryOutput& test, std::string& said) {
                     // The script and the file it names are put into the root folder, outside the
                     // shared one, so that only the package goes through the link.
                     writeFile(test.root() / "a.txt", "a");
                     writeFile(test.root() / "r6.pkg",
                               "&EN\n#{\"Hi\"},(0x10203040),1,0,0\n\"a.txt\"-\"!:\\a.txt\"\n");
                     return makesis(test.root() / "r6.pkg", test.link() / "r6.sis", said);
                 }},
        LinkCase{"MakesisSymbian9",
                 [](const EveryOutput& test, std::string& said) {
                     return makesis(kData + "test1.pkg", test.link() / "test1.sis", said);
                 }},
        LinkCase{"SignsisSignedPackage",
                 [](const EveryOutput& test, std::string& said) {
                     return signsis({kData + "test1.sis", (test.link() / "x.sisx").string(),
                                     kData + "selfsigned.cer", kData + "selfsigned.key"},
                                    said);
                 }},
        LinkCase{"SignsisNewCertificate",
                 [](const EveryOutput& test, std::string& said) {
                     // Both outputs, the certificate and the key, lie behind the link.
                     return signsis({"--make-cert", (test.link() / "me.cer").string(),
                                     (test.link() / "me.key").string(), "--cn", "Jane"},
                                    said);
                 }},
        LinkCase{"SisinfoExtractionFolder",
                 [](const EveryOutput& test, std::string& said) {
                     return runTool(sis::sisinfoMain,
                                    {"sisinfo", "-x", test.link().string(), kData + "test1.sis"},
                                    said);
                 }}),
    CaseName());

// The file an output replaces keeps its mode, whatever the umask: a package kept from other
// users stays so. A new one gets what the umask leaves.
struct ModeCase {
    // Becomes the second half of the test name in caseNames, so it may hold only letters and
    // digits.
    const char* name;
    // The value 0 serves as the marker for no earlier file, so a row cannot ask for an earlier
    // file of mode 0.
    mode_t before; // 0: nothing stands there
    mode_t umask;
    // A replaced file keeps its earlier permission bits: 0664 stays 0664 under umask 022. A new
    // one starts from 0666 less the umask: 0666 without 027 is 0640.
    mode_t after;
};

// Declared ahead for the same reason as EveryOutput: ProgramCase names it before it can be
// defined.
class ReplacedFile;

struct ProgramCase {
    const char* name;
    // Writes `target` (over what stands there); its status, and what it said in `said`.
    std::function<int(const ReplacedFile& t, const fs::path& target, std::string& said)> run;
};

// The parameter is a pair of program and mode, so each program is tried with each mode.
class ReplacedFile : public CliTest,
                     public testing::WithParamInterface<std::tuple<ProgramCase, ModeCase>> {
public:
    CliResult twin(const std::vector<std::string>& args) const { return run(args); }
    fs::path project() const { return m_project; }
    fs::path dest() const { return m_dest; }
};

TEST_P(ReplacedFile, KeepsItsModeAndANewOneTakesTheUmask) {
    const auto& [program, mode] = GetParam();
    // The Twin row passes --name Hello with this folder as its destination, so its package lands
    // on the same path that the other programs are given.
    const fs::path target = m_dest / "Hello.sis";
    if (mode.before != 0) {
        ASSERT_TRUE(writeFile(target, "an earlier package"));
        // Set after the file is written, because the mode of a newly created file would depend on
        // the umask of the test process.
        ASSERT_EQ(chmod(target.c_str(), mode.before), 0);
    }
    // The umask belongs to the whole process, and the programs run inside it. It is put back right
    // after the run and before the next assertion, which could leave the test early and pass the
    // row's umask on to later tests.
    const mode_t umaskBefore = umask(mode.umask);
    std::string said;
    const int status = program.run(*this, target, said);
    umask(umaskBefore);
    ASSERT_EQ(status, 0) << said;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // A program that left the earlier file alone would pass the mode check, so the content must
    // have changed too.
    EXPECT_NE(readFile(target), "an earlier package");
    // 07777 removes the file type and keeps the permission, set-id and sticky bits. The set-id
    // bits must stay in the comparison for the row where 04755 has to become 0755.
    EXPECT_EQ(info.st_mode & 07777, mode.after) << std::oct << (info.st_mode & 07777);
}

// Joins both names, as in "Twin_OwnerOnly"; each pair occurs once, so the names are unique, as
// googletest requires.
std::string caseNames(const testing::TestParamInfo<std::tuple<ProgramCase, ModeCase>>& row) {
    return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
}

// Combine crosses four programs with six modes, which makes 24 tests.
INSTANTIATE_TEST_SUITE_P(
    Programs, ReplacedFile,
    testing::Combine(
        testing::Values(
            ProgramCase{"Twin",
                        [](const ReplacedFile& test, const fs::path& target, std::string& said) {
                            const CliResult r =
                                test.twin({"--project", test.project().string(), "--dest",
                                           test.dest().string(), "--name", "Hello"});
                            said = r.out + r.err;
                            // 99 stands for a missing package, so that the status check fails and
                            // prints what the twin said, before stat is tried on a file that is
                            // not there.
                            return fs::exists(target) ? r.code : 99;
                        }},
            ProgramCase{"MakesisRelease6",
                        [](const ReplacedFile&, const fs::path& target, std::string& said) {
                            // Script and source file are placed beside the target, in the
                            // destination folder that the test already has.
                            const fs::path pkg = target.parent_path() / "r6.pkg";
                            writeFile(target.parent_path() / "a.txt", "a");
                            writeFile(pkg, "&EN\n#{\"Hi\"},(0x10203040),1,0,0\n"
                                           "\"a.txt\"-\"!:\\a.txt\"\n");
                            return makesis(pkg, target, said);
                        }},
            ProgramCase{"MakesisSymbian9",
                        [](const ReplacedFile&, const fs::path& target, std::string& said) {
                            return makesis(kData + "test1.pkg", target, said);
                        }},
            ProgramCase{"SignsisInPlace",
                        [](const ReplacedFile&, const fs::path& target, std::string& said) {
                            // With no earlier file at the target, the package to sign is a
                            // separate copy and signsis creates its output anew.
                            fs::path unsignedCopy = target.parent_path() / "unsigned.sis";
                            fs::copy_file(kData + "test1.sis", unsignedCopy);
                            if (fs::exists(target)) {
                                // Signing in place: the package itself, earlier mode and all.
                                writeFile(target, readFile(kData + "test1.sis"));
                                // Input and output are now the same path, so signsis replaces the
                                // very file it reads.
                                unsignedCopy = target;
                            }
                            return signsis({unsignedCopy.string(), target.string(),
                                            kData + "selfsigned.cer", kData + "selfsigned.key"},
                                           said);
                        }}),
        testing::Values(ModeCase{"OwnerOnly", 0600, 022, 0600},
                        ModeCase{"GroupMayWriteUnderANarrowerUmask", 0664, 022, 0664},
                        ModeCase{"ExecutableBitsKept", 0750, 077, 0750},
                        ModeCase{"SetUserIdBitDropped", 04755, 022, 0755},
                        ModeCase{"NewUnderUmask022", 0, 022, 0644},
                        ModeCase{"NewUnderUmask027", 0, 027, 0640})),
    caseNames);

} // namespace
} // namespace bw::clitest

#endif
