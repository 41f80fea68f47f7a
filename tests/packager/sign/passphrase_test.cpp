// SPDX-License-Identifier: GPL-3.0-or-later
// The passphrase of a key from a descriptor, a file, the command line (with its warning) or the
// terminal (unseen, and the terminal as it was after a Ctrl-C), for signing and for make-cert.
#include "packager/sign/keys.h"
#include "tests/packager/sign/signsis_run.h"
#include "tests/support/casename.h"
#include "tests/support/files.h"
#include "tests/support/pipes.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#endif

namespace bw {
namespace {

using signsistest::contains;
using signsistest::Outcome;
using signsistest::signsis;
using testsupport::closeDescriptor;
using testsupport::pipeHolding;
using testsupport::readBytes;
using testsupport::restOf;
using testsupport::TempFolder;
using testsupport::writeFile;
namespace fs = std::filesystem;

// Runs signsis against an encrypted key and judges it by its exit status, its messages and the
// files it leaves. Two table-driven suites share PassphraseRun: it puts a row's content into both
// a pipe and a file, turns the row's markers into real arguments, and after the run compares what
// is still in the pipe. Signing rows are confirmed by listing the package with -o, make-cert rows
// by opening the written key. Two further tests start the program as a process of its own, one to
// hand it a descriptor, the other to give it a pseudo-terminal on which it can prompt.
const std::string kData = std::string(BW_TEST_DATA) + "/sis9/";
// Opens rsa-trad-des3.pem in the signing rows, and is what a new key is protected with in the
// make-cert rows. The space inside it shows that a passphrase is not cut at the first word.
const std::string kPassphrase = "secret words";
// Part of the warning on stderr. expectOutcome looks for it in every row, so a row with `exposed`
// false also proves that the warning stays away.
const char* const kExposed = "can be read by every user of this machine";

// A row's options, with "@FD" and "@FILE" standing for the pipe and the file that hold
// `content`.
struct PassphraseCase {
    // Doubles as the test's name through CaseName.
    const char* name;
    std::vector<std::string> options;
    std::string content;
    int status;
    const char* message; // part of stderr; "" for none
    bool exposed;        // warned that other users can read it
    // Rows that read the file, or fail before reading, expect the whole of `content` here, because
    // the pipe is filled in either case.
    std::string rest;    // what the run left in the pipe
};
using testsupport::PrintTo;

// Holds the row's content in two places at once, so that the pipe also shows whether a run touched
// a source it was not told to use.
class PassphraseRun : public testing::TestWithParam<PassphraseCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.made());
        m_file = (m_dir.path() / "passphrase.txt").string();
        ASSERT_TRUE(writeFile(m_file, GetParam().content));
        ASSERT_TRUE(pipeHolding(GetParam().content, m_pipe));
    }
    // m_pipe is still -1 when SetUp stopped at an earlier assertion, and then there is nothing to
    // close.
    void TearDown() override {
        if (m_pipe >= 0) {
            closeDescriptor(m_pipe);
        }
    }
    // Replaces a marker only when it is the whole argument: {"--passphrase-fd", "@FD"} with the
    // pipe at descriptor 5 becomes {"--passphrase-fd", "5"}. "@LAST" passes through unchanged, for
    // the signing test to resolve.
    std::vector<std::string> options() const {
        std::vector<std::string> args;
        for (const std::string& option : GetParam().options) {
            args.push_back(option == "@FD"     ? std::to_string(m_pipe)
                           : option == "@FILE" ? m_file
                                               : option);
        }
        return args;
    }
    // Call it after the run has ended: it reads the pipe to see what the run left there, which
    // would take the passphrase away from a run still to come.
    void expectOutcome(const Outcome& run) {
        const PassphraseCase& c = GetParam();
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty message means that the row makes no claim about stderr beyond the warning
        // checked below.
        if (*c.message != '\0') {
            EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        }
        EXPECT_EQ(contains(run.err, kExposed), c.exposed) << run.err;
        EXPECT_EQ(restOf(m_pipe), c.rest);
    }
    std::string path(const std::string& name) const { return (m_dir.path() / name).string(); }

    TempFolder m_dir;
    std::string m_file;
    int m_pipe = -1;
};

class SigningPassphrase : public PassphraseRun {};

