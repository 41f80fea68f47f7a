// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/textfile.h"

#include "fileio/fileio.h"
#include "platform/files.h"
#include "platform/system.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace bw {

namespace {

// Reports C stream and file system errors as Failure values that callers test. A TextFile goes
// through create, writeLine and close on one stream, and the first failure that fail records
// blocks later writes until the next create. writeWholeFile and readWholeFile open, transfer and
// close within one call. errno is cleared before an open, write or close whose error is reported,
// so a nonzero value afterwards is not left over from earlier work; EIO stands in when none was
// set.
Failure failureOf(int number, std::string_view what, const std::string& path) {
    return {number,
            std::string(what) + " " + path + ": " + std::generic_category().message(number)};
}

} // namespace

TextFile::~TextFile() {
    close();
}

bool TextFile::create(const std::string& path) {
    close();
    m_path = path;
    // Reset only after the close above, as a failing close of the earlier file would set these
    // again and block the new file's writes.
    m_failed = false;
    m_failure = {};
    errno = 0;
    m_file = platform::createAnew(path);
    if (m_file == nullptr) {
        return fail("Cannot create");
    }
    return true;
}

bool TextFile::writeLine(std::string_view text) {
    // With no file open this returns false but records nothing, so failed() can still be false.
    if (m_file == nullptr || m_failed) {
        return false;
    }
    std::string bytes = platform::toNarrow(std::string(text));
    bytes += "\r\n";
    errno = 0;
    // fwrite may only fill the stream's buffer, so a full disk can first show in fflush.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size() ||
        std::fflush(m_file) != 0) {
        return fail("Cannot write");
    }
    return true;
}

bool TextFile::close() {
    if (m_file == nullptr) {
        return !m_failed;
    }
    errno = 0;
    const int rc = std::fclose(m_file);
    // fclose ends the stream even when it fails, so the pointer goes before the result is looked
    // at; a repeated close then only returns the earlier outcome.
    m_file = nullptr;
    if (rc != 0 && !m_failed) {
        return fail("Cannot close");
    }
    return !m_failed;
}

bool TextFile::fail(std::string_view what) {
    if (!m_failed) {
        m_failed = true;
        m_failure = failureOf(errno != 0 ? errno : EIO, what, m_path);
    }
    return false;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, Failure& failure) {
    const std::filesystem::path p = platform::toPath(path);
    std::error_code ec;
    std::filesystem::remove(p, ec);
    // Removing a name that does not exist leaves ec clear, so a first write passes here.
    if (ec) {
        failure = failureOf(ec.value(), "Cannot replace", path);
        return false;
    }
    errno = 0;
    std::FILE* file = platform::createAnew(path);
    if (file == nullptr) {
        failure = failureOf(errno != 0 ? errno : EIO, "Cannot create", path);
        return false;
    }
    errno = 0;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Saved because errno is cleared again for fclose; when both steps fail, the write's number is
    // the one reported.
    const int writeErrno = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
        return true;
    }
    failure =
        failureOf(!written ? (writeErrno != 0 ? writeErrno : EIO) : (errno != 0 ? errno : EIO),
                  "Cannot write", path);
    std::filesystem::remove(p, ec);
    return false;
}

FileText readWholeFile(const std::string& path) {
    FileText result;
    errno = 0;
    std::FILE* file = fileio::open(path, fileio::Mode::Read);
    if (file == nullptr) {
        result.failure = failureOf(errno != 0 ? errno : EIO, "Cannot open", path);
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        result.text.append(buffer, got);
    }
    // fread returns 0 both at the end and on an error, so ferror tells them apart, and errno is
    // saved before fclose can change it.
    const bool readError = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (readError) {
        result.failure = failureOf(readErrno != 0 ? readErrno : EIO, "Cannot read", path);
        result.text.clear();
        return result;
    }
    result.ok = true;
    return result;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        // Skips the LF of a CR LF pair so that it does not end a second, empty line: "a\r\n\nb"
        // gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

} // namespace bw
