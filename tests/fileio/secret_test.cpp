// SPDX-License-Identifier: GPL-3.0-or-later
// A line read from a descriptor: one line and no more, its end taken off, limits and faults.
#include "fileio/secret.h"
#include "tests/support/casename.h"
#include "tests/support/pipes.h"

#include <gtest/gtest.h>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bw {
namespace {

using testsupport::closeDescriptor;
using testsupport::pipeHolding;
using testsupport::restOf;

// Feeds fileio::readDescriptorLine from pipes with known contents, and checks that
// fileio::readHiddenLine refuses an input that is no terminal. Each row of the table gives the
// bytes in the pipe and either the line with what must remain unread, or a part of the error
// message. The tests gather all results and release or restore descriptors before they compare
// anything, so a failed check leaves nothing behind for the next test.
struct LineCase {
    const char* name;
    std::string input;
    bool ok;
    std::string line;  // when ok
    std::string rest;  // what the read left in the pipe
    const char* fault; // part of the message when not ok
};
using testsupport::PrintTo;

// Counts the bytes of the line without its end: 16 letters and a \n pass, 17 are refused. The
// table's error text spells out the 16, so the two must change together.
constexpr std::size_t kLimit = 16;

class DescriptorLine : public testing::TestWithParam<LineCase> {};

TEST_P(DescriptorLine, TakesOneLineAndLeavesTheRest) {
    const LineCase& c = GetParam();
    int fd = -1;
    ASSERT_TRUE(pipeHolding(c.input, fd));
    // Filled beforehand to show that a refusal empties the line and does not merely leave it
    // alone.
    std::string line = "stale";
    std::string error;
    const bool ok = fileio::readDescriptorLine(fd, kLimit, line, error);
    // Must come before the descriptor is closed. It shows that the read took no byte past the \n,
    // which a buffered read would do, so a later reader of the same descriptor still gets the next
    // line.
    const std::string rest = restOf(fd);
    closeDescriptor(fd);
    EXPECT_EQ(ok, c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(rest, c.rest);
    } else {
        EXPECT_EQ(line, "") << "a refused line is not handed on";
        EXPECT_NE(error.find("descriptor " + std::to_string(fd) + ": "), std::string::npos)
            << error;
        // What is left in the pipe after a refusal is not compared, so the rest given in those
        // rows has no effect.
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorLine,
    testing::Values(LineCase{"LineAndMore", "secret words\nnext line\n", true, "secret words",
                             "next line\n", ""},
                    LineCase{"CarriageReturnLineEnd", "secret\r\nnext", true, "secret", "next", ""},
                    LineCase{"EndWithoutLineEnd", "secret", true, "secret", "", ""},
                    LineCase{"EmptyLine", "\nnext", true, "", "next", ""},
                    LineCase{"SpacesKept", " a b \n", true, " a b ", "", ""},
                    LineCase{"AtTheLimit", std::string(kLimit, 'x') + "\n", true,
                             std::string(kLimit, 'x'), "", ""},
                    LineCase{"OneOverTheLimit", std::string(kLimit + 1, 'x') + "\n", false, "", "",
                             "the line is longer than 16 bytes"},
                    LineCase{"NothingCame", "", false, "", "", "ended before a line came"}),
    testsupport::CaseName());

TEST(DescriptorLine, AClosedDescriptorIsNamedWithTheReason) {
    int fd = -1;
    ASSERT_TRUE(pipeHolding("x\n", fd));
    // Only the number stays in fd. Nothing may be opened before the read below, or the system
    // could give that number out again and the read would find an open descriptor.
    closeDescriptor(fd);
    std::string line;
    std::string error;
    EXPECT_FALSE(fileio::readDescriptorLine(fd, kLimit, line, error));
    EXPECT_NE(error.find("descriptor " + std::to_string(fd) + ": Bad file descriptor"),
              std::string::npos)
        << error;
}

TEST(HiddenLine, IsRefusedWithoutATerminal) {
    int fd = -1;
    ASSERT_TRUE(pipeHolding("typed\n", fd));
    // Standard input as a pipe, for this test only.
#ifdef _WIN32
    const int saved = _dup(0);
    _dup2(fd, 0);
#else
    // Keeps the real standard input reachable under another number, because dup2 closes what stood
    // at 0.
    const int saved = ::dup(0);
    ::dup2(fd, 0);
#endif
    const bool terminal = fileio::inputIsTerminal();
    std::string line = "stale";
    std::string error;
    // The result is kept and checked only after standard input is back, so that no failure leaves
    // later tests reading from the pipe.
    const bool ok = fileio::readHiddenLine("Passphrase: ", kLimit, line, error);
#ifdef _WIN32
    _dup2(saved, 0);
#else
    ::dup2(saved, 0);
#endif
    // Descriptor 0 is a duplicate of its own by now, so closing the saved one does not close
    // standard input.
    closeDescriptor(saved);
    closeDescriptor(fd);
    EXPECT_FALSE(terminal);
    EXPECT_FALSE(ok);
    EXPECT_EQ(line, "");
    EXPECT_EQ(error, "standard input is not a terminal");
}

} // namespace
} // namespace bw
