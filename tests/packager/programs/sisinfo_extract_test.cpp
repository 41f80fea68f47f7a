// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction stays inside its folder: no link is followed, nothing that exists is replaced
// unless asked, the package never, and a body shared by many lines is written once.
#include "packager/programs/sisinfo_extract.h"
#include "tests/packager/reader_bytes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>
#ifdef __linux__
#include <sys/mount.h>
#endif

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;
using H = HandPackage;
namespace fs = std::filesystem;

// These tests extract packages put together in memory and then look at the exit code, the messages
// and what really lies in the folders. packageOf gives every file a body that spells out its
// destination, so the content of a written file shows which line it came from. Folders supplies
// fresh paths for each row, among them a folder outside the target that has to stay empty where
// links are tested. The functions behind the plan and the room check, byteCount, roomProblem and
// availableRoom, are also called directly.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A package with one file line per destination, each with its own body "body of DEST".
ByteVector packageOf(const std::vector<std::string>& destinations) {
    H p;
    for (const std::string& d : destinations) {
        // The body's length follows from the destination: "!:\a" has 4 characters and gives 8 + 4
        // = 12 bytes. Tests that check byte totals rely on this.
        p.file(FileType::File, 0, p.text("src"), p.text(d), {p.body(bytesOf("body of " + d))});
    }
    return p.finish();
}

struct Folders {
    // Has to stay the first member: the paths below are initialised from it, in the order of
    // declaration.
    TempDir temp;
    fs::path out = temp.path() / "out";
    fs::path outside = temp.path() / "outside";
    fs::path package = temp.path() / "p.sis";
    // Makes the two folders but not the package, which each test writes for itself.
    Folders() {
        fs::create_directories(out);
        fs::create_directories(outside);
    }
};

TEST(SisinfoExtract, FollowsNoLinkBelowTheFolder) {
    {
        // Tries a link in folders of its own, which are gone again at the end of this block. The
        // error code form keeps a refusal from throwing, so the test is skipped where links cannot
        // be made.
        const Folders probe;
        std::error_code ec;
        fs::create_directory_symlink(probe.outside, probe.out / "probe", ec);
        if (ec) {
            GTEST_SKIP() << "this system makes no symbolic links here: " << ec.message();
        }
    }
    struct Row {
        const char* name;
        const char* destination;
        // Runs after the folders and the package exist and before sisinfo starts, so the obstacle
        // is there when extraction meets it.
        std::function<void(const Folders&)> plant;
        std::vector<std::string> args; // before -x
        const char* message;           // empty: extracted
        const char* written;           // below out, or "" when nothing is
    };
    // The links named x.txt point to a file that does not exist. A check that followed them would
    // find nothing in the way and write through the link into the outside folder. So the link
    // itself has to count as existing, and -o has to replace the link and not what it points to.
    const Row rows[] = {
        {"link to a folder outside",
         "!:\\evil\\x.txt",
         [](const Folders& f) { fs::create_directory_symlink(f.outside, f.out / "evil"); },
         {},
         "out/evil: is a symbolic link, not followed",
         ""},
        {"link deeper down",
         "!:\\a\\evil\\x.txt",
         [](const Folders& f) {
             fs::create_directories(f.out / "a");
             fs::create_directory_symlink(f.outside, f.out / "a" / "evil");
         },
         {},
         "out/a/evil: is a symbolic link, not followed",
         ""},
        {"file where a folder is wanted",
         "!:\\a\\x.txt",
         [](const Folders& f) { writeFile(f.out / "a", bytesOf("plain")); },
         {},
         "out/a: is not a folder",
         ""},
        {"link at the file itself, without -o",
         "!:\\x.txt",
         [](const Folders& f) { fs::create_symlink(f.outside / "x.txt", f.out / "x.txt"); },
         {},
         "out/x.txt: already exists; not replaced",
         ""},
        {"link at the file itself, replaced by -o",
         "!:\\x.txt",
         [](const Folders& f) { fs::create_symlink(f.outside / "x.txt", f.out / "x.txt"); },
         {"-o"},
         "",
         "x.txt"},
        {"dangling links at the temporary names",
         "!:\\x.txt",
         [](const Folders& f) {
             // The names carry this process's id, so they get in the way only while sisinfo runs
             // inside the test process. They must be kept in step with the names that extraction
             // uses, or this row no longer tests anything. The file must still be written, and
             // none of the three links may be followed.
             for (int k = 0; k < 3; ++k) {
                 const std::string name =
                     ".sisinfo-" + std::to_string(getpid()) + "-" + std::to_string(k) + ".part";
                 fs::create_symlink(f.outside / ("t" + std::to_string(k)), f.out / name);
             }
         },
         {},
         "",
         "x.txt"},
    };
    for (const Row& row : rows) {
        Folders f;
        writeFile(f.package, packageOf({row.destination}));
        row.plant(f);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"-x", f.out.string(), f.package.string()});
        const CommandRun run = runSisinfo(args);
        if (row.message[0] != '\0') {
            EXPECT_EQ(run.code, 1) << row.name;
            EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
        } else {
            EXPECT_EQ(run.code, 0) << row.name << ": " << run.err;
        }
        // Nothing ever lands outside the folder.
        EXPECT_TRUE(fs::is_empty(f.outside)) << row.name;
        if (row.written[0] != '\0') {
            const fs::path written = f.out / row.written;
            // Reading follows links, so the content alone would not show whether a link is still
            // there; this check does.
            EXPECT_FALSE(fs::is_symlink(written)) << row.name;
            EXPECT_EQ(readBytes(written), bytesOf(std::string("body of ") + row.destination))
                << row.name;
        }
    }
}