TEST_P(SigningPassphrase, OpensTheKeyOrSaysWhy) {
    const std::string out = path("out.sisx");
    std::vector<std::string> args = options();
    // The empty name marks the place of the output, which lies in the temporary folder and not
    // below kData. The order is the one signsis expects: package, output, certificate, key.
    for (const char* file : {"test1.sis", "", "rsa.cer", "rsa-trad-des3.pem"}) {
        args.push_back(*file == '\0' ? out : kData + file);
    }
    // The positional passphrase goes last.
    const auto positional = std::find(args.begin(), args.end(), "@LAST");
    if (positional != args.end()) {
        // Erased before the append, since push_back may move the vector's storage and leave the
        // iterator dangling. {"@LAST", sis, out, cer, key} ends as {sis, out, cer, key, "secret
        // words"}.
        args.erase(positional);
        args.push_back(kPassphrase);
    }
    const Outcome run = signsis(args);
    expectOutcome(run);
    // Exit status 0 alone does not show that the right key was used, so the signature is checked
    // too; 128 bytes is the length of a signature by a 1024-bit RSA key.
    if (GetParam().status == 0) {
        const Outcome listed = signsis({"-o", out});
        EXPECT_TRUE(contains(listed.out, "SHA-1 with RSA, 128 bytes: verifies")) << listed.out;
    } else {
        EXPECT_FALSE(fs::exists(out));
    }
}

// A descriptor must give up one line and no more: from "secret words\nnext\n" the run takes 13
// bytes and leaves "next\n", so reading ahead into a buffer would fail the row. The line end, "\n"
// or "\r\n", is not part of the passphrase, and a file may lack it. An empty line is an empty
// passphrase, while an empty file or pipe holds none, hence the different messages. The 1025
// letters are one more than the limit of 1024. Two sources are refused before either is read, so
// "x\n" stays in the pipe.
INSTANTIATE_TEST_SUITE_P(
    Cases, SigningPassphrase,
    testing::Values(
        PassphraseCase{"Descriptor",
                       {"--passphrase-fd", "@FD"},
                       kPassphrase + "\nnext\n",
                       0,
                       "",
                       false,
                       "next\n"},
        PassphraseCase{"DescriptorCarriageReturn",
                       {"--passphrase-fd", "@FD"},
                       kPassphrase + "\r\n",
                       0,
                       "",
                       false,
                       ""},
        PassphraseCase{"File",
                       {"--passphrase-file", "@FILE"},
                       kPassphrase + "\nnext\n",
                       0,
                       "",
                       false,
                       kPassphrase + "\nnext\n"},
        PassphraseCase{"FileWithoutLineEnd",
                       {"--passphrase-file", "@FILE"},
                       kPassphrase,
                       0,
                       "",
                       false,
                       kPassphrase},
        PassphraseCase{"PositionalWarns", {"@LAST"}, "", 0, kExposed, true, ""},
        PassphraseCase{"OptionWarns", {"--passphrase", kPassphrase}, "", 0, kExposed, true, ""},
        PassphraseCase{"WrongInFile",
                       {"--passphrase-file", "@FILE"},
                       "nope\n",
                       1,
                       "the passphrase does not open the key",
                       false,
                       "nope\n"},
        PassphraseCase{"EmptyLine",
                       {"--passphrase-fd", "@FD"},
                       "\n",
                       1,
                       "the key is encrypted; the passphrase given is empty",
                       false,
                       ""},
        PassphraseCase{"EmptyFile",
                       {"--passphrase-file", "@FILE"},
                       "",
                       1,
                       "passphrase.txt: is empty: it holds no passphrase",
                       false,
                       ""},
        PassphraseCase{"EmptyPipe",
                       {"--passphrase-fd", "@FD"},
                       "",
                       1,
                       "the passphrase: descriptor",
                       false,
                       ""},
        PassphraseCase{"LongerThanAnyPassphrase",
                       {"--passphrase-file", "@FILE"},
                       std::string(1025, 'x') + "\n",
                       1,
                       "longer than 1024 bytes",
                       false,
                       std::string(1025, 'x') + "\n"},
        PassphraseCase{"NoSuchFile",
                       {"--passphrase-file", "/no/such/passphrase.txt"},
                       "",
                       1,
                       "the passphrase: /no/such/passphrase.txt: ",
                       false,
                       ""},
        PassphraseCase{"NotADescriptor",
                       {"--passphrase-fd", "98765"},
                       "x\n",
                       1,
                       "the passphrase: descriptor 98765: ",
                       false,
                       "x\n"},
        PassphraseCase{"DescriptorNotANumber",
                       {"--passphrase-fd", "three"},
                       "x\n",
                       1,
                       "--passphrase-fd needs the number of an open descriptor",
                       false,
                       "x\n"},
        PassphraseCase{"TwoSources",
                       {"--passphrase-fd", "@FD", "--passphrase-file", "@FILE"},
                       "x\n",
                       1,
                       "give the passphrase once",
                       false,
                       "x\n"},
        PassphraseCase{"OptionAndPositional",
                       {"--passphrase-fd", "@FD", "@LAST"},
                       "x\n",
                       1,
                       "give the passphrase once",
                       false,
                       "x\n"},
        PassphraseCase{
            "NoValue", {"--passphrase-file"}, "", 1, "wrong number of arguments", false, ""}),
    testsupport::CaseName());

