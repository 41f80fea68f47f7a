#include "fakes.h"

#include "testfiles.h"
#include "tests/support/nativepath.h"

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

namespace {

class FakeEnumeration final : public DirectoryEnumeration {
public:
    explicit FakeEnumeration(std::vector<DirEntry> entries) : m_entries(std::move(entries)) {}
    std::optional<DirEntry> next() override {
        if (m_next >= m_entries.size()) {
            return std::nullopt;
        }
        return m_entries[m_next++];
    }

private:
    std::vector<DirEntry> m_entries;
    std::size_t m_next = 0;
};

} // namespace

std::unique_ptr<DirectoryEnumeration> FakeDirs::open(const std::string& searchText) {
    std::string folder = searchText.substr(0, searchText.size() - 1); // drop the "*"
    const std::string doubled(2, testsupport::kSeparator);
    for (std::size_t at = folder.find(doubled); at != std::string::npos;
         at = folder.find(doubled)) {
        folder.erase(at, 1);
    }
    const auto found = folders.find(folder);
    if (found == folders.end()) {
        return nullptr;
    }
    return std::make_unique<FakeEnumeration>(found->second);
}

} // namespace bw::test