TEST(SisinfoExtract, ReplacesOnlyWhenAskedAndNeverThePackage) {
    struct Row {
        const char* name;
        bool overwrite;
        bool destinationIsThePackage; // the target is a hard link to the package
        const char* message;          // empty: replaced
    };
    const Row rows[] = {
        {"existing file kept", false, false, "out/x.sis: already exists; not replaced"},
        {"existing file replaced with -o", true, false, ""},
        {"package kept", false, true, "out/x.sis: is the package being read; not replaced"},
        {"package kept even with -o", true, true,
         "out/x.sis: is the package being read; not replaced"},
    };
    for (const Row& row : rows) {
        Folders f;
        const ByteVector package = packageOf({"!:\\x.sis"});
        writeFile(f.package, package);
        const ByteVector old = bytesOf("old content");
        if (row.destinationIsThePackage) {
            // A hard link is the same file under a second name. Comparing paths would not reveal
            // it, so the file itself has to be recognised.
            fs::create_hard_link(f.package, f.out / "x.sis");
        } else {
            writeFile(f.out / "x.sis", old);
        }
        std::vector<std::string> args{"-x", f.out.string(), f.package.string()};
        if (row.overwrite) {
            args.insert(args.begin(), "-o");
        }
        const CommandRun run = runSisinfo(args);
        const ByteVector now = readBytes(f.out / "x.sis");
        if (row.message[0] == '\0') {
            EXPECT_EQ(run.code, 0) << row.name << ": " << run.err;
            EXPECT_EQ(now, bytesOf("body of !:\\x.sis")) << row.name;
        } else {
            EXPECT_EQ(run.code, 1) << row.name;
            EXPECT_TRUE(contains(run.err, row.message)) << row.name << ": " << run.err;
            // Kept means unchanged to the byte: the package's own bytes where the target is the
            // link, the old text otherwise.
            EXPECT_EQ(now, row.destinationIsThePackage ? package : old) << row.name;
        }
        // Checked in every row, since a write into the hard link would change the package too.
        EXPECT_EQ(readBytes(f.package), package) << row.name;
    }
}

