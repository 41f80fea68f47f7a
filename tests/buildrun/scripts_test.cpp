// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/scripts.h"
#include "platform/native.h"
#include "platform/system.h"
#include "testfiles.h"
#include "tests/support/casename.h"
#include "tests/support/smallfs.h"
#include "tests/support/standin.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace bw {
namespace {

// The temporary in the destination, as the program names it, in the scripts' golden texts.
const std::string kTemporary = ".Game.sis.0123456789abcdef.part";

// The names the scripts, the builder and the user's eyes meet in.
TEST(Scripts, FileNamesAreTheOnesTheScriptsUse) {
    // The names are spelled out as literals, so changing one of the constants fails here even when
    // both scripts would still agree with each other.
    EXPECT_EQ(kPackageScriptName, "temp.pkg");
    EXPECT_EQ(kBuiltPackageName, "temp.sis");
    EXPECT_EQ(kBuilderOutputName, "res.txt");
    EXPECT_EQ(kCopyOutputName, "copy.txt");
    EXPECT_EQ(builderName(Dialect::Windows), "makesis.exe");
    EXPECT_EQ(builderName(Dialect::Posix), "makesis");
    // The space in the name stays as it is: quoting belongs to the scripts, not to the name. The
    // token stands between ".sis." and ".part".
    EXPECT_EQ(copyTemporaryName("My Game", "0123456789abcdef"),
              ".My Game.sis.0123456789abcdef.part");
}

TEST(Scripts, WindowsBuildScriptByteForByte) {
    // Work folder and program folder are the same here, and SplitFolders below covers the case
    // where they differ. The whole text is compared, line ends included.
    EXPECT_EQ(buildScript("C:\\Wiz", "C:\\Wiz", Dialect::Windows), testsupport::golden("go.bat"));
}

TEST(Scripts, WindowsFinishScriptByteForByte) {
    // The destination comes with its trailing separator, while the work folder comes without one:
    // the script puts the file name straight after the destination.
    EXPECT_EQ(finishScript("C:\\Wiz", "D:\\Out\\", "Game", kTemporary, Dialect::Windows),
              testsupport::golden("del.bat"));
}

TEST(Scripts, WindowsPathsStayOneArgumentAndPercentIsDoubled) {
    // Quotes keep the space and the & inside one argument, but cmd expands % even between quotes.
    // Each % is therefore doubled, and "100%" becomes "100%%" in the script.
    const std::string app = "C:\\My Wiz & 100%";
    EXPECT_EQ(buildScript(app, app, Dialect::Windows),
              "cd /d \"C:\\My Wiz & 100%%\\bin\\\"\r\n"
              "\"C:\\My Wiz & 100%%\\bin\\makesis.exe\" \"C:\\My Wiz & 100%%\\bin\\temp.pkg\" > "
              "\"C:\\My Wiz & 100%%\\bin\\res.txt\" 2>&1\r\n");
    const std::string del =
        finishScript(app, "D:\\%OUT%\\", "A&B", ".A&B.sis.1.part", Dialect::Windows);
    // Only the part before the first deletion is compared. The copy goes to the temporary name and
    // starts copy.txt with ">", and the move appends with ">>". The move runs only if the copy
    // left an error level below 1 and "A&B.sis\*" does not exist, which it would if the target
    // were a folder.
    EXPECT_EQ(del.substr(0, del.find("del \"C:")),
              "cd /d \"C:\\My Wiz & 100%%\\bin\\\"\r\n"
              "copy /y \"C:\\My Wiz & 100%%\\bin\\temp.sis\" \"D:\\%%OUT%%\\.A&B.sis.1.part\" > "
              "\"C:\\My Wiz & 100%%\\bin\\copy.txt\" 2>&1\r\n"
              "if not errorlevel 1 if not exist \"D:\\%%OUT%%\\A&B.sis\\*\" move /y "
              "\"D:\\%%OUT%%\\.A&B.sis.1.part\" \"D:\\%%OUT%%\\A&B.sis\" >> "
              "\"C:\\My Wiz & 100%%\\bin\\copy.txt\" 2>&1\r\n");
}

TEST(Scripts, PosixScriptsQuoteASingleQuote) {
    // A POSIX shell has no escape inside single quotes, so a quote in a path has to be written
    // outside them. An unquoted one would end the argument at "it".
    EXPECT_EQ(buildScript("/opt/it's wiz", "/opt/it's wiz", Dialect::Posix),
              testsupport::golden("go.sh"));
    // Here both the work folder and the destination hold single quotes, so each path in the script
    // has to be quoted on its own.
    EXPECT_EQ(
        finishScript("/opt/it's wiz", "/home/dev/out '1'/", "Game", kTemporary, Dialect::Posix),
        testsupport::golden("del.sh"));
}

// An installed program: the builder is the program's, everything else the work folder's.
struct SplitCase {
    const char* name;
    Dialect dialect;
    const char* work;
    // Also searched for in the finishing script, so it must not be a part of `work`, or the test
    // would fail for no reason.
    const char* program;
    // The complete build script expected, line ends included.
    const char* script;
};

using testsupport::PrintTo;

class SplitFolders : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFolders, BuilderComesFromTheProgramFolderAndTheRestFromTheWorkFolder) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(buildScript(c.work, c.program, c.dialect), c.script);
    // The destination and the name are arbitrary, since only the absence of the program folder is
    // checked. A finishing script that named it could delete or copy from the wrong bin/.
    const std::string del = finishScript(c.work, "/d/", "G", kTemporary, c.dialect);
    EXPECT_EQ(del.find(c.program), std::string::npos) << del;
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, SplitFolders,
    testing::Values(
        SplitCase{
            "Posix", Dialect::Posix, "/home/u/.local/state/boxwright", "/usr/lib/boxwright",
            "cd '/home/u/.local/state/boxwright/bin/'\n"
            "'/usr/lib/boxwright/bin/makesis' '/home/u/.local/state/boxwright/bin/temp.pkg' > "
            "'/home/u/.local/state/boxwright/bin/res.txt' 2>&1\n"},
        SplitCase{"Windows", Dialect::Windows, "C:\\Users\\u\\AppData\\Local\\Boxwright",
                  "C:\\Program Files\\Boxwright",
                  "cd /d \"C:\\Users\\u\\AppData\\Local\\Boxwright\\bin\\\"\r\n"
                  "\"C:\\Program Files\\Boxwright\\bin\\makesis.exe\" "
                  "\"C:\\Users\\u\\AppData\\Local\\Boxwright\\bin\\temp.pkg\" > "
                  "\"C:\\Users\\u\\AppData\\Local\\Boxwright\\bin\\res.txt\" 2>&1\r\n"}),
    bw::testsupport::CaseName());