TEST(SigningPassphrase, IsNotTakenWhereNothingIsSigned) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string copy = (dir.path() / "copy.sisx").string();
    fs::copy_file(kData + "test1.sisx", copy);
    for (const char* mode : {"-u", "-o"}) {
        // The package itself is named as the passphrase file: it exists and can be read, so the
        // refusal has to come from the mode and not from a missing file.
        const Outcome run = signsis({"--passphrase-file", copy, mode, copy});
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_TRUE(contains(run.err, "a passphrase is for signing, not with -u or -o")) << run.err;
    }
    // With one file name -u works in place, so a run that went ahead despite the option would have
    // changed the copy.
    EXPECT_EQ(readBytes(copy), readBytes(kData + "test1.sisx"));
    // Here the output names are the copy and a new file beside it; the run has to stop at the
    // order of its arguments.
    const Outcome first =
        signsis({"--passphrase", "x", "--make-cert", copy, copy + ".key", "--cn", "A"});
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(contains(first.err, "--make-cert comes first and alone")) << first.err;
}

class MakeCertPassphrase : public PassphraseRun {};

// The options follow the fixed arguments, since --make-cert has to come first.
TEST_P(MakeCertPassphrase, ProtectsTheKeyOrRefusesBeforeWriting) {
    const std::string cert = path("me.cer");
    const std::string key = path("me.key");
    std::vector<std::string> args{"--make-cert", cert, key, "--cn", "Jane", "--bits", "1024"};
    for (const std::string& option : options()) {
        args.push_back(option);
    }
    expectOutcome(signsis(args));
    if (GetParam().status == 0) {
        const sis::Bytes bytes = readBytes(key);
        // Both reads are needed: the first, without a passphrase, shows that the key is really
        // encrypted, the second that the passphrase given is the one that opens it.
        EXPECT_EQ(sis::readPrivateKey(bytes, "").fault, sis::KeyFault::NeedsPassphrase);
        const sis::KeyResult opened = sis::readPrivateKey(bytes, kPassphrase);
        EXPECT_EQ(opened.fault, sis::KeyFault::None) << opened.error;
        EXPECT_TRUE(fs::exists(cert));
    } else {
        // Fails if either file exists, so a refused passphrase may not leave a certificate without
        // its key or the reverse.
        EXPECT_FALSE(fs::exists(cert) || fs::exists(key));
    }
}

// Unlike signing, where an empty passphrase just fails to open the key, here it would produce an
// unprotected one, so it is refused from the command line and from a descriptor alike. The refused
// empty line is still consumed: of "\nnext" the pipe keeps "next".
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeCertPassphrase,
    testing::Values(
        PassphraseCase{
            "Descriptor", {"--passphrase-fd", "@FD"}, kPassphrase + "\nnext", 0, "", false, "next"},
        PassphraseCase{"File",
                       {"--passphrase-file", "@FILE"},
                       kPassphrase + "\r\n",
                       0,
                       "",
                       false,
                       kPassphrase + "\r\n"},
        PassphraseCase{"OptionWarns", {"--passphrase", kPassphrase}, "", 0, kExposed, true, ""},
        PassphraseCase{"EmptyOptionIsRefused",
                       {"--passphrase", ""},
                       "",
                       1,
                       "the passphrase is empty, which would leave the key unprotected",
                       false,
                       ""},
        PassphraseCase{"EmptyLineIsRefused",
                       {"--passphrase-fd", "@FD"},
                       "\nnext",
                       1,
                       "the passphrase is empty, which would leave the key unprotected",
                       false,
                       "next"},
        PassphraseCase{"UnreadableFile",
                       {"--passphrase-file", "/no/such/passphrase.txt"},
                       "",
                       1,
                       "the passphrase: /no/such/passphrase.txt: ",
                       false,
                       ""},
        PassphraseCase{"TwoSources",
                       {"--passphrase", "a", "--passphrase-fd", "@FD"},
                       "x\n",
                       1,
                       "give the passphrase once",
                       false,
                       "x\n"}),
    testsupport::CaseName());

