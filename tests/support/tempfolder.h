// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <random>
#include <stdlib.h> // mkdtemp
#include <string>
#include <system_error>

namespace bw::testsupport {

// A fresh folder below the system's temporary folder for one test, removed with everything in
// it. The name is unique (mkdtemp; on Windows a random name that create_directory made
// anew), so tests may run in parallel. The path is empty when the
// folder could not be made; tests that need it check `made()`.
// Gives `folder` the mode a program folder that a run may work in has, whatever the umask:
// its owner's alone to write (a folder that others may write sends the run elsewhere).
inline void keepToOwner(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, ec);
}

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "bw") {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
#ifdef _WIN32
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / (prefix + "-" + std::to_string(random() % 100000000U));
            if (std::filesystem::create_directory(candidate, ec)) {
                m_path = candidate;
            }
        }
#else
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
#endif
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

    bool made() const {
        return !m_path.empty();
    }
    const std::filesystem::path& path() const {
        return m_path;
    }
    std::filesystem::path operator/(const std::string& name) const {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

} // namespace bw::testsupport
