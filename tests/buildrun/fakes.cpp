// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes.h"

#include "packager/programs/makesis.h"
#include "testfiles.h"

#include <gtest/gtest.h>

namespace bw::testsupport {

// Stands in for the process launcher and supplies the packages that tests copy around. A start is
// recorded and its effect run in place of the script, before the process object is returned. Test
// effects can use copyTemporaryIn to learn from the script's text where to write.
std::unique_ptr<Process> FakeLauncher::startScript(const std::string& scriptPath,
                                                   const std::string& workingFolder,
                                                   std::string& error,
                                                   const platform::FileLock* lock,
                                                   std::string_view input) {
    if (!refusal.empty()) {
        error = refusal;
        return nullptr;
    }
    // The script's text is read before the effect runs, since an effect may delete or rewrite
    // files.
    started.push_back(
        {scriptPath, workingFolder, readFile(scriptPath), lock != nullptr, std::string(input)});
    const int status = effect ? effect(scriptPath) : 0;
    // `ended` and `terminations` go in by reference: a test can flip `ended` later, and the
    // launcher must outlive the process.
    return std::make_unique<FakeProcess>(status, ended, terminations, scriptPath);
}

std::string copyTemporaryIn(const std::string& finishScript) {
#ifdef _WIN32
    const std::string copy = "copy /y \"";
    const char quote = '"';
#else
    const std::string copy = "cp -- '";
    const char quote = '\'';
#endif
    const std::size_t line = finishScript.find(copy);
    if (line == std::string::npos) {
        return {};
    }
    // The source's closing quote, then the temporary between the next two.
    const std::size_t sourceEnd = finishScript.find(quote, line + copy.size());
    // For cp -- '/b/temp.sis' '/out/x.part' this is the quote before /out, so the result is
    // /out/x.part.
    const std::size_t open = finishScript.find(quote, sourceEnd + 1);
    const std::size_t close = finishScript.find(quote, open + 1);
    if (close == std::string::npos) {
        return {};
    }
    std::string path = finishScript.substr(open + 1, close - open - 1);
#ifdef _WIN32
    // A '%' is doubled in a batch file.
    for (std::size_t at = path.find("%%"); at != std::string::npos; at = path.find("%%", at + 1)) {
        path.erase(at, 1);
    }
#endif
    return path;
}

namespace {

// `uid` is hex digits without the 0x, which the header line adds.
std::string builtPackage(const std::string& uid) {
    TempDir tmp;
    const std::string pkg = tmp.path() + "/sound.pkg";
    writeFile(tmp.path() + "/a.txt", "alpha");
    writeFile(pkg, "#{\"Game\"},(0x" + uid + "),1,0,0\r\n\"a.txt\"-\"!:\\a.txt\"\r\n");
    std::vector<std::string> errors;
    sis::BuildOptions options;
    options.pkgPath = pkg;
    if (!sis::buildPackage(options, errors)) {
        // ADD_FAILURE lets the function go on, as ASSERT macros cannot be used where a value is
        // returned.
        ADD_FAILURE() << "the sound package could not be built: "
                      << (errors.empty() ? "" : errors.front());
    }
    return readFile(tmp.path() + "/sound.sis");
}

} // namespace

const std::string& soundPackage() {
    // Built once, at the first call; later calls return the same bytes.
    static const std::string bytes = builtPackage("10203040");
    return bytes;
}

const std::string& otherSoundPackage() {
    // The UID differs in its last digit, so a test can tell whose package reached the destination.
    static const std::string bytes = builtPackage("10203041");
    return bytes;
}

} // namespace bw::testsupport