// For the tests that need a separate process, with descriptors or a terminal of its own.
std::string signsisProgram() {
#ifdef _WIN32
    return std::string(BW_BIN_DIR) + "\\signsis.exe";
#else
    return std::string(BW_BIN_DIR) + "/signsis";
#endif
}

// The descriptor as a started program inherits it: on Windows through the C runtime, which
// hands its open descriptors to a program it starts.
TEST(PassphraseDescriptor, IsReadAsTheStartedProgramInheritsIt) {
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    int fd = -1;
    ASSERT_TRUE(pipeHolding(kPassphrase + "\n", fd));
    const std::string out = (dir.path() / "out.sisx").string();
    // The descriptor travels as its decimal number, which means the same in the started program
    // because inherited descriptors keep their numbers.
    std::vector<std::string> args{
        signsisProgram(),  "--passphrase-fd",          std::to_string(fd), kData + "test1.sis", out,
        kData + "rsa.cer", kData + "rsa-trad-des3.pem"};
    // Points into the strings of `args`, which must therefore stay alive and unchanged until the
    // program has started.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
#ifdef _WIN32
    // With _P_WAIT the call returns the program's exit status, or -1 when it could not be started.
    const intptr_t status = _spawnv(_P_WAIT, args[0].c_str(), argv.data());
#else
    int status = -1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execv(args[0].c_str(), argv.data());
        ::_exit(127);
    }
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Folds both endings into one number, as shells do: an exit gives its own status, 127 if execv
    // failed, and death by signal 11 gives 139. Any of these but 0 fails the check below.
    status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    closeDescriptor(fd);
    EXPECT_EQ(status, 0);
    const Outcome listed = signsis({"-o", out});
    EXPECT_TRUE(contains(listed.out, "SHA-1 with RSA, 128 bytes: verifies")) << listed.out;
}

#ifndef _WIN32

// signsis on a terminal of its own: the screen it showed, how it ended, and whether the
// terminal showed typing (echo) while it asked and after it ended.
struct TerminalRun {
    std::string screen;
    // Stays -1 when a signal ended the run, so it cannot be mistaken for a real exit status.
    int exitStatus = -1; // when it exited
    int signal = 0;      // when a signal ended it
    // The two echo defaults are the failing values: a run that never asks, or never ends, cannot
    // pass the checks of the prompt test by accident.
    bool echoWhileAsking = true;
    bool echoAfter = false;
};

