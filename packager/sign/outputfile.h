// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bw::sis {

// A file written under a fresh name beside its target and renamed over it when complete, so
// that a failure leaves no partial file and an earlier one as it was; removed again unless it
// was renamed into place. Every error names the target and the system's reason.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `ownerOnly`: readable and writable by its owner alone, before anything is written.
    bool open(std::string& error, bool ownerOnly = false);
    bool write(const std::uint8_t* data, std::size_t size, std::string& error);
    bool finish(std::string& error);

private:
    bool fault(std::string& error) const;

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    bool m_created = false;
    bool m_kept = false;
};

} // namespace bw::sis
