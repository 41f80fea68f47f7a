#include "buildrun/scripts.h"
#include "platform/posix/posix.h"
#include "testfiles.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace bw {
namespace {

TEST(Scripts, WindowsBuildScriptByteForByte) {
    EXPECT_EQ(buildScript("C:\\Wiz", Dialect::Windows), test::golden("go.bat"));
}

TEST(Scripts, WindowsFinishScriptByteForByte) {
    EXPECT_EQ(finishScript("C:\\Wiz", "D:\\Out\\", "Game", Dialect::Windows),
              test::golden("del.bat"));
}

TEST(Scripts, WindowsPathsStayOneArgumentAndPercentIsDoubled) {
    const std::string app = "C:\\My Wiz & 100%";
    EXPECT_EQ(buildScript(app, Dialect::Windows),
              "cd /d \"C:\\My Wiz & 100%%\\bin\\\"\r\n"
              "makesis.exe \"C:\\My Wiz & 100%%\\bin\\temp.pkg\" > "
              "\"C:\\My Wiz & 100%%\\bin\\res.txt\" 2>&1\r\n");
    const std::string del = finishScript(app, "D:\\%OUT%\\", "A&B", Dialect::Windows);
    EXPECT_EQ(del.substr(0, del.find("del \"C:")),
              "cd /d \"C:\\My Wiz & 100%%\\bin\\\"\r\n"
              "del \"D:\\%%OUT%%\\A&B.sis\"\r\n"
              "copy \"C:\\My Wiz & 100%%\\bin\\temp.sis\" \"D:\\%%OUT%%\\A&B.sis\"\r\n");
}

TEST(Scripts, PosixScriptsQuoteASingleQuote) {
    EXPECT_EQ(buildScript("/opt/it's wiz", Dialect::Posix), test::golden("go.sh"));
    EXPECT_EQ(finishScript("/opt/it's wiz", "/home/dev/out '1'/", "Game", Dialect::Posix),
              test::golden("del.sh"));
}

// Runs `script` with the real launcher and waits for it, at most 10 seconds.
std::optional<int> runScript(const std::string& script, const std::string& folder) {
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, folder, error);
    if (!process) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    for (int i = 0; i < 1000 && !process->hasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return process->exitStatus();
}

// The generated shell scripts, run by /bin/sh in folders whose names need every bit of their
// quoting.
TEST(Scripts, PosixScriptsWorkInFoldersWithQuotesSpacesAndDollars) {
    test::TempDir root;
    const std::string app = root.folder("wiz 'q' & $HOME `x`");
    const std::string bin = app + "/bin/";
    std::filesystem::create_directories(bin);
    const std::string dest = root.folder("out \"d\" 'e'") + "/";
    test::writeFile(bin + "makesis", "#!/bin/sh\n[ \"$#\" -eq 1 ] && [ -f \"$1\" ] || exit 9\n"
                                     "echo \"building $1\"\ncp -- \"$1\" \"${1%.pkg}.sis\"\n");
    std::filesystem::permissions(bin + "makesis", std::filesystem::perms::owner_all);
    test::writeFile(bin + "temp.pkg", "package bytes");
    test::writeFile(dest + "My Game.sis", "an earlier package");

    test::writeFile(bin + "go.sh", buildScript(app, Dialect::Posix));
    EXPECT_EQ(runScript(bin + "go.sh", bin), 0);
    EXPECT_EQ(test::readFile(bin + "temp.sis"), "package bytes");
    EXPECT_EQ(test::readFile(bin + "res.txt"), "building " + bin + "temp.pkg\n");

    test::writeFile(bin + "del.sh", finishScript(app, dest, "My Game", Dialect::Posix));
    EXPECT_EQ(runScript(bin + "del.sh", bin), 0);
    EXPECT_EQ(test::readFile(dest + "My Game.sis"), "package bytes");
    for (const char* gone : {"temp.pkg", "temp.sis", "res.txt", "go.sh", "del.sh"}) {
        EXPECT_FALSE(test::exists(bin + gone)) << gone;
    }
    EXPECT_TRUE(test::exists(bin + "makesis"));
}

} // namespace
} // namespace bw
