// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 sample of examples/, taken through the three steps the README shows: built,
// signed with a certificate made on the spot, and checked.
#include "packager/programs/makesis.h"
#include "packager/programs/sisinfo.h"
#include "packager/sign/signsis.h"
#include "tests/support/tempfolder.h"
#include "text/encoding.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

using Main = int (*)(int, char**, std::ostream&, std::ostream&);

// Runs a program's entry as its command line would; `out` and `err` get what it printed.
int run(Main main, std::vector<std::string> args, std::string& out, std::string& err) {
    // A program expects its own name as the first argument. It must go in before the pointers are
    // taken, as an insertion may move the strings and leave the pointers dangling.
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The standard has argv end with a null pointer that argc does not count, which is why the
    // call passes args.size() and not argv.size().
    argv.push_back(nullptr);
    std::ostringstream o;
    std::ostringstream e;
    const int status = main(static_cast<int>(args.size()), argv.data(), o, e);
    // Replaces the earlier contents and does not append, so a check after a call sees the output
    // of that call only.
    out = o.str();
    err = e.str();
    return status;
}

// The steps form a chain through files in one temporary folder: makesis writes the package,
// signsis first makes the certificate and key and then signs with them, and sisinfo reads the
// result. The steps up to the first report are ASSERTs, as each needs the files of those before
// it.
TEST(Symbian9Sample, IsBuiltSignedAndCheckedWithTheTreesOwnPrograms) {
    // The test data folder lies two levels below the root of the tree, hence the two parent_path()
    // calls.
    const fs::path sample =
        fs::path(BW_TEST_DATA).parent_path().parent_path() / "examples" / "hello9" / "hello9.pkg";
    ASSERT_TRUE(fs::is_regular_file(sample)) << pathText(sample);
    testsupport::TempFolder dir("bw-sample9");
    const std::string sis = pathText(dir.path() / "hello9.sis");
    const std::string sisx = pathText(dir.path() / "hello9.sisx");
    const std::string cert = pathText(dir.path() / "me.cer");
    const std::string key = pathText(dir.path() / "me.key");
    std::string out;
    std::string err;

    // The output is named explicitly so that the package goes to the temporary folder and not
    // beside the sample in the source tree.
    ASSERT_EQ(run(makesisMain, {pathText(sample), sis}, out, err), 0) << err;
    ASSERT_EQ(run(signsisMain, {"--make-cert", cert, key, "--cn", "Jane Hobbyist"}, out, err), 0)
        << err;
    // This notice arrives on the error stream although the call succeeds, so a zero status does
    // not mean that err is empty.
    EXPECT_NE(err.find("with user capabilities"), std::string::npos) << err;
    ASSERT_EQ(run(signsisMain, {sis, sisx, cert, key}, out, err), 0) << err;

    ASSERT_EQ(run(sisinfoMain, {sisx}, out, err), 0) << out << err;
    EXPECT_NE(out.find("UID: 0xE0001234\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Names: EN \"Hello Nine\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("install -> \"!:\\private\\E0001234\\hello.txt\""), std::string::npos)
        << out;
    EXPECT_NE(out.find("subject: \"CN=Jane Hobbyist\""), std::string::npos) << out;
    EXPECT_NE(out.find("\nSound: "), std::string::npos) << out;
    EXPECT_NE(out.find("1 signature verifies."), std::string::npos) << out;
    EXPECT_EQ(err, "");

    // A phone asks the user about a self-signed package, and refuses none but the unsigned one.
    EXPECT_EQ(run(sisinfoMain, {"--phone", sisx}, out, err), 0) << out << err;
    // Ends at the comma on purpose, which leaves the rest of the verdict line free to change.
    EXPECT_NE(out.find("  Verdict: installs after asking the user (0 refusals, 1 question,"),
              std::string::npos)
        << out;
    // The unsigned package still exists because signing wrote to a second file. Its refusal shows
    // in the status, 3 in place of 0, as well as in the text.
    EXPECT_EQ(run(sisinfoMain, {"--phone", sis}, out, err), 3) << out << err;
    EXPECT_NE(out.find("  Refused: the signature: unsigned"), std::string::npos) << out;
}

