// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cli/fixture.h"

#include "cli/cli.h"
#include "packager/programs/makesis.h"
#include "packager/sis6/reader.h"

#include <cstdlib>
#include <sstream>

namespace bw::clitest {

// Blank lines in the middle are kept, but a line end at the very end adds no empty line:
// "a\n\nb\n" gives "a", "" and "b". lineEnd must not be empty, or start would stop moving.
std::vector<std::string> splitLines(const std::string& text, std::string_view lineEnd) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(lineEnd, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return lines;
}

::testing::AssertionResult builtFrom(const fs::path& sis, const fs::path& pkg) {
    // Reading the package first separates a damaged file from a sound one with the wrong content.
    const sis::ReadResult read = sis::readPackageFile(sis);
    if (!read.ok) {
        return ::testing::AssertionFailure() << sis << " is not sound: " << read.error;
    }
    // The script is built a second time, so the files it names must still be in place and
    // unchanged when this is called.
    const fs::path again = pkg.parent_path() / "rebuilt.sis";
    sis::BuildOptions options;
    options.pkgPath = pkg.string();
    options.sisPath = again.string();
    std::vector<std::string> errors;
    if (!sis::buildPackage(options, errors)) {
        return ::testing::AssertionFailure()
               << pkg << " does not build: " << (errors.empty() ? "" : errors.front());
    }
    // Compared byte for byte, which requires that the same script gives the same package each
    // time.
    const bool same = readFile(sis) == readFile(again);
    fs::remove(again);
    if (!same) {
        return ::testing::AssertionFailure() << sis << " is not what " << pkg << " makes";
    }
    return ::testing::AssertionSuccess();
}

void CliTest::SetUp() {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(m_temp.made());
    // The program finds its folder through the resolved path of its executable.
    m_root = fs::canonical(m_temp.path());
    m_program = m_root / "program";
    m_project = m_root / "project";
    m_dest = m_root / "dest";
    makeProgram(m_program, kCopyingBuilder);
    for (const std::string& file : m_files) {
        writeFile(m_project / file, "placeholder " + file + "\n");
    }
    fs::create_directories(m_dest);
}

void CliTest::makeProgram(const fs::path& folder, std::string_view builder) {
    // The tests depend on these entries: the language cases choose them by code or full entry, and
    // the unknown language message lists their codes.
    writeFile(folder / "bin" / "languages.bwl",
              "Languages: code - name\r\nEN - UK English\r\nFR - French\r\nGE - German\r\n");
    // ASSERT_TRUE leaves just this function, which must return void for it; the caller goes on
    // with the failure recorded.
    ASSERT_TRUE(testsupport::installStandIn(folder / "bin", builder)) << folder;
    testsupport::keepToOwner(folder);
    testsupport::keepToOwner(folder / "bin");
}

void CliTest::useBuilder(std::string_view builder) const {
    ASSERT_TRUE(testsupport::installStandIn(bin(), builder)) << bin();
}

CliResult CliTest::run(const std::vector<std::string>& args) const {
    return runWith(m_program, args);
}

CliResult CliTest::runWith(const fs::path& program, const std::vector<std::string>& args) const {
    std::vector<std::string> texts{"boxwright-cli"};
    texts.insert(texts.end(), args.begin(), args.end());
    // The pointers refer into texts, so texts must be complete before this loop; a later insertion
    // could move the strings.
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    // Ends the array as main's argv does; the count passed below leaves this entry out.
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;
    CliResult result;
    // The program runs inside the test process, with its folder passed in and its output caught in
    // the two streams.
    result.code =
        bw::cli::cliMain(static_cast<int>(texts.size()), argv.data(), out, err, program.string());
    result.out = out.str();
    result.err = err.str();
    return result;
}

std::vector<std::string> CliTest::logLines() const {
    return splitLines(readFile(m_program / "log.txt"), "\r\n");
}

std::vector<std::string> CliTest::scriptLines() const {
    return splitLines(readFile(bin() / "captured.pkg"), "\r\n");
}

} // namespace bw::clitest
