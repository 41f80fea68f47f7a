// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/temporary_file.h"

#include "fileio/fileio.h"
#include "fileio/trust.h"
#include "text/encoding.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Takes an errno value, which the generic category's messages describe.
std::string osError(int code) {
    return std::generic_category().message(code);
}

// The name stays in the target's own folder so that the later rename does not cross file systems.
// A target app.sis gives .app.sis., 16 hex digits and .tmp; hex holds those digits and the closing
// null.
fs::path temporaryBeside(const fs::path& target) {
    std::random_device rd;
    const auto tag = (std::uint64_t{rd()} << 32) ^ rd();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
    fs::path name(".");
    name += target.filename();
    name += std::string(".") + hex + ".tmp";
    return target.parent_path() / name;
}

} // namespace

TemporaryFile::TemporaryFile(const fs::path& target)
    : m_target(target), m_path(temporaryBeside(target)) {}

// Closes before removing, as Windows does not delete a file that is open this way. Without a
// successful rename the temporary file goes.
TemporaryFile::~TemporaryFile() {
    if (m_file)
        std::fclose(m_file);
    if (!m_kept) {
        std::error_code ec;
        fs::remove(m_path, ec);
    }
}

// Must succeed before write or finish, which use m_file unchecked.
bool TemporaryFile::open(std::string& error) {
    if (const std::string link = fileio::refusedLink(m_target); !link.empty()) {
        error = "cannot write file " + pathText(m_target) + ": " + link;
        return false;
    }
    m_file = fileio::createReplacement(m_path, m_target);
    return m_file || fault(errno, error);
}

bool TemporaryFile::write(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size)
        return fault(errno, error);
    // After 3 MiB and then 2 MiB the gap is 5 MiB, so write-out starts and m_startedTo moves up to
    // 5 MiB.
    m_written += size;
    return m_written - m_startedTo < kWriteOutStep || startWriteOut(error);
}

bool TemporaryFile::finish(const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        return fault(errno, error);
    if (!write(bytes.data(), bytes.size(), error))
        return false;
    std::FILE* file = m_file;
    // Cleared before fclose, which ends the stream even when it fails; the destructor would
    // otherwise close it twice.
    m_file = nullptr;
    if (std::fclose(file) != 0)
        return fault(errno, error);
    return true;
}

// Call after finish, so that buffered bytes are in the file first.
bool TemporaryFile::renameOverTarget(std::string& error) {
    std::error_code ec;
    fs::rename(m_path, m_target, ec);
    if (ec) {
        error = "cannot write file " + pathText(m_target) + ": " + ec.message();
        return false;
    }
    m_kept = true;
    return true;
}

bool TemporaryFile::startWriteOut(std::string& error) {
    if (std::fflush(m_file) != 0)
        return fault(errno, error);
    fileio::startWriteOut(m_file, m_startedTo, m_written - m_startedTo);
    m_startedTo = m_written;
    return true;
}

// Returns false so that callers can report and fail in one return statement.
bool TemporaryFile::fault(int code, std::string& error) const {
    error = "cannot write file " + pathText(m_target) + ": " + osError(code);
    return false;
}

} // namespace bw::sis
