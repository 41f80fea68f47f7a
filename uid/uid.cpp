// SPDX-License-Identifier: GPL-3.0-or-later
#include "uid/uid.h"

#include "fileio/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bw {

namespace {

// The byte in upper-case hexadecimal without leading zeros: one or two digits.
std::string hexDigits(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (value >= 0x10) {
        text += kDigits[value >> 4];
    }
    text += kDigits[value & 0x0F];
    return text;
}

} // namespace

std::string forstr(const std::string& text) {
    return text.size() < 2 ? "0" + text : text;
}

std::string uidText(const std::array<std::uint8_t, 4>& firstBytes) {
    std::string text;
    for (auto it = firstBytes.rbegin(); it != firstBytes.rend(); ++it) {
        text += forstr(hexDigits(*it));
    }
    return text;
}

UidRead readUid(const std::string& path) {
    UidRead result;
    errno = 0;
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        result.error = "Cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (n < bytes.size()) {
        if (std::ferror(file.get())) {
            result.error = "Cannot read " + path + ": " + std::strerror(errno);
        } else {
            result.error = "Cannot take a UID from " + path + ": it holds " + std::to_string(n) +
                           (n == 1 ? " byte" : " bytes") + ", a package starts with four";
        }
        return result;
    }
    result.uid = uidText(bytes);
    return result;
}

} // namespace bw
