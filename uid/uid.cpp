// SPDX-License-Identifier: GPL-3.0-or-later
#include "uid/uid.h"

#include "fileio/fileio.h"
#include "packager/format/crc.h"
#include "packager/phone/installcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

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

constexpr std::uint32_t kSymbian9Uid1 = 0x10201A7A;

std::uint32_t littleEndian(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The four UIDs of a header, and whether the fourth is the checksum of the other three.
struct Uids {
    std::uint32_t uid1 = 0;
    std::uint32_t uid2 = 0;
    std::uint32_t uid3 = 0;
    bool checked = false;
};

Uids uidsOf(const std::uint8_t* head, std::size_t size) {
    if (size < 16) {
        return {};
    }
    Uids uids{littleEndian(head), littleEndian(head + 4), littleEndian(head + 8), false};
    uids.checked = littleEndian(head + 12) == sis::uidChecksum(uids.uid1, uids.uid2, uids.uid3);
    return uids;
}

// A Symbian OS 9 package starts with the same UID1 whatever it installs: its own UID is the
// third. Only the whole header, checksum included, says the file is one: anything else that
// happens to start with those bytes keeps its first four.
bool isSymbian9Header(const std::uint8_t* head, std::size_t size) {
    const Uids uids = uidsOf(head, size);
    return uids.checked && uids.uid1 == kSymbian9Uid1 && uids.uid2 == 0;
}

constexpr std::uint32_t kNarrowUid2 = 0x1000006D;
constexpr std::uint32_t kUnicodeUid2 = 0x10003A12;
constexpr std::uint32_t kReleaseUid3 = 0x10000419;

// A release-6 (or older) package: its own UID is the first.
bool isReleaseHeader(const std::uint8_t* head, std::size_t size) {
    const Uids uids = uidsOf(head, size);
    return uids.checked && (uids.uid2 == kNarrowUid2 || uids.uid2 == kUnicodeUid2) &&
           uids.uid3 == kReleaseUid3;
}

// An executable or a library built for the phone, whose UID checksum holds.
bool isExecutable(const std::uint8_t* head, std::size_t size) {
    const std::optional<phone::ImageFacts> facts = phone::readImageFacts(head, size);
    return facts && facts->isSoundCode();
}

} // namespace

std::optional<std::uint32_t> packageUid(const std::string& path) {
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> head{};
    const std::size_t n = std::fread(head.data(), 1, head.size(), file.get());
    if (isSymbian9Header(head.data(), n)) {
        return littleEndian(head.data() + 8);
    }
    if (isReleaseHeader(head.data(), n)) {
        return littleEndian(head.data());
    }
    return std::nullopt;
}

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
    // Enough for a Symbian OS 9 package's header and for an executable's.
    std::array<std::uint8_t, phone::kImageHeaderBytes> head{};
    const std::size_t n = std::fread(head.data(), 1, head.size(), file.get());
    if (n < 4) {
        if (std::ferror(file.get())) {
            result.error = "Cannot read " + path + ": " + std::strerror(errno);
        } else {
            result.error = "Cannot take a UID from " + path + ": it holds " + std::to_string(n) +
                           (n == 1 ? " byte" : " bytes") + ", a package starts with four";
        }
        return result;
    }
    // A package of Symbian OS 9 and an executable both name their own UID third.
    const bool thirdUid = isSymbian9Header(head.data(), n) || isExecutable(head.data(), n);
    const std::size_t at = thirdUid ? 8 : 0;
    result.uid = uidText({head[at], head[at + 1], head[at + 2], head[at + 3]});
    return result;
}

} // namespace bw
