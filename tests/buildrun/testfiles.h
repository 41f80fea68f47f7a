#pragma once

#include "tests/support/files.h"
#include "tests/support/tempfolder.h"

#include <filesystem>
#include <string>

// Real files for the build tests: a temporary folder per test and whole-file reads and writes.
namespace bw::test {

using testsupport::readFile;
using testsupport::writeFile;

inline bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline std::string golden(const std::string& name) {
    return readFile(std::string(BW_TEST_DATA) + "/buildrun/" + name);
}

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() : m_folder("bw-build"), m_path(m_folder.path().string()) {}

    const std::string& path() const { return m_path; }
    // A folder below this one, made with its parents; the path without a trailing separator.
    std::string folder(const std::string& relative) const {
        const std::string p = m_path + "/" + relative;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    testsupport::TempFolder m_folder;
    std::string m_path;
};

} // namespace bw::test
