// SPDX-License-Identifier: GPL-3.0-or-later
// Owners, modes and links on Windows, where an access list says who may write and there are no
// sticky shared folders: what is left to judge is what stands at a name.
#include "fileio/trust.h"

#include "text/encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <system_error>

namespace bw::fileio {

std::string foreignFolderProblem(const std::string& folder) {
    std::error_code ec;
    const auto status = std::filesystem::status(sis::pathFromUtf8(folder), ec);
    if (ec) {
        return folder + ": " + ec.message();
    }
    return std::filesystem::is_directory(status) ? std::string() : folder + " is not a folder";
}

std::string refusedLink(const std::filesystem::path&) {
    return {};
}

std::FILE* createReplacement(const std::filesystem::path& path, const std::filesystem::path&) {
    // A new file takes the access list of its folder, as a replaced one had.
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::_wfdopen(fd, L"wb");
    if (file == nullptr) {
        const int error = errno;
        ::_close(fd);
        ::_wremove(path.c_str());
        errno = error;
    }
    return file;
}

} // namespace bw::fileio