// Runs `script` with the real launcher and waits for it, at most 30 seconds.
std::optional<int> runScript(const std::string& script, const std::string& folder) {
    NativeProcessLauncher launcher;
    std::string error;
    auto process = launcher.startScript(script, folder, error);
    if (!process) {
        // ADD_FAILURE records the failure without leaving the function. The empty result also
        // differs from 0, so a caller that compares the status fails too.
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    // Polls rather than blocks, so a script that hangs cannot hang the whole test run: 3000 turns
    // of 10 ms make the 30 seconds.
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
// %PATH% is a variable that is set, so a percent sign left single would turn into a different
// path. The carets would vanish if cmd read them as its escape character outside quotes.
constexpr const char* kDestFolder = "out ^d^ & %PATH% (1) \xc3\xa9";
#else
// $HOME and the backquotes would still be expanded between double quotes, and the single quotes
// would end a single-quoted argument. Neither kind of quoting works here without further care.
constexpr const char* kAppFolder = "wiz 'q' & $HOME `x`";
constexpr const char* kDestFolder = "out \"d\" 'e'";
#endif

TEST(Scripts, NativeScriptsWorkInFoldersThatNeedQuoting) {
    testsupport::TempDir root;
    const std::string app = root.folder(kAppFolder);
    const std::string bin = app + testsupport::native("/bin/");
    const std::string dest = root.folder(kDestFolder) + testsupport::kSeparator;
    ASSERT_TRUE(testsupport::installStandIn(bin, "out building {pkg}\nbuild\n"));
    testsupport::writeFile(bin + "temp.pkg", "package bytes");
    // A package already at the target, so the move has to replace a file and not just create one.
    testsupport::writeFile(dest + "My Game.sis", "an earlier package");

    const std::string go = bin + buildScriptName(kNativeDialect);
    // The script is converted to the encoding the interpreter reads before it is written; the
    // paths in it are UTF-8 until then.
    testsupport::writeFile(go, platform::toScriptText(buildScript(app, app, kNativeDialect)));
    EXPECT_EQ(runScript(go, bin), 0);
    EXPECT_EQ(testsupport::readFile(bin + "temp.sis"), "package bytes");
    const std::string output = testsupport::readFile(bin + "res.txt");
    // The line end is cut off because it differs between systems. Were there no other character,
    // npos + 1 would be 0 and the comparison would fail on an empty text.
    EXPECT_EQ(output.substr(0, output.find_last_not_of("\r\n") + 1),
              "building " + bin + "temp.pkg");

    const std::string del = bin + finishScriptName(kNativeDialect);
    testsupport::writeFile(del, platform::toScriptText(finishScript(
                                    app, dest, "My Game", ".My Game.sis.1.part", kNativeDialect)));
    EXPECT_EQ(runScript(del, bin), 0);
    EXPECT_EQ(testsupport::readFile(dest + "My Game.sis"), "package bytes");
    EXPECT_FALSE(testsupport::exists(dest + ".My Game.sis.1.part"));
#ifndef _WIN32
    EXPECT_EQ(testsupport::readFile(bin + "copy.txt"), ""); // cmd's copy and move say what they did
#endif
    // The finishing script clears away the work files and both scripts, itself included. The
    // builder must survive it, since the next build needs it.
    for (const std::string& gone :
         {std::string("temp.pkg"), std::string("temp.sis"), std::string("res.txt"),
          buildScriptName(kNativeDialect), finishScriptName(kNativeDialect)}) {
        EXPECT_FALSE(testsupport::exists(bin + gone)) << gone;
    }
    EXPECT_TRUE(testsupport::exists(bin + testsupport::builderFileName()));
}

// A folder, or a link to one, that takes the target's place after the run has looked: the
// move would put the package inside it, outside the destination. The script leaves it alone.
class FolderAtTheTarget : public testing::TestWithParam<bool> {};

TEST_P(FolderAtTheTarget, GetsNoPackageMovedIntoIt) {
    const bool link = GetParam();
    testsupport::TempDir root;
    const std::string app = root.folder("wiz");
    const std::string bin = app + testsupport::native("/bin/");
    const std::string dest = root.folder("out") + testsupport::kSeparator;
    const std::string elsewhere = root.folder("elsewhere");
    if (link) {
        // With an error code the call does not throw, so a system that refuses links skips this
        // row instead of failing it.
        std::error_code ec;
        std::filesystem::create_directory_symlink(testsupport::pathOf(elsewhere),
                                                  testsupport::pathOf(dest + "Game.sis"), ec);
        if (ec) {
            GTEST_SKIP() << "cannot make a link here: " << ec.message();
        }
    } else {
        root.folder("out/Game.sis");
    }
    std::filesystem::create_directories(testsupport::pathOf(bin));
    // No build is run here: the finished package is put in place by hand, as only the finishing
    // script is under test.
    testsupport::writeFile(bin + "temp.sis", "package bytes");
    const std::string del = bin + finishScriptName(kNativeDialect);
    testsupport::writeFile(
        del, platform::toScriptText(finishScript(app, dest, "Game", kTemporary, kNativeDialect)));

    // The exit status is left unchecked, as the files alone tell the outcome.
    runScript(del, bin);

    // Where a move that treats the target as a folder would drop the package: through the link
    // into `elsewhere`, or straight into the folder.
    const std::string inside = link ? elsewhere : dest + "Game.sis";
    EXPECT_TRUE(std::filesystem::is_empty(testsupport::pathOf(inside))) << inside;
    // The temporary is still there with its full contents, which shows that the copy was done and
    // only the move was held back. Without this, a script that did nothing would pass.
    EXPECT_EQ(testsupport::readFile(dest + kTemporary), "package bytes");
}

INSTANTIATE_TEST_SUITE_P(Targets, FolderAtTheTarget, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "LinkToAFolder" : "Folder");
                         });