// The failing call's error is the one shown, not that of the clean-up after it.
TEST(SisinfoExtract, FailedRenameKeepsItsReason) {
    Folders f;
    writeFile(f.package, packageOf({"!:\\d"}));
    // A folder that is not empty stands where the file should go, so the final rename cannot
    // succeed.
    fs::create_directories(f.out / "d" / "inner");
    // With -o the run gets past the check for an existing target and as far as the rename.
    const CommandRun run = runSisinfo({"-o", "-x", f.out.string(), f.package.string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "out/d: Is a directory")) << run.err;
    // "Success" is the C library's text for error number 0 and would mean that the reason had been
    // lost.
    EXPECT_FALSE(contains(run.err, "Success")) << run.err;
    EXPECT_TRUE(fs::is_directory(f.out / "d" / "inner"));
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(f.out)) {
        // Counts everything but d, names with a leading dot included, so a temporary file left
        // behind would show.
        entries += e.path().filename() == "d" ? 0 : 1;
    }
    EXPECT_EQ(entries, 0u); // no temporary file left
}

// Many lines naming one body: the body is tried once, whether it can be written or not.
TEST(SisinfoExtract, SharedBodyIsTriedOnce) {
    struct Row {
        const char* name;
        bool firstExists; // the first line's file is there already
        const char* note;
        std::size_t files; // in the folder afterwards
    };
    // In the second row the first name is taken and the write is refused. The other 499 names are
    // free, yet the body must not be tried under them, so the old file remains the only one.
    const Row rows[] = {
        {"written once", false, ", written once", 1},
        {"refused once", true, ", which could not be written", 1},
    };
    const int lines = 500;
    H p;
    // One body is added and every line refers to it, which is why the listing speaks of 500 bodies
    // and 1 distinct.
    const auto body = p.body(ByteVector(100000, 'z'));
    for (int i = 0; i < lines; ++i) {
        p.file(FileType::File, 0, p.text("z"), p.text("!:\\z" + std::to_string(i) + ".bin"),
               {body});
    }
    const ByteVector package = p.finish();
    // Install order is the reverse of stored order: the last line stored comes first.
    const std::string first = "z" + std::to_string(lines - 1) + ".bin";
    for (const Row& row : rows) {
        Folders f;
        writeFile(f.package, package);
        if (row.firstExists) {
            writeFile(f.out / first, bytesOf("old"));
        }
        const CommandRun run = runSisinfo({"-x", f.out.string(), f.package.string()});
        EXPECT_EQ(run.code, row.firstExists ? 1 : 0) << row.name << ": " << run.err;
        EXPECT_TRUE(contains(run.out, "500 file bodies (1 distinct) inflate")) << row.name;
        EXPECT_EQ(readBytes(f.out / first),
                  row.firstExists ? bytesOf("old") : ByteVector(100000, 'z'))
            << row.name;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.out)) {
            ++files;
        }
        EXPECT_EQ(files, row.files) << row.name;
        EXPECT_TRUE(
            contains(run.out, "Not written again z0.bin: its data is that of " + first + row.note))
            << row.name << ": " << run.out.substr(0, 2000);
        std::size_t notes = 0;
        // Starts each search one character after the last match. Every line but the first one
        // tried gets a note, which makes 499.
        for (std::size_t at = run.out.find("Not written again"); at != std::string::npos;
             at = run.out.find("Not written again", at + 1)) {
            ++notes;
        }
        EXPECT_EQ(notes, static_cast<std::size_t>(lines - 1)) << row.name;
    }
}

