// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/install/installer.h"
#include "packager/install/phonestate.h"
#include "packager/programs/makesis.h"
#include "packager/programs/sis9/sisinfo.h"
#include "packager/sign/signsis.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A phone folder in a temporary folder, and packages built for it by makesis and signsis.
namespace bw::install::test {

namespace fs = std::filesystem;

inline const std::string kData = std::string(BW_TEST_DATA) + "/";
// The test certificate was valid from 2007 to 2017.
inline constexpr phone::Date kPhoneDate{2010, 6, 1};

// Every file and folder below `root`, with each file's bytes: what "as it was" means.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = fs::relative(it->path(), root).generic_string();
        out[name] =
            it->is_directory() ? std::string("<folder>") : testsupport::readFile(it->path());
    }
    return out;
}

// The files of the phone (its profile left out) with their text, as the golden trees hold
// them: "== c/sys/bin/a.exe" and the lines of the file below it.
inline std::string tree(const fs::path& root) {
    std::string out;
    for (const auto& [name, bytes] : snapshot(root)) {
        if (bytes == "<folder>" || name == kProfileFile) {
            continue;
        }
        out += "== " + name + "\n" + bytes;
        if (!bytes.empty() && bytes.back() != '\n') {
            out += "\n";
        }
    }
    return out;
}

class PhoneTest : public testing::Test {
protected:
    void SetUp() override { makePhone(*builtinProfile("s60-3rd")); }

    void makePhone(const Profile& profile) {
        std::error_code ec;
        fs::remove_all(m_phone, ec);
        ASSERT_EQ(newPhone(m_phone, profile).status, Status::Done);
        m_session.phone = m_phone;
        m_session.profile = profile;
        m_session.date = kPhoneDate;
        m_session.answers.yes = true;
        m_session.verify = [](sis9::ReadResult& r) { sis9::verifySignatures(r); };
    }

    // Writes the script and its files, builds the package and, for Symbian OS 9, signs it with
    // the self-signed test certificate. Fails the test when either step fails.
    fs::path build(const std::string& name, const std::string& pkg,
                   const std::map<std::string, std::string>& files = {}, bool sign = true) {
        const fs::path dir = m_work.path() / ("src-" + name);
        fs::create_directories(dir);
        for (const auto& [file, text] : files) {
            fs::create_directories((dir / file).parent_path());
            testsupport::writeFile(dir / file, text);
        }
        testsupport::writeFile(dir / (name + ".pkg"), pkg);
        sis::BuildOptions options;
        options.pkgPath = (dir / (name + ".pkg")).string();
        options.sisPath = (m_work.path() / (name + ".sis")).string();
        options.creationTime = "7DA,0,1,0,0,0"; // hexadecimal: 2010-01-01
        std::vector<std::string> diagnostics;
        const bool built = sis::buildPackage(options, diagnostics);
        std::string said;
        for (const std::string& d : diagnostics) {
            said += d + "\n";
        }
        EXPECT_TRUE(built) << said;
        const bool sis9 = pkg.find("%{") != std::string::npos;
        if (!sign || !sis9) {
            return options.sisPath;
        }
        const std::string sisx = (m_work.path() / (name + ".sisx")).string();
        std::vector<std::string> args{"signsis", options.sisPath, sisx,
                                      kData + "sis9/selfsigned.cer", kData + "sis9/selfsigned.key"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        std::ostringstream out, err;
        EXPECT_EQ(sis::signsisMain(static_cast<int>(argv.size()), argv.data(), out, err), 0)
            << err.str();
        return sisx;
    }

    Outcome install(const fs::path& package) { return installPackage(m_session, package); }

    static std::string said(const Outcome& o) {
        std::string out;
        for (const std::string& l : o.lines) {
            out += l + "\n";
        }
        return out;
    }

    // The phone's tree against the golden file tests/data/install/NAME.tree.
    void expectTree(const std::string& name) {
        const fs::path path = kData + "install/" + name + ".tree";
        if (std::getenv("BW_WRITE_GOLDEN") != nullptr) { // to make a new one, then read it
            testsupport::writeFile(path, tree(m_phone));
        }
        const std::string golden = testsupport::readFile(path);
        EXPECT_EQ(tree(m_phone), golden) << "golden tree " << name;
    }

    testsupport::TempFolder m_work{"bw-install"};
    fs::path m_phone = m_work.path() / "phone";
    Session m_session;
};

} // namespace bw::install::test
