#include "fakes.h"

#include "testfiles.h"

namespace bw::test {

std::unique_ptr<Process> FakeLauncher::startScript(const std::string& scriptPath,
                                                   const std::string& workingFolder,
                                                   std::string& error) {
    if (!refusal.empty()) {
        error = refusal;
        return nullptr;
    }
    started.push_back({scriptPath, workingFolder, readFile(scriptPath)});
    const int status = effect ? effect(scriptPath) : 0;
    return std::make_unique<FakeProcess>(status, ended);
}

} // namespace bw::test
