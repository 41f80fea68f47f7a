#include "buildrun/scripts.h"
#include "platform/native.h"
#include "platform/system.h"
#include "testfiles.h"
#include "tests/support/standin.h"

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

// Runs `script` with the real launcher and waits for it, at most 30 seconds.
std::optional<int> runScript(const std::string& script, const std::string& folder) {
    NativeProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, folder, error);
    if (!process) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    for (int i = 0; i < 3000 && !process->hasEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return process->exitStatus();
}

// Characters that the command interpreter would take apart, in the program folder and the
// destination. On Windows also a letter outside ASCII: cmd.exe reads a batch file in the OEM
// code page, so a script written in another one names a folder that does not exist. And the
// finishing script is del.bat, which cmd takes for its own del command unless told otherwise.
#ifdef _WIN32
constexpr const char* kAppFolder = "wiz (x86) & 100% caf\xc3\xa9";
constexpr const char* kDestFolder = "out ^d^ & %PATH% (1) \xc3\xa9";
#else
constexpr const char* kAppFolder = "wiz 'q' & $HOME `x`";
constexpr const char* kDestFolder = "out \"d\" 'e'";
#endif

TEST(Scripts, NativeScriptsWorkInFoldersThatNeedQuoting) {
    test::TempDir root;
    const std::string app = root.folder(kAppFolder);
    const std::string bin = app + testsupport::native("/bin/");
    const std::string dest = root.folder(kDestFolder) + testsupport::kSeparator;
    ASSERT_TRUE(testsupport::installStandIn(bin, "out building {pkg}\nbuild\n"));
    test::writeFile(bin + "temp.pkg", "package bytes");
    test::writeFile(dest + "My Game.sis", "an earlier package");

    const std::string go = bin + buildScriptName(kNativeDialect);
    test::writeFile(go, platform::toScriptText(buildScript(app, kNativeDialect)));
    EXPECT_EQ(runScript(go, bin), 0);
    EXPECT_EQ(test::readFile(bin + "temp.sis"), "package bytes");
    const std::string output = test::readFile(bin + "res.txt");
    EXPECT_EQ(output.substr(0, output.find_last_not_of("\r\n") + 1),
              "building " + bin + "temp.pkg");

    const std::string del = bin + finishScriptName(kNativeDialect);
    test::writeFile(del,
                    platform::toScriptText(finishScript(app, dest, "My Game", kNativeDialect)));
    EXPECT_EQ(runScript(del, bin), 0);
    EXPECT_EQ(test::readFile(dest + "My Game.sis"), "package bytes");
    for (const std::string& gone :
         {std::string("temp.pkg"), std::string("temp.sis"), std::string("res.txt"),
          buildScriptName(kNativeDialect), finishScriptName(kNativeDialect)}) {
        EXPECT_FALSE(test::exists(bin + gone)) << gone;
    }
    EXPECT_TRUE(test::exists(bin + testsupport::builderFileName()));
}

} // namespace
} // namespace bw
