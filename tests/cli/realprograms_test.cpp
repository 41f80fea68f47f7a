// SPDX-License-Identifier: GPL-3.0-or-later
// The built boxwright-cli with the real package builder, run as a user would run it: on the
// example project, on a project with folders and options, killed in the middle of a build,
// several at once from one program folder, and installed for a user who cannot write it.
#ifndef _WIN32

#include "packager/sis6/reader.h"
#include "platform/lock.h"
#include "tests/cli/fixture.h"
#include "tests/support/e32.h"
#include "tests/support/opensslverify.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bw::clitest {
namespace {

// A program started in the background, its output in files.
class Child {
public:
    // Starts the program at once and returns without waiting. Its output goes to files and not to
    // pipes, so it can be read while the program runs and no full pipe can stall it. Children that
    // share an outputs folder need different tags, because the files are truncated on opening.
    Child(const std::vector<std::string>& command, const fs::path& outputs, const std::string& tag)
        : m_out(outputs / (tag + ".out")), m_err(outputs / (tag + ".err")) {
        // execv wants writable char pointers, hence the copy. The list is built before the fork,
        // so that the child only has to make a few system calls.
        std::vector<std::string> texts = command;
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        // When fork fails, m_pid stays -1 and finish() answers -1, a status that no test expects.
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // 126 marks a failed redirection and 127 below a program that could not be started,
            // the numbers a shell uses for a command it cannot run.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                _exit(126);
            }
            // Does not search PATH, so the first entry of a command must be a full path. It
            // returns only on failure; _exit then ends the child without running the exit handlers
            // and flushing the buffers it inherited from the test process.
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // Waits for the program even when an assertion leaves the test early, so no process is left
    // unreaped. It sends no signal, so the wait lasts as long as the program runs.
    ~Child() { finish(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status (128 + signal when a signal ended it), once it has ended.
    int finish() {
        // The status can be collected from the system only once; later calls, the destructor's
        // included, answer with the stored one.
        if (m_pid > 0 && !m_status) {
            int status = 0;
            // A signal that arrives in the test process can interrupt the wait, which is then
            // taken up again.
            while (waitpid(m_pid, &status, 0) == -1 && errno == EINTR) {
            }
            // An exit status is passed on as it is; a death by SIGKILL, signal 9, becomes 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_status.value_or(-1);
    }
    // Reads the file anew at each call, so a test can poll it for a line that is still to come.
    std::string out() const { return readFile(m_out); }
    std::string err() const { return readFile(m_err); }

private:
    fs::path m_out;
    fs::path m_err;
    pid_t m_pid = -1;
    // Empty until the program has been waited for.
    std::optional<int> m_status;
};

// Whether process `pid` still runs (a zombie does not: nothing may reap it here).
bool runs(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // Nothing to read means that the process is gone or that the system has no such /proc. Signal
    // 0 settles it: nothing is sent, kill only reports whether the process exists.
    if (stat.empty()) {
        return kill(pid, 0) == 0;
    }
    // The program name stands in parentheses and may itself hold spaces and parentheses, so the
    // last one counts. In "12 (a) b) S 1" the state letter S stands two characters after it.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Polls `done` for at most 20 seconds, so that a fault fails the test instead of hanging it.
template <class Done>
bool eventually(Done done) {
    // 2000 rounds of 10 milliseconds make the 20 seconds; the time that the condition itself takes
    // comes on top.
    for (int i = 0; i < 2000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Gives each test a program folder of its own with copies of the built programs. The tests may
// therefore swap the builder, hold the lock and read the log without touching the build tree or
// each other.
class RealPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_temp.made());
        // Links in the path are resolved first, because tests compare paths below this folder with
        // what the programs print and log.
        m_root = fs::canonical(m_temp.path());
        // Other users must reach what lies below.
        fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        m_program = m_root / "program";
        fs::create_directories(m_program / "bin");
        testsupport::keepToOwner(m_program);
        testsupport::keepToOwner(m_program / "bin");
        const fs::path built(BW_PROGRAM_DIR);
        // The signer is not among these; the tests that sign copy it themselves.
        for (const char* file : {"boxwright-cli", "bin/makesis", "bin/languages.bwl"}) {
            // A fatal failure here keeps the test body from running and names the file that has
            // not been built.
            ASSERT_TRUE(fs::is_regular_file(built / file)) << built / file;
            fs::copy_file(built / file, m_program / file);
        }
    }

    // Gives the full path of the copied program, which execv needs.
    std::vector<std::string> cli(const std::vector<std::string>& args) const {
        std::vector<std::string> command{(m_program / "boxwright-cli").string()};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; on a failed
    // read the caller still gets the result and goes on.
    static sis::ReadResult package(const fs::path& path) {
        sis::ReadResult read = sis::readPackageFile(path);
        EXPECT_TRUE(read.ok) << path << ": " << read.error;
        return read;
    }

    static std::vector<std::string> destinations(const sis::ReadResult& read) {
        std::vector<std::string> out;
        for (const auto& record : read.package.records) {
            // Text records carry a message to show and are left out, so the list holds the files
            // to be installed.
            if (record.type == sis::RecordType::File && record.fileType != sis::FileType::Text) {
                out.push_back(record.destination.utf8);
            }
        }
        // Sorted by bytes, so tests can compare with a fixed list whatever the order inside the
        // package.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A child declared in a test body is destroyed, and so waited for, before this member removes
    // the folder.
    testsupport::TempFolder m_temp{"bw-real"};
    fs::path m_root;
    fs::path m_program;
};

TEST_F(RealPrograms, BuildsTheHelloExample) {
    const fs::path example = fs::path(BW_SOURCE_DIR) / "examples" / "hello";
    fs::create_directories(m_root / "out");
    // The number after --uid is hexadecimal without a prefix: "10205B5A" must come back from the
    // package header as 0x10205B5A.
    Child run(cli({"--project", example.string(), "--dest", (m_root / "out").string(), "--name",
                   "Hello", "--uid", "10205B5A"}),
              m_root, "hello");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    const sis::ReadResult read = package(m_root / "out" / "Hello.sis");
    EXPECT_EQ(read.package.header.uid1, 0x10205B5AU);
    // No --drive is given, so the destinations begin with "!:", where the next test asks for E and
    // gets "E:". The path below the project follows, with backslashes.
    EXPECT_EQ(destinations(read),
              (std::vector<std::string>{"!:\\system\\apps\\Hello\\Hello.aif",
                                        "!:\\system\\apps\\Hello\\Hello.app",
                                        "!:\\system\\apps\\Hello\\Hello.rsc",
                                        "!:\\system\\apps\\Hello\\Hello_caption.rsc"}));
    // One requisite is expected by default; the next test passes --no-series60 and expects none.
    ASSERT_EQ(read.package.requisites.size(), 1u);
    EXPECT_EQ(read.package.requisites[0].uid, 0x101F6F88U);
    // The version line at the start of the log is 16 characters long.
    EXPECT_EQ(readFile(m_program / "log.txt").substr(0, 16), "Boxwright v0.9fD");
}

TEST_F(RealPrograms, BuildsFoldersOptionsAndAPopup) {
    const fs::path project = m_root / "game";
    writeFile(project / "system" / "apps" / "Game" / "Game.app", std::string(5000, 'a'));
    // The space in the name and the folder below the application must both survive the way through
    // the script into the package.
    writeFile(project / "system" / "apps" / "Game" / "data" / "level 1.dat", "level");
    writeFile(project / "readme.txt", "read me");
    // Without --dest the package is written into the project folder itself.
    Child run(cli({"--project", project.string(), "--name", "Game", "--uid", "10203040",
                   "--version", "2", "--minor", "5", "--language", "fr", "--drive", "E", "--popup",
                   "Read me first", "--popup-mode", "cancel-only", "--no-series60"}),
              m_root, "game");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    const sis::ReadResult read = package(project / "Game.sis");
    EXPECT_EQ(read.package.header.major, 2);
    EXPECT_EQ(read.package.header.minor, 5);
    ASSERT_EQ(read.package.languages.size(), 1u);
    EXPECT_EQ(sis::languageLabel(read.package.languages[0]), "FR");
    EXPECT_TRUE(read.package.requisites.empty());
    // Each file keeps its path below the project: readme.txt at the top lands directly under the
    // drive. The package itself is not in the list.
    EXPECT_EQ(destinations(read),
              (std::vector<std::string>{"E:\\readme.txt", "E:\\system\\apps\\Game\\Game.app",
                                        "E:\\system\\apps\\Game\\data\\level 1.dat"}));
    // The popup is stored as a file record of type Text, which destinations() skips, so it is
    // looked for here. Counting also fails the test when there is none and the check inside the
    // loop never runs.
    std::size_t texts = 0;
    for (const auto& record : read.package.records) {
        if (record.type == sis::RecordType::File && record.fileType == sis::FileType::Text) {
            ++texts;
            EXPECT_EQ(record.details, sis::kTextContinue) << "cancel only";
        }
    }
    EXPECT_EQ(texts, 1u) << "the popup";
}

// A project laid out for an S60 3rd edition phone, as its SDK builds one.
fs::path symbian9Project(const fs::path& root) {
    fs::path project = root / "hello9";
    // The executable is an E32 image from the test support; the other two files hold placeholder
    // text. Together the sys, resource and private folders make up the layout that the twin is to
    // recognise.
    writeFile(project / "sys" / "bin" / "hello.exe", testsupport::e32Image());
    writeFile(project / "resource" / "apps" / "hello.rsc", "resource");
    writeFile(project / "private" / "10003a3f" / "import" / "apps" / "hello_reg.rsc", "reg");
    return project;
}

// The layout decides the generation: a signed NAME.sisx with the certificate made in the
// user's state folder, its signature verified by openssl; --sis6 forces the earlier package.
TEST_F(RealPrograms, BuildsASignedSymbian9PackageFromItsLayout) {
    // SetUp leaves the signer out, and this build needs it.
    fs::copy_file(fs::path(BW_PROGRAM_DIR) / "bin" / "signsis", m_program / "bin" / "signsis");
    const fs::path project = symbian9Project(m_root);
    // Passed as XDG_STATE_HOME, so the certificate is made below the temporary folder and not in
    // the state folder of whoever runs the tests.
    const fs::path state = m_root / "state";
    Child run({"/usr/bin/env", "XDG_STATE_HOME=" + state.string(),
               (m_program / "boxwright-cli").string(), "--project", project.string(), "--name",
               "Hello", "--uid", "E0001234", "--vendor", "Orlo"},
              m_root, "hello9");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    const fs::path cert = state / "boxwright" / "certificate.pem";
    EXPECT_NE(run.out().find("Made a certificate: " + cert.string()), std::string::npos)
        << run.out();
    EXPECT_NE(run.out().find("Signing Sis file..."), std::string::npos) << run.out();
    // Checked before the second run, which makes a Hello.sis in the same folder.
    EXPECT_FALSE(fs::exists(project / "Hello.sis"));
    ASSERT_TRUE(fs::exists(project / "Hello.sisx"));
    // The independent check of the signature needs the openssl program; where it is missing, the
    // checks above still count.
    if (testsupport::haveOpenssl()) {
        testsupport::expectOpensslVerifies(project / "Hello.sisx", m_root);
    }

    // The same project and state folder again with --sis6 and no vendor: the option must outweigh
    // the layout.
    Child earlier({"/usr/bin/env", "XDG_STATE_HOME=" + state.string(),
                   (m_program / "boxwright-cli").string(), "--project", project.string(), "--name",
                   "Hello", "--uid", "E0001234", "--sis6"},
                  m_root, "hello6");
    ASSERT_EQ(earlier.finish(), 0) << earlier.out() << earlier.err();
    // package() reads the earlier format, so a successful read with the right UID shows which
    // generation was built.
    EXPECT_EQ(package(project / "Hello.sis").package.header.uid1, 0xE0001234U);
    EXPECT_EQ(earlier.out().find("Signing"), std::string::npos) << earlier.out();
}

// The passphrase of the user's own key comes from the descriptor that the caller named.
TEST_F(RealPrograms, SignsWithTheOwnKeyAndThePassphraseFromADescriptor) {
    const fs::path signer = m_program / "bin" / "signsis";
    fs::copy_file(fs::path(BW_PROGRAM_DIR) / "bin" / "signsis", signer);
    const fs::path cert = m_root / "mine.pem";
    const fs::path key = m_root / "mine.key";
    // The one file serves twice: signsis reads it to protect the new key, and the twin gets it
    // through a descriptor. The line end is not meant as part of the passphrase.
    writeFile(m_root / "pass.txt", "secret words\n");
    // system() hands the text to a shell, so each path is put in single quotes. The signer's own
    // output is thrown away; only its status counts.
    ASSERT_EQ(std::system(("'" + signer.string() + "' --make-cert '" + cert.string() + "' '" +
                           key.string() + "' --cn Me --passphrase-file '" +
                           (m_root / "pass.txt").string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const fs::path project = symbian9Project(m_root);
    // A shell is used because Child redirects only standard output and errors. "3<" opens the file
    // as descriptor 3, the number that --passphrase-fd names, and exec puts the twin in the
    // shell's place, so the status is the twin's own.
    const std::string twin = "exec '" + (m_program / "boxwright-cli").string() + "' --project '" +
                             project.string() + "' --vendor Me --cert '" + cert.string() +
                             "' --key '" + key.string() + "' --passphrase-fd 3 3< '" +
                             (m_root / "pass.txt").string() + "'";
    Child run({"/bin/sh", "-c", twin}, m_root, "own");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    // With a certificate given, none may be made.
    EXPECT_EQ(run.out().find("Made a certificate"), std::string::npos) << run.out();
    // No --name was given, so the package carries the default name.
    ASSERT_TRUE(fs::exists(project / "Name.sisx"));
    if (testsupport::haveOpenssl()) {
        testsupport::expectOpensslVerifies(project / "Name.sisx", m_root);
    }
    // Without the passphrase the signer cannot use the key: a failed build.
    Child without({(m_program / "boxwright-cli").string(), "--project", project.string(),
                   "--vendor", "Me", "--cert", cert.string(), "--key", key.string()},
                  m_root, "without");
    // Status 1 is a build that failed in an orderly way; a twin ended by a signal would give more
    // than 128.
    EXPECT_EQ(without.finish(), 1) << without.out() << without.err();
    EXPECT_NE(without.err().find("The package could not be built:"), std::string::npos)
        << without.err();
}

// A builder that says who it is and then takes its time, as a big package does.
void holdingBuilder(const fs::path& bin) {
    // The real builder is moved aside first, because the script takes its name. The script writes
    // its process number, sleeps and then becomes the real builder through exec, which keeps that
    // number. The pid file therefore tells a test that the build has reached the builder and which
    // process to watch.
    fs::rename(bin / "makesis", bin / "makesis.real");
    writeFile(bin / "makesis", "#!/bin/sh\necho $$ > '" + (bin / "builder.pid").string() +
                                   "'\nsleep 30\nexec '" + (bin / "makesis.real").string() +
                                   "' \"$@\"\n");
    // A new file is not executable, and the twin has to start this one.
    fs::permissions(bin / "makesis", fs::perms::owner_all);
}

TEST_F(RealPrograms, SigtermEndsTheBuilderAndTheNextBuildStartsAtOnce) {
    const fs::path bin = m_program / "bin";
    holdingBuilder(bin);
    const fs::path project = m_root / "project";
    writeFile(project / "a.txt", "alpha");
    Child twin(cli({"--project", project.string()}), m_root, "killed");
    pid_t builder = 0;
    // Until the script has written its number the file is missing or empty; the read then leaves 0
    // and the poll goes on.
    ASSERT_TRUE(eventually([&] {
        std::ifstream(bin / "builder.pid") >> builder;
        return builder > 0;
    }));
    // Needed for the check after the signal, which would prove nothing if the builder had already
    // ended by itself.
    ASSERT_TRUE(runs(builder));
    kill(twin.pid(), SIGTERM);
    // 143 is 128 + 15, the number of SIGTERM. finish() gives it for an exit status as well as for
    // a death by the signal; the message below shows that the twin dealt with the signal before it
    // ended.
    EXPECT_EQ(twin.finish(), 143) << twin.out() << twin.err();
    EXPECT_NE(twin.err().find("error: ended by SIGTERM"), std::string::npos) << twin.err();
    // Asked once and without polling: by the time the twin has ended, its builder must be gone as
    // well.
    EXPECT_FALSE(runs(builder)) << "the builder runs on";
    // The pid file is the test's own and would otherwise appear among the leftovers below.
    fs::remove(bin / "builder.pid");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(bin)) {
        left.push_back(entry.path().filename().string());
    }
    // A folder is listed in no particular order.
    std::sort(left.begin(), left.end());
    // Nothing but the language list and the two builders: no script and no half-made package of
    // the ended build may remain.
    EXPECT_EQ(left, (std::vector<std::string>{"languages.bwl", "makesis", "makesis.real"}));
    EXPECT_FALSE(fs::exists(project / "Name.sis"));

    // The real builder takes the place of the slow script, so the next build can finish at once.
    fs::rename(bin / "makesis.real", bin / "makesis");
    Child next(cli({"--project", project.string()}), m_root, "next");
    ASSERT_EQ(next.finish(), 0) << next.out() << next.err();
    // A notice about waiting would mean that the ended build still held the work folder.
    EXPECT_EQ(next.out().find("Waiting"), std::string::npos) << next.out();
    package(project / "Name.sis");
}

// A twin killed outright cannot end its builder, which runs on and writes into the work folder:
// the folder stays held until that builder has ended, so that the next build never shares bin
// with it.
TEST_F(RealPrograms, BuilderOfAKilledTwinHoldsTheWorkFolderUntilItEnds) {
    const fs::path bin = m_program / "bin";
    holdingBuilder(bin);
    const fs::path project = m_root / "project";
    writeFile(project / "a.txt", "alpha");
    Child killed(cli({"--project", project.string()}), m_root, "killed");
    pid_t builder = 0;
    ASSERT_TRUE(eventually([&] {
        std::ifstream(bin / "builder.pid") >> builder;
        return builder > 0;
    }));
    // SIGKILL cannot be caught, so the twin gets no chance to end its builder as it does on
    // SIGTERM.
    kill(killed.pid(), SIGKILL);
    EXPECT_EQ(killed.finish(), 128 + SIGKILL);
    ASSERT_TRUE(runs(builder)) << "the builder should run on after its twin";
    // Taken while the builder still runs, for ending the whole group later. The check matters
    // because the number is negated for kill: a failed lookup would give -1 and so address process
    // 1, and 0 would address the test's own group.
    const pid_t group = getpgid(builder);
    ASSERT_GT(group, 0);

    // The orphan's shell already runs the script and is not disturbed by the rename; the next
    // build finds the real builder under the usual name.
    fs::rename(bin / "makesis.real", bin / "makesis");
    Child next(cli({"--project", project.string()}), m_root, "next");
    const std::string waiting =
        "Waiting for another build in " + m_program.string() + " to finish...\n";
    // Only noted here and checked after the orphan has been ended, so that a failure does not
    // leave it running.
    const bool waited = eventually([&] { return next.out().find(waiting) != std::string::npos; });
    kill(-group, SIGKILL); // the orphaned builder, its script and its sleep
    EXPECT_TRUE(waited) << "the next build went on beside the orphaned builder: " << next.out();
    // With the orphan gone the folder is free, and the waiting build must go through without
    // further help.
    ASSERT_EQ(next.finish(), 0) << next.out() << next.err();
    package(project / "Name.sis");
}

// Parallel jobs in CI on one program folder: each waits its turn and gets its own package.
TEST_F(RealPrograms, BuildsStartedAtOnceEachGetTheirOwnPackage) {
    const fs::path project = m_root / "project";
    writeFile(project / "system" / "apps" / "Game" / "Game.app", std::string(200000, 'g'));
    // Stays below ten, because the number of a build is appended to the UID as its last digit.
    constexpr int kBuilds = 4;
    // Child can be neither copied nor moved, so the list holds pointers. The name hides the
    // function runs() within this test.
    std::vector<std::unique_ptr<Child>> runs;
    for (int i = 0; i < kBuilds; ++i) {
        const fs::path dest = m_root / ("out" + std::to_string(i));
        fs::create_directories(dest);
        // Each build gets its own destination, output files and UID: build 2 uses "10203042".
        runs.push_back(
            std::make_unique<Child>(cli({"--project", project.string(), "--dest", dest.string(),
                                         "--uid", "1020304" + std::to_string(i)}),
                                    m_root, "run" + std::to_string(i)));
    }
    // Only reported at the end, because how many builds have to wait depends on timing.
    int waited = 0;
    for (int i = 0; i < kBuilds; ++i) {
        Child& run = *runs[static_cast<std::size_t>(i)];
        // The children are waited for in the order they were started, whatever order they got the
        // work folder in.
        ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
        EXPECT_NE(run.out().find("Sis file created."), std::string::npos) << run.out();
        const std::string waiting =
            "Waiting for another build in " + m_program.string() + " to finish...\n";
        const std::size_t at = run.out().find(waiting);
        if (at != std::string::npos) {
            ++waited;
            // The search starts one character after the first find, so it meets only a second
            // notice.
            EXPECT_EQ(run.out().find(waiting, at + 1), std::string::npos) << "said more than once";
        }
        const sis::ReadResult read = package(m_root / ("out" + std::to_string(i)) / "Name.sis");
        // A build that took up the script or package of another would carry the wrong last digit:
        // build 2 must give 0x10203042.
        EXPECT_EQ(read.package.header.uid1, 0x10203040U + static_cast<unsigned>(i));
    }
    const std::vector<std::string> log = splitLines(readFile(m_program / "log.txt"), "\r\n");
    ASSERT_FALSE(log.empty());
    // One version line and a closing "All OK." show the log of a single, complete run, not of
    // several written into each other.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Boxwright v0.9fD"), 1) << "logs mixed";
    EXPECT_EQ(log.back(), "All OK.");
    std::cout << waited << " of " << kBuilds << " builds waited for the work folder\n";
}

// Another program holds the work folder: the twin says so once, waits, and Ctrl-C still ends
// it at once, with nothing written.
TEST_F(RealPrograms, WaitingTwinSaysSoOnceAndCtrlCEndsIt) {
    // The test process takes the lock itself, so the twin cannot get the folder however long it
    // waits.
    platform::LockAttempt other = platform::tryLockFile((m_program / "build.lock").string());
    ASSERT_EQ(other.outcome, platform::LockOutcome::Held);
    const fs::path project = m_root / "project";
    writeFile(project / "a.txt", "alpha");
    Child twin(cli({"--project", project.string()}), m_root, "waiting");
    const std::string waiting =
        "Waiting for another build in " + m_program.string() + " to finish...\n";
    // The signal may be sent only once the notice is out; earlier it could hit the twin before it
    // waits.
    ASSERT_TRUE(eventually([&] { return twin.out().find(waiting) != std::string::npos; }))
        << twin.out() << twin.err();
    kill(twin.pid(), SIGINT);
    // 130 is 128 + 2, the number of SIGINT.
    EXPECT_EQ(twin.finish(), 130) << twin.err();
    // Compared as a whole, so a second notice or any line of a build fails the test.
    EXPECT_EQ(twin.out(), waiting) << "said more than once, or went on";
    // The twin may write into the program folder only when it holds the lock, so neither the log
    // nor the popup text may exist.
    EXPECT_FALSE(fs::exists(m_program / "log.txt"));
    EXPECT_FALSE(fs::exists(m_program / "bin" / "popup.txt"));
}

// A system-wide install: the prefix belongs to root, the user is nobody. The build must work
// in the user's state folder and name it in the run log.
TEST_F(RealPrograms, InstalledProgramBuildsForAUserWhoCannotWriteIt) {
    // Only root can hand the project to another user and start a program as that user.
    if (geteuid() != 0) {
        GTEST_SKIP() << "not running as root: cannot install for another user and run as them";
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || !fs::exists("/usr/sbin/runuser")) {
        GTEST_SKIP() << "no user nobody or no runuser here";
    }
    const fs::path prefix = m_root / "prefix";
    // Runs the project's own install step into a prefix below the temporary folder, so the system
    // is left as it is.
    Child install({BW_CMAKE_COMMAND, "--install", BW_BINARY_DIR, "--prefix", prefix.string()},
                  m_root, "install");
    ASSERT_EQ(install.finish(), 0) << install.out() << install.err();
    const fs::path home = m_root / "home";
    const fs::path project = home / "hello";
    fs::create_directories(home);
    // Works on a copy, since the files are about to change owner and the package build must not
    // touch the source tree.
    fs::copy(fs::path(BW_SOURCE_DIR) / "examples" / "hello", project, fs::copy_options::recursive);
    fs::create_directories(home / "out");
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        ASSERT_EQ(lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // The iterator gives what lies below home but not home itself, and the user must be able to
    // create the state folder in it.
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    // runuser switches to nobody, and env -i empties the environment, so that an XDG_STATE_HOME
    // from the test's surroundings cannot steer the program. With only HOME and PATH set it must
    // find the state folder from the home folder.
    Child run({"/usr/sbin/runuser", "-u", "nobody", "--", "/usr/bin/env", "-i",
               "HOME=" + home.string(), "PATH=/usr/bin:/bin",
               (prefix / "bin" / "boxwright-cli").string(), "--project", project.string(), "--dest",
               (home / "out").string(), "--name", "Hello"},
              m_root, "nobody");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    package(home / "out" / "Hello.sis");
    // The XDG default for the state folder when XDG_STATE_HOME is not set.
    const fs::path state = home / ".local" / "state" / "boxwright";
    const std::vector<std::string> log = splitLines(readFile(state / "log.txt"), "\r\n");
    // Makes sure that the third line exists before it is read and is not also the last.
    ASSERT_GT(log.size(), 3u);
    // The third line of the log names the folder the build worked in.
    EXPECT_EQ(log[2], state.string());
    EXPECT_EQ(log.back(), "All OK.");
    struct stat info {};
    ASSERT_EQ(stat((state / "log.txt").c_str(), &info), 0);
    // The owner of the log proves that the run really took place as nobody.
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    // The installed program's own folder is lib/boxwright below the prefix; neither a log nor a
    // script may appear there.
    EXPECT_FALSE(fs::exists(prefix / "lib" / "boxwright" / "log.txt"));
    EXPECT_FALSE(fs::exists(prefix / "lib" / "boxwright" / "bin" / "temp.pkg"));
}

// An installed copy run by its owner, who could write the program folder (root running the
// Debian package does): the installed copy's marker sends the work to the state folder all
// the same, and the program folder gets nothing.
TEST_F(RealPrograms, InstalledProgramWorksInTheStateFolderEvenForItsOwner) {
    const fs::path prefix = m_root / "prefix";
    Child install({BW_CMAKE_COMMAND, "--install", BW_BINARY_DIR, "--prefix", prefix.string()},
                  m_root, "install");
    ASSERT_EQ(install.finish(), 0) << install.out() << install.err();
    const fs::path programFolder = prefix / "lib" / "boxwright";
    // The marker is what this test rests on, so its absence after the install must stop it here.
    ASSERT_TRUE(fs::is_regular_file(programFolder / "bin" / "installed.txt"));
    // The listing is taken after the install and before the run, so any difference later comes
    // from the run.
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(programFolder)) {
        before.push_back(entry.path().string());
    }
    const fs::path project = m_root / "project";
    writeFile(project / "a.txt", "alpha");
    const fs::path state = m_root / "state";

    // Starts the program in its own folder as the user who has just installed it, so no missing
    // write permission can be what sends the work elsewhere.
    Child run({"/usr/bin/env", "XDG_STATE_HOME=" + state.string(),
               (programFolder / "boxwright-cli").string(), "--project", project.string()},
              m_root, "owner");
    ASSERT_EQ(run.finish(), 0) << run.out() << run.err();
    package(project / "Name.sis");
    const std::vector<std::string> log =
        splitLines(readFile(state / "boxwright" / "log.txt"), "\r\n");
    ASSERT_GT(log.size(), 3u);
    // Here XDG_STATE_HOME is set, so the work folder is "boxwright" directly below it.
    EXPECT_EQ(log[2], (state / "boxwright").string());
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(programFolder)) {
        after.push_back(entry.path().string());
    }
    // Both lists hold full paths, so a file that was added or removed anywhere in the folder makes
    // them differ.
    EXPECT_EQ(after, before) << "the run wrote into the installed program folder";
}

} // namespace
} // namespace bw::clitest

#else

#include <gtest/gtest.h>

// Said where the tests are read, so that a Windows run shows why these are missing.
TEST(RealPrograms, RunOnPosixOnly) {
    // A skipped test appears in the results with this text, where tests left out by the
    // preprocessor would leave no trace.
    GTEST_SKIP() << "these runs start, signal and share the programs through POSIX calls; on "
                    "Windows tools/win-e2e.sh runs the real programs end to end";
}

#endif