// Types `typed` once the prompt shows. A run that shows nothing for a minute is ended, so that
// a fault fails the test instead of hanging it.
TerminalRun onTerminal(const std::vector<std::string>& arguments, const std::string& typed) {
    TerminalRun run;
    // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The other side can be opened only after grantpt and unlockpt, so both come before the open
    // below.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    // Copied at once, since ptsname returns a buffer that a later call may overwrite.
    const std::string terminal = ::ptsname(master);
    // Held open here too, so that its settings can be read after signsis has ended.
    const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    std::vector<std::string> args{signsisProgram()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // setsid gives the child a session without a controlling terminal, so its open without
    // O_NOCTTY can take this one. Without that, a typed Ctrl-C would not reach signsis as SIGINT.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int own = ::open(terminal.c_str(), O_RDWR); // its controlling terminal
        ::dup2(own, 0);
        ::dup2(own, 1);
        ::dup2(own, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    bool typedYet = false;
    int status = 0;
    // Counts polls of 100 ms without output: 600 of them make the minute. Any output starts the
    // count again, so a slow run that still talks is not ended.
    for (int idle = 0; idle < 600;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1) {
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                run.screen.append(buffer, static_cast<std::size_t>(got));
                idle = 0;
            }
        } else {
            ++idle;
        }
        // Searches all the output so far, as the prompt may arrive in pieces over several reads.
        // The echo setting is read before anything is typed, because signsis may restore it as
        // soon as it has its line.
        if (!typedYet && contains(run.screen, "Passphrase of ")) {
            termios now{};
            ::tcgetattr(held, &now);
            run.echoWhileAsking = (now.c_lflag & ECHO) != 0;
            (void)!::write(master, typed.data(), typed.size());
            typedYet = true;
        }
        // WNOHANG returns 0 while signsis still runs, and the loop goes on. Once it has ended,
        // output may still wait in the terminal, so that is drained first without waiting; the
        // last message would otherwise be missing from the screen.
        if (::waitpid(child, &status, WNOHANG) == child) {
            pollfd rest{master, POLLIN, 0};
            char buffer[512];
            ssize_t got = 0;
            while (::poll(&rest, 1, 0) == 1 && (got = ::read(master, buffer, sizeof buffer)) > 0) {
                run.screen.append(buffer, static_cast<std::size_t>(got));
            }
            // Read after the end of the process, so it shows what a user's shell would get back,
            // also when a signal ended signsis.
            termios after{};
            ::tcgetattr(held, &after);
            run.echoAfter = (after.c_lflag & ECHO) != 0;
            // Just one of the two fields is set from the status: a normal exit with 1 gives 1 and
            // 0, an end by Ctrl-C gives -1 and SIGINT.
            run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            ::close(held);
            ::close(master);
            return run;
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // The fields keep their defaults here, so the caller's checks fail as well, and the screen
    // shows how far the run came.
    ADD_FAILURE() << "signsis showed nothing for a minute:\n" << run.screen;
    ::close(held);
    ::close(master);
    return run;
}

struct PromptCase {
    const char* name;
    std::string typed; // as a keyboard sends it: Enter is a carriage return
    // -1 when the row expects a signal, matching what onTerminal reports.
    int exitStatus;
    int signal;
    const char* message;
};

class PassphrasePrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(PassphrasePrompt, AsksUnseenAndLeavesTheTerminalAsItWas) {
    const PromptCase& c = GetParam();
    TempFolder dir;
    ASSERT_TRUE(dir.made());
    const std::string out = (dir.path() / "out.sisx").string();
    const TerminalRun run = onTerminal(
        {kData + "test1.sis", out, kData + "rsa.cer", kData + "rsa-trad-des3.pem"}, c.typed);
    EXPECT_TRUE(contains(run.screen, "Passphrase of " + kData + "rsa-trad-des3.pem: "))
        << run.screen;
    EXPECT_FALSE(run.echoWhileAsking);
    // Looks for the first four characters alone, such as "secr", so that a passphrase shown in
    // part is caught too, and the line end or control character that follows does not matter.
    EXPECT_FALSE(contains(run.screen, c.typed.substr(0, 4))) << "shown: " << run.screen;
    EXPECT_TRUE(run.echoAfter) << "the terminal no longer shows typing";
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.screen;
    EXPECT_EQ(run.signal, c.signal) << run.screen;
    EXPECT_TRUE(contains(run.screen, c.message)) << run.screen;
    if (c.exitStatus == 0) {
        const Outcome listed = signsis({"-o", out});
        EXPECT_TRUE(contains(listed.out, "SHA-1 with RSA, 128 bytes: verifies")) << listed.out;
    } else {
        // Neither a wrong passphrase nor an interrupted prompt may leave an output package.
        EXPECT_FALSE(fs::exists(out));
    }
}

// The terminal turns the typed "\r" into the line end that signsis reads. In the last row "\x03"
// is the character a keyboard sends for Ctrl-C; it arrives in the middle of a line, while echo is
// off, and signsis has to end by SIGINT itself, not with an exit status, and still bring the echo
// back.
INSTANTIATE_TEST_SUITE_P(Cases, PassphrasePrompt,
                         testing::Values(PromptCase{"Typed", kPassphrase + "\r", 0, 0,
                                                    "self-signed"},
                                         PromptCase{"TypedWrong", "wrong words\r", 1, 0,
                                                    "the passphrase does not open the key"},
                                         PromptCase{"CtrlC", "ctrl\x03", -1, SIGINT, ""}),
                         testsupport::CaseName());

#endif

} // namespace
} // namespace bw