// The README's S60 3rd edition script, as a user would copy it: the indented lines after the
// sentence that introduces it.
std::string readmeScript() {
    std::ifstream readme(fs::path(BW_TEST_DATA).parent_path().parent_path() / "README.md");
    std::string line;
    // The sentence must stand at the start of its line. If it is missing, the loop runs to the end
    // of the file and the function returns an empty string, which the caller's first check
    // catches.
    while (std::getline(readme, line) && line.find("A minimal S60 3rd edition script") != 0) {
    }
    std::getline(readme, line); // the empty line before the block
    std::string script;
    // The block ends at the first line without four leading spaces, so an empty line inside the
    // script would cut it short.
    while (std::getline(readme, line) && line.starts_with("    ")) {
        script += line.substr(4) + "\r\n";
    }
    return script;
}

// Every picture that the README shows lies in the tree (the X check takes it).
TEST(Readme, PicturesLieInTheTree) {
    const fs::path root = fs::path(BW_TEST_DATA).parent_path().parent_path();
    std::ifstream readme(root / "README.md");
    std::string line;
    int pictures = 0;
    while (std::getline(readme, line)) {
        // Only a picture at the very start of a line is seen; one inside a sentence or an indented
        // line is passed over.
        if (!line.starts_with("![")) {
            continue;
        }
        // For ![Shot](docs/a.png), open is 6 and close is 18, so ten characters from position 8
        // give docs/a.png. If "](" is missing, open is npos and the search from there also gives
        // npos, so the one ASSERT covers both marks.
        const std::size_t open = line.find("](");
        const std::size_t close = line.find(')', open);
        ASSERT_NE(close, std::string::npos) << line;
        const fs::path picture = root / line.substr(open + 2, close - open - 2);
        EXPECT_TRUE(fs::is_regular_file(picture)) << pathText(picture);
        ++pictures;
    }
    // Shows that the loop found something to check. A picture added to the README means raising
    // this number.
    EXPECT_EQ(pictures, 1);
}

TEST(ReadmeScript, IsBuiltSignedAndCheckedWithTheTreesOwnPrograms) {
    const std::string script = readmeScript();
    // Stops early if the README's sentence or block has changed, before an empty script can cause
    // a less clear failure in the build.
    ASSERT_NE(script.find("[0x101F7961]"), std::string::npos) << script;
    testsupport::TempFolder dir("bw-readme9");
    for (const char* name : {"hello.exe", "hello.rsc", "hello_reg.rsc"}) {
        // The sources only have to exist for the build, so each holds just its own name. The
        // temporary stream closes at the end of the statement, which puts the text on disk before
        // makesis reads it.
        std::ofstream(dir.path() / name) << name;
    }
    // Binary mode keeps the line ends exactly as readmeScript() made them; text mode on Windows
    // would turn \r\n into \r\r\n.
    std::ofstream(dir.path() / "hello.pkg", std::ios::binary) << script;
    const std::string sis = pathText(dir.path() / "hello.sis");
    const std::string sisx = pathText(dir.path() / "hello.sisx");
    const std::string cert = pathText(dir.path() / "me.cer");
    const std::string key = pathText(dir.path() / "me.key");
    std::string out;
    std::string err;
    ASSERT_EQ(run(makesisMain, {pathText(dir.path() / "hello.pkg"), sis}, out, err), 0) << err;
    ASSERT_EQ(run(signsisMain, {"--make-cert", cert, key, "--cn", "Jane Hobbyist"}, out, err), 0)
        << err;
    ASSERT_EQ(run(signsisMain, {sis, sisx, cert, key}, out, err), 0) << err;
    ASSERT_EQ(run(sisinfoMain, {sisx}, out, err), 0) << out << err;
    // These strings mirror the README's script, so a new UID, name or target path there has to be
    // changed here too.
    for (const char* shown :
         {"UID: 0xE0001234\n", "Names: EN \"Hello\"\n", "install -> \"!:\\sys\\bin\\hello.exe\"",
          "install -> \"!:\\private\\10003a3f\\import\\apps\\hello_reg.rsc\"",
          "1 signature verifies."}) {
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    }
}

} // namespace
} // namespace bw::sis
