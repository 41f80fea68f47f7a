// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes.h"

#include "packager/programs/makesis.h"
#include "testfiles.h"

#include <gtest/gtest.h>

namespace bw::testsupport {

std::unique_ptr<Process> FakeLauncher::startScript(const std::string& scriptPath,
                                                   const std::string& workingFolder,
                                                   std::string& error,
                                                   const platform::FileLock* lock) {
    if (!refusal.empty()) {
        error = refusal;
        return nullptr;
    }
    started.push_back({scriptPath, workingFolder, readFile(scriptPath), lock != nullptr});
    const int status = effect ? effect(scriptPath) : 0;
    return std::make_unique<FakeProcess>(status, ended, terminations, scriptPath);
}

const std::string& soundPackage() {
    static const std::string bytes = [] {
        TempDir tmp;
        const std::string pkg = tmp.path() + "/sound.pkg";
        writeFile(tmp.path() + "/a.txt", "alpha");
        writeFile(pkg, "#{\"Game\"},(0x10203040),1,0,0\r\n\"a.txt\"-\"!:\\a.txt\"\r\n");
        std::vector<std::string> errors;
        sis::BuildOptions options;
        options.pkgPath = pkg;
        if (!sis::buildPackage(options, errors)) {
            ADD_FAILURE() << "the sound package could not be built: "
                          << (errors.empty() ? "" : errors.front());
        }
        return readFile(tmp.path() + "/sound.sis");
    }();
    return bytes;
}

} // namespace bw::testsupport
