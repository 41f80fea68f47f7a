#pragma once

#include <filesystem>
#include <stdlib.h> // mkdtemp
#include <string>
#include <system_error>

namespace bw::testsupport {

// A fresh folder below the system's temporary folder for one test, removed with everything in
// it. mkdtemp makes the name unique, so tests may run in parallel. The path is empty when the
// folder could not be made; tests that need it check `made()`.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "bw") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempFolder() {
        if (m_path.empty()) {
            return;
        }
        // A test may have taken the rights away; give them back, or nothing could be removed.
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool made() const { return !m_path.empty(); }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace bw::testsupport
