// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 sample of examples/, taken through the three steps the README shows: built,
// signed with a certificate made on the spot, and checked.
#include "packager/programs/makesis.h"
#include "packager/programs/sisinfo.h"
#include "packager/sign/signsis.h"
#include "tests/support/tempfolder.h"
#include "text/encoding.h"

#include <filesystem>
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
    args.insert(args.begin(), "program");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::ostringstream o;
    std::ostringstream e;
    const int status = main(static_cast<int>(args.size()), argv.data(), o, e);
    out = o.str();
    err = e.str();
    return status;
}

TEST(Symbian9Sample, IsBuiltSignedAndCheckedWithTheTreesOwnPrograms) {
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

    ASSERT_EQ(run(makesisMain, {pathText(sample), sis}, out, err), 0) << err;
    ASSERT_EQ(run(signsisMain, {"--make-cert", cert, key, "--cn", "Jane Hobbyist"}, out, err), 0)
        << err;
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
    EXPECT_NE(out.find("  Verdict: installs after asking the user (0 refusals, 1 question,"),
              std::string::npos)
        << out;
    EXPECT_EQ(run(sisinfoMain, {"--phone", sis}, out, err), 3) << out << err;
    EXPECT_NE(out.find("  Refused: the signature: unsigned"), std::string::npos) << out;
}

} // namespace
} // namespace bw::sis