// A right-to-left override in a name would turn the terminal's line around.
TEST(SisinfoExtract, PackageTextReachesTheTerminalEscaped) {
    const std::string rlo = "\u202E";
    H p;
    ByteVector destination;
    // Each unit is stored low byte first, so U+202E becomes 2E 20. The std::u16string matters:
    // looping over the bare literal would add its terminating zero to the name.
    for (const char16_t unit : std::u16string(u"!:\\a\u202Etxt.exe")) {
        destination.push_back(static_cast<std::uint8_t>(unit));
        destination.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    p.file(FileType::File, 0, p.text("src"), p.raw(destination), {p.body(bytesOf("exe"))});
    Folders f;
    writeFile(f.package, p.finish());
    const CommandRun run = runSisinfo({"-x", f.out.string(), f.package.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(contains(run.out, rlo)) << run.out;
    EXPECT_TRUE(contains(run.out, "Extracted a\\u202Etxt.exe")) << run.out;
    // The listing has a notation of its own, with the character's number in decimal outside the
    // quotes: 0x202E is 8238.
    EXPECT_TRUE(contains(run.out, "\"!:\\a\"<8238>\"txt.exe\"")) << run.out;
    // Only the printed text is escaped; the file on disk keeps the character in its name.
    EXPECT_EQ(readBytes(f.out / fs::path(u8"a\u202Etxt.exe")), bytesOf("exe"));
}

// Before a byte is written the plan is told: files and bytes, each body once.
TEST(SisinfoExtract, SaysWhatItWillWrite) {
    struct Row {
        const char* name;
        std::vector<std::string> destinations;
        const char* line;
    };
    // The bodies take 12 and 13 bytes, hence 25 in the first row. A refused name is left out of
    // the plan, so the last row announces 0 files.
    const Row rows[] = {
        {"two files", {"!:\\a", "!:\\bb"}, "Extracting 2 files, 25 bytes, below "},
        {"one file", {"!:\\a"}, "Extracting 1 file, 12 bytes, below "},
        {"one refused", {"!:\\CON"}, "Extracting 0 files, 0 bytes, below "},
    };
    for (const Row& row : rows) {
        Folders f;
        writeFile(f.package, packageOf(row.destinations));
        const CommandRun run = runSisinfo({"-x", f.out.string(), f.package.string()});
        // The exit code is not checked here, because the row with the refused name ends in
        // failure.
        EXPECT_TRUE(contains(run.out, row.line + f.out.string() + "\n")) << row.name << run.out;
    }
    EXPECT_EQ(byteCount(0), "0 bytes");
    EXPECT_EQ(byteCount(1), "1 byte");
    // 2 to the power of 32, one more than 32 bits can hold, so a narrower count would print 0
    // bytes.
    EXPECT_EQ(byteCount(4294967296ULL), "4294967296 bytes");
}

TEST(SisinfoExtract, RefusesWhatDoesNotFitWithBothFigures) {
    // Files that fill the room exactly still fit; the refusal starts one byte beyond.
    EXPECT_EQ(roomProblem("out", 1000, 1000), "");
    EXPECT_EQ(roomProblem("out", 1001, 1000),
              "out: not enough room: the files take 1001 bytes, and the file system has 1000 "
              "bytes free");
    // The path in the message is escaped, a newline becoming \x0A, and a single free byte is given
    // in the singular.
    EXPECT_EQ(roomProblem("o\nt", 2, 1),
              "o\\x0At: not enough room: the files take 2 bytes, and the file system has 1 byte "
              "free");
    // A folder still to be made is measured where it would be made.
    Folders f;
    // (the system cannot measure a missing path, which would give the largest value).
    EXPECT_LT(availableRoom(f.out / "new" / "deeper"), std::numeric_limits<std::uintmax_t>::max());
}

#ifdef __linux__
// On a file system with too little room nothing is made at all. Needs the right to mount.
TEST(SisinfoExtract, TooLittleRoomMakesNothing) {
    Folders f;
    const fs::path small = f.temp.path() / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    H p;
    // The body takes 1048576 bytes against the 262144 of the file system mounted above.
    p.file(FileType::File, 0, p.text("src"), p.text("!:\\big.bin"),
           {p.body(ByteVector(1024 * 1024, 0))});
    writeFile(f.package, p.finish());
    const CommandRun run = runSisinfo({"-x", (small / "new").string(), f.package.string()});
    // Asked before the unmounting, as the bare mount point is empty in any case and would prove
    // nothing.
    const bool empty = fs::is_empty(small);
    ::umount(small.c_str());
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.out, "Extracting 1 file, 1048576 bytes, below ")) << run.out;
    EXPECT_TRUE(contains(run.err, "nothing extracted: " + (small / "new").string() +
                                      ": not enough room: the files take 1048576 bytes, and "
                                      "the file system has "))
        << run.err;
    EXPECT_TRUE(empty);
}
#endif

// A failed extraction takes back the folders it made and left empty, never one it found or
// one that holds a file.
TEST(SisinfoExtract, FailureRemovesTheFoldersItMade) {
    struct Row {
        const char* name;
        std::vector<std::string> destinations;
        bool targetExisted;
        bool targetStays;
        const char* stays; // below the target, or ""
    };
    // The first two rows differ only in whether the target was there before, which decides whether
    // it may be removed. The third mixes a file that is written with a refused one, so the folders
    // for the refused one must go while sys stays.
    const Row rows[] = {
        {"only a refused file, new folder", {"!:\\CON"}, false, false, ""},
        {"only a refused file, folder there", {"!:\\CON"}, true, true, ""},
        {"a written file keeps its folder",
         {"!:\\sys\\a.txt", "!:\\d\\e\\aux"},
         false,
         true,
         "sys/a.txt"},
    };
    for (const Row& row : rows) {
        Folders f;
        // Two levels are missing, so a clean-up that removed only the innermost folder would leave
        // fresh behind.
        const fs::path target = f.temp.path() / "fresh" / "deeper";
        if (row.targetExisted) {
            fs::create_directories(target);
        }
        writeFile(f.package, packageOf(row.destinations));
        const CommandRun run = runSisinfo({"-x", target.string(), f.package.string()});
        EXPECT_EQ(run.code, 1) << row.name;
        EXPECT_EQ(fs::exists(target), row.targetStays) << row.name << ": " << run.err;
        EXPECT_EQ(fs::exists(f.temp.path() / "fresh"), row.targetStays) << row.name;
        if (*row.stays != '\0') {
            EXPECT_TRUE(fs::is_regular_file(target / row.stays)) << row.name;
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(target)) {
                ++entries;
            }
            // The two are sys and sys/a.txt. Folders d and d/e left over from the refused file
            // would make it four.
            EXPECT_EQ(entries, 2u) << row.name; // the file and its folder, nothing made for more
        }
    }
}

