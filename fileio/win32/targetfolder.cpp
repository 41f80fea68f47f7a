// SPDX-License-Identifier: GPL-3.0-or-later
// The extraction folder on Windows.
#include "fileio/targetfolder.h"

#include "fileio/targetfolder_parts.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace bw::fileio {

using namespace folder;
using sis::pathText;
using sis::printable;

namespace {

std::filesystem::path hostComponent(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

} // namespace

struct TargetFolder::System {
    bool open = false;
};

// Without descriptors for folders, each folder component is looked at before it is used, so that
// a link is refused; a link made between the look and the use is not caught here. The file
// itself is created under a new name that no link can hold, and without -o moved only onto a
// name that is free.
TargetFolder::TargetFolder(const std::filesystem::path& folder, const std::string& temporaryPrefix,
                           std::string& error)
    : m_system(std::make_unique<System>()), m_path(folder), m_temporaryPrefix(temporaryPrefix) {
    error = makeFolder(folder, m_made);
    m_system->open = error.empty();
}

TargetFolder::~TargetFolder() = default;

std::string TargetFolder::write(const std::string& relative, const FileFiller& fill,
                                const ReplaceRules& rules) {
    const std::vector<std::string> parts = components(relative);
    if (!m_system->open || !validParts(parts)) {
        return shown(m_path, parts, parts.size()) + ": not a path below the folder";
    }
    std::error_code ec;
    std::filesystem::path dir = m_path;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        dir /= hostComponent(parts[i]);
        const auto status = std::filesystem::symlink_status(dir, ec);
        if (std::filesystem::is_symlink(status)) {
            return shown(m_path, parts, i + 1) + ": is a symbolic link, not followed";
        }
        if (!std::filesystem::exists(status)) {
            if (std::filesystem::create_directory(dir, ec)) {
                m_made.push_back(dir);
            }
            if (ec) {
                return shown(m_path, parts, i + 1) + ": " + ec.message();
            }
        } else if (!std::filesystem::is_directory(status)) {
            return shown(m_path, parts, i + 1) + ": is not a folder";
        }
    }
    const std::filesystem::path target = dir / hostComponent(parts.back());
    const std::string targetText = shown(m_path, parts, parts.size());
    const auto status = std::filesystem::symlink_status(target, ec);
    if (std::filesystem::exists(status)) {
        if (std::filesystem::is_symlink(status)) {
            return targetText + ": is a symbolic link, not followed";
        }
        if (!rules.keepPath.empty() && std::filesystem::equivalent(target, rules.keepPath, ec)) {
            return targetText + ": is the package being read; not replaced";
        }
        if (!rules.overwrite) {
            return targetText + ": already exists; not replaced";
        }
    }
    // _O_EXCL refuses any name that exists, a link included.
    std::filesystem::path temp;
    int fd = -1;
    int openError = 0;
    for (int k = 0; k < kTemporaryNames && fd < 0; ++k) {
        temp = dir / (m_temporaryPrefix + std::to_string(k) + ".part");
        fd = ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        openError = errno;
        if (fd < 0 && openError != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return printable(pathText(temp)) + ": " + reason(openError);
    }
    std::string writeError;
    const std::string problem = fill([&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
            const int n = ::_write(fd, data, chunk);
            if (n <= 0) {
                writeError = targetText + ": " + reason(n == 0 ? ENOSPC : errno);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    });
    const int closeError = ::_close(fd) == 0 ? 0 : errno;
    if (problem.empty() && writeError.empty() && closeError != 0) {
        writeError = targetText + ": " + reason(closeError);
    }
    std::error_code ignored;
    if (!problem.empty() || !writeError.empty()) {
        std::filesystem::remove(temp, ignored);
        return writeError.empty() ? problem : writeError;
    }
    // Without -o the move itself refuses a name that appeared since the look above: the C
    // library's rename never replaces a file on Windows.
    int moveError = 0;
    if (rules.overwrite) {
        std::filesystem::rename(temp, target, ec);
        moveError = ec ? ec.value() : 0;
    } else if (::_wrename(temp.c_str(), target.c_str()) != 0) {
        moveError = errno;
    }
    if (moveError != 0) {
        std::filesystem::remove(temp, ignored); // its own error must not hide the move's
        if (!rules.overwrite && (moveError == EEXIST || moveError == EACCES) &&
            std::filesystem::exists(std::filesystem::symlink_status(target, ignored))) {
            return targetText + ": already exists; not replaced";
        }
        return targetText + ": " + (rules.overwrite ? ec.message() : reason(moveError));
    }
    return {};
}

} // namespace bw::fileio
