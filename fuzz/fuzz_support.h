// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/installcheck.h"
#include "packager/phone/verdict.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

// What the fuzz targets share: a folder of their own for the files they write, and a way to
// stop loudly when a property fails, so that the fuzzer keeps the input; the install check's
// properties, which both package readers feed.
namespace bw::fuzz {

// A folder below the fastest temporary folder, made once per process for all its runs and
// removed when the process ends.
class WorkFolder {
public:
    explicit WorkFolder(const char* target) {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        m_path =
            base / ("bw-" + std::string(target) + "-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_path, ec);
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline const std::filesystem::path& workFolder(const char* target) {
    static const WorkFolder folder(target);
    return folder.path();
}

// Scripts that name files outside the source folder would read the host's files.
inline bool namesHostFiles(std::u16string_view text) {
    for (const std::u16string_view place : {u"/proc", u"/sys", u"/dev", u"/run", u"/tmp"}) {
        if (text.find(place) != std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what.c_str());
    std::abort();
}

// The install check on a sound package's description: the verdict names a refusal exactly
// when the check finds one, and every finding says what it concerns.
inline void checkPhone(const phone::InstallInput& input) {
    const phone::Date date{2027, 1, 2};
    const std::vector<phone::Finding> findings = phone::checkInstall(input, date);
    std::ostringstream verdict;
    phone::printVerdict(findings, date, verdict);
    if (phone::refuses(findings) != (verdict.str().find("\n  Refused: ") != std::string::npos)) {
        broken("the verdict and the refusals disagree");
    }
    for (const phone::Finding& f : findings) {
        if (f.rule.empty() || f.subject.empty() || f.text.empty()) {
            broken("a finding without its rule, subject or text");
        }
    }
}

} // namespace bw::fuzz
