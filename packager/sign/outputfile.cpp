// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/outputfile.h"

#include "fileio/fileio.h"
#include "fileio/trust.h"
#include "text/encoding.h"

#include <cerrno>
#include <random>
#include <system_error>

namespace bw::sis {

namespace {

// Writes a file under a random temporary name in the target's own directory and renames it into
// place at the end. The calls go open, write as often as needed, then finish; without a successful
// finish the destructor closes and removes the temporary file. Keeping both names in one directory
// lets the rename replace the target without copying between file systems.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    std::random_device random;
    std::filesystem::path name = ".";
    name += target.filename();
    name += "." + std::to_string(random()) + std::to_string(random()) + ".tmp";
    return target.parent_path() / name;
}

} // namespace

OutputFile::OutputFile(const std::filesystem::path& target)
    : m_target(target), m_path(temporaryBeside(target)) {}

OutputFile::~OutputFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    if (m_created && !m_kept) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
}

bool OutputFile::open(std::string& error, bool ownerOnly) {
    if (const std::string link = fileio::refusedLink(m_target); !link.empty()) {
        error = pathText(m_target) + ": cannot write the file: " + link;
        return false;
    }
    // Exclusive: never through a link someone placed under the temporary name. A private file
    // is owner-only from its first byte (a mode set later would leave a moment to read it in);
    // any other keeps the mode of the file it replaces.
    m_file =
        ownerOnly ? fileio::createNew(m_path, true) : fileio::createReplacement(m_path, m_target);
    m_created = m_file != nullptr; // what stands at the name otherwise is not ours to remove
    return m_created || fault(error);
}

bool OutputFile::write(const std::uint8_t* data, std::size_t size, std::string& error) {
    // An empty write succeeds without touching the stream.
    return size == 0 || std::fwrite(data, 1, size, m_file) == size || fault(error);
}

bool OutputFile::finish(std::string& error) {
    std::FILE* file = m_file;
    // Cleared before closing, because a stream is gone even when fclose fails and the destructor
    // must not close it again. Buffered bytes may reach the disk only in fclose, so its result
    // decides whether the rename happens.
    m_file = nullptr;
    if (std::fclose(file) != 0) {
        return fault(error);
    }
    std::error_code ec;
    std::filesystem::rename(m_path, m_target, ec);
    if (ec) {
        error = pathText(m_target) + ": cannot write the file: " + ec.message();
        return false;
    }
    m_kept = true;
    return true;
}

// Reads errno, so it must follow the failed call directly. It returns false so that callers can
// return its result.
bool OutputFile::fault(std::string& error) const {
    error = pathText(m_target) +
            ": cannot write the file: " + std::error_code(errno, std::generic_category()).message();
    return false;
}

} // namespace bw::sis
