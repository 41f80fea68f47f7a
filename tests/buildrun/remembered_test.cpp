// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/remembered.h"
#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace bw {
namespace {

// Checks that the vendor and certificate choice survive a write and a read through signing.txt.
// Each test gets its own temporary folder, and state() names a folder inside it that the fixture
// does not create, so the first write has to work without it.
class RememberedTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.made()); }
    std::string state() const { return (m_temp.path() / "state").string(); }
    testsupport::TempFolder m_temp{"bw-remembered"};
};

TEST_F(RememberedTest, NothingKeptReadsEmpty) {
    EXPECT_EQ(readRemembered(state()), RememberedSigning{});
}

TEST_F(RememberedTest, KeepsTheVendorAndTheCertificateChoice) {
    std::string error;
    const RememberedSigning own{"Orlo Games", "/c/me.pem", "/c/me.key"};
    ASSERT_TRUE(writeRemembered(state(), own, error)) << error;
    EXPECT_EQ(readRemembered(state()), own);
    EXPECT_EQ(testsupport::readFile(m_temp.path() / "state" / "signing.txt"),
              "vendor=Orlo Games\ncertificate=/c/me.pem\nkey=/c/me.key\n");
    // The made certificate again: the earlier choice is replaced whole.
    ASSERT_TRUE(writeRemembered(state(), {"Orlo", "", ""}, error)) << error;
    EXPECT_EQ(readRemembered(state()), (RememberedSigning{"Orlo", "", ""}));
}

TEST_F(RememberedTest, HalfAChoiceOrALineBreakIsNotKept) {
    std::string error;
    // The write still succeeds: a vendor with a line break is dropped, since it would spill into a
    // second line of the file.
    ASSERT_TRUE(writeRemembered(state(), {"Two\nlines", "/c/me.pem", "/c/me.key"}, error));
    EXPECT_EQ(readRemembered(state()).vendor, "");
    // A certificate without its key reads back as no choice, while the vendor stays, without the
    // carriage return of its CRLF line end.
    testsupport::writeFile(m_temp.path() / "state" / "signing.txt",
                           "vendor=Orlo\r\ncertificate=/c/me.pem\r\n");
    EXPECT_EQ(readRemembered(state()), (RememberedSigning{"Orlo", "", ""}));
}

} // namespace
} // namespace bw