// The finishing script on a destination that fails as real disks do: the earlier package
// stays byte for byte, nothing half-written takes its name, and the system's words are kept.
struct DiskCase {
    const char* name;
    bool readOnly;
    std::size_t newSize;
    // Words of the system expected somewhere in copy.txt.
    const char* reason;
};
class FailingDestination : public testing::TestWithParam<DiskCase> {};

TEST_P(FailingDestination, KeepsTheEarlierPackage) {
    const DiskCase& c = GetParam();
    testsupport::TempDir root;
    const std::string app = root.folder("wiz");
    const std::string bin = app + "/bin/";
    std::filesystem::create_directories(bin);
    const std::string destFolder = root.folder("small");
    // The disk has 64 KiB. The earlier package takes 40 KiB of it, so a second one of 40 KiB does
    // not fit beside it, though it would fit if the first were overwritten.
    testsupport::SmallFileSystem disk(destFolder, 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const std::string dest = destFolder + "/";
    const std::string earlier(40 * 1024, 'e');
    testsupport::writeFile(dest + "Game.sis", earlier);
    // This has to come after the earlier package is written, as nothing can be written to the disk
    // from here on.
    if (c.readOnly) {
        ASSERT_TRUE(disk.makeReadOnly());
    }
    testsupport::writeFile(bin + "temp.sis", std::string(c.newSize, 'n'));
    testsupport::writeFile(bin + "del.sh",
                           finishScript(app, dest, "Game", kTemporary, Dialect::Posix));

    // The script ends with 0 although its copy failed, so the status does not tell whether the
    // package arrived. The reason is in copy.txt.
    EXPECT_EQ(runScript(bin + "del.sh", bin), 0);

    EXPECT_EQ(testsupport::readFile(dest + "Game.sis"), earlier);
    EXPECT_NE(testsupport::readFile(bin + "copy.txt").find(c.reason), std::string::npos)
        << testsupport::readFile(bin + "copy.txt");
}

// In the read-only row both packages have the same size, so only their bytes, 'e' against 'n',
// tell the earlier from the new one.
INSTANTIATE_TEST_SUITE_P(
    Disks, FailingDestination,
    testing::Values(DiskCase{"Full", false, 40 * 1024, "No space left on device"},
                    DiskCase{"ReadOnlySameSize", true, 40 * 1024, "Read-only file system"}),
    bw::testsupport::CaseName());

} // namespace
} // namespace bw
