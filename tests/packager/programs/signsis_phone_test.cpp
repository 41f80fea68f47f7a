// SPDX-License-Identifier: GPL-3.0-or-later
// signsis, as the program runs it, warns after signing of what a phone refuses in the package
// it wrote.
#include "packager/phone/packagefile.h"
#include "packager/sign/signsis.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"
#include "text/encoding.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bw::sis::pathText;

const fs::path kData = fs::path(BW_TEST_DATA) / "sis9";

// signsis with the check the program runs after signing; what it printed on stderr.
int signsis(std::vector<std::string> args, std::string& err) {
    args.insert(args.begin(), "signsis");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    std::ostringstream o, e;
    const int status = bw::sis::signsisMain(static_cast<int>(argv.size()), argv.data(), o, e,
                                            bw::phone::warnAfterSigning);
    err = e.str();
    return status;
}

// The lines of `text` that start with `lead`.
std::vector<std::string> linesFrom(const std::string& text, const std::string& lead) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(lead, 0) == 0) {
            lines.push_back(line.substr(lead.size()));
        }
    }
    return lines;
}

TEST(SignsisPhone, RefusalsOfTheSignedPackageAreWarnedOf) {
    bw::testsupport::TempFolder dir("bw-signsis-phone");
    ASSERT_TRUE(dir.made());
    const std::string out = pathText(dir.path() / "test1.sisx");
    std::string err;
    // The reference certificate expired in 2017, and the reference UID is protected.
    ASSERT_EQ(signsis({pathText(kData / "test1.sis"), out, pathText(kData / "selfsigned.cer"),
                       pathText(kData / "selfsigned.key")},
                      err),
              0)
        << err;
    const std::vector<std::string> refusals =
        linesFrom(err, "signsis: warning: " + out + ": a phone will refuse it: ");
    ASSERT_EQ(refusals.size(), 2u) << err;
    // The expiry is the check's to say, once.
    EXPECT_EQ(err.find("expired on"), err.rfind("expired on")) << err;
    EXPECT_EQ(refusals[0].rfind("the certificate of C=AU, ST=Some-State, O=Internet Widgits Pty "
                                "Ltd: expired on 2017-08-22 16:15:29 UTC, before ",
                                0),
              0u)
        << refusals[0];
    EXPECT_EQ(refusals[1],
              "UID 0x07357010: in the protected range 0x00000000-0x7FFFFFFF, which needs a trusted "
              "signature (the phone says \"Unable to install a protected application from an "
              "untrusted supplier\")");
}

TEST(SignsisPhone, NothingIsSaidOfAPackageAPhoneTakes) {
    bw::testsupport::TempFolder dir("bw-signsis-phone");
    ASSERT_TRUE(dir.made());
    const std::string cert = pathText(dir.path() / "me.cer");
    const std::string key = pathText(dir.path() / "me.key");
    const std::string out = pathText(dir.path() / "sub.sisx");
    std::string err;
    ASSERT_EQ(signsis({"--make-cert", cert, key, "--cn", "Jane Hobbyist"}, err), 0) << err;
    // sub.sis: UID 0x80000002, files in its own private folder only.
    ASSERT_EQ(signsis({pathText(kData / "symbian" / "sub.sis"), out, cert, key}, err), 0) << err;
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_EQ(err.find("a phone will refuse it"), std::string::npos) << err;
}

} // namespace
