// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/files.h"
#include "tests/support/nativepath.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Real files for the build tests: a temporary folder per test and whole-file reads and writes.
namespace bw::testsupport {

// Paths are UTF-8 texts, as the program's: through pathOf, since a plain string means the
// ANSI code page to a path on Windows.
inline std::string readFile(const std::string& path) {
    return testsupport::readFile(testsupport::pathOf(path));
}

inline bool writeFile(const std::string& path, std::string_view bytes) {
    return testsupport::writeFile(testsupport::pathOf(path), bytes);
}

inline bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(testsupport::pathOf(path), ec);
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::pathOf(folder), ec)) {
        names.push_back(testsupport::utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string golden(const std::string& name) {
    return readFile(std::string(BW_TEST_DATA) + "/buildrun/" + name);
}

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() : m_folder("bw-build"), m_path(testsupport::utf8Of(m_folder.path())) {}

    const std::string& path() const { return m_path; }
    // A folder below this one (`relative` with '/' between its parts), made with its parents;
    // the path with native separators, without a trailing one.
    std::string folder(const std::string& relative) const {
        std::string p = m_path + testsupport::native("/" + relative);
        std::filesystem::create_directories(testsupport::pathOf(p));
        return p;
    }

private:
    testsupport::TempFolder m_folder;
    std::string m_path;
};

} // namespace bw::testsupport