// The package's own name reaches the terminal escaped, like every name from it.
TEST(SisinfoExtract, PackageNameIsPrintedEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "no file name here holds a control character";
#endif
    Folders f;
    // The name holds a newline and the escape sequence that clears a terminal's screen, so
    // printing it raw would do real harm to the display.
    const fs::path odd = f.temp.path() / "p\nq\x1B[2J.sis";
    // The content is no package, so the run must fail with a message that names the file.
    writeFile(odd, bytesOf("not a package"));
    const CommandRun run = runSisinfo({"-x", f.out.string(), odd.string()});
    EXPECT_EQ(run.code, 1);
    // Looks through the whole error text, so the raw character may not turn up in any part of it.
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_TRUE(contains(run.err, "p\\x0Aq\\x1B[2J.sis")) << run.err;
    // Arguments that name no package, or no option, are shown the same way.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{(f.temp.path() / "gone\n\x1B[2J.sis").string()},
          std::vector<std::string>{"-\x1B[2J", "p.sis"}}) {
        // Neither argument list gets as far as reading a package: one names a missing file, the
        // other an unknown option. Both messages repeat the argument and so need the same
        // escaping.
        const CommandRun other = runSisinfo(args);
        EXPECT_EQ(other.code, 1);
        EXPECT_EQ(other.err.find('\x1B'), std::string::npos) << other.err;
        EXPECT_TRUE(contains(other.err, "\\x1B[2J")) << other.err;
    }
}

} // namespace
