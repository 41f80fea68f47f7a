// SPDX-License-Identifier: GPL-3.0-or-later
#include "uid/e32image.h"

#include "fileio/fileio.h"
#include "packager/format/bytes.h"
#include "packager/format/crc.h"

#include <array>
#include <cstdio>

namespace bw {

namespace {

constexpr std::size_t kUidChecksumAt = 12;
constexpr std::size_t kSignatureAt = 16;
constexpr std::uint32_t kSignature = 0x434F5045; // "EPOC"
constexpr std::size_t kFlagsAt = 44;
// The header's format in the flags: 2 and above carry the security facts.
constexpr std::uint32_t kFormatShift = 24;
constexpr std::uint32_t kFormatMask = 0x0F;
constexpr std::uint32_t kFirstSymbian9Format = 2;
constexpr std::size_t kSecureIdAt = 0x80;
constexpr std::size_t kVendorIdAt = 0x84;
constexpr std::size_t kCapabilitiesAt = 0x88;

} // namespace

std::optional<E32Header> readE32Header(const std::uint8_t* bytes, std::size_t size) {
    if (size < kFlagsAt + 4) {
        return std::nullopt;
    }
    E32Header header;
    header.uid1 = sis::le32(bytes);
    header.uid2 = sis::le32(bytes + 4);
    header.uid3 = sis::le32(bytes + 8);
    if ((header.uid1 != kE32ExeUid1 && header.uid1 != kE32DllUid1) ||
        sis::le32(bytes + kUidChecksumAt) !=
            sis::uidChecksum(header.uid1, header.uid2, header.uid3) ||
        sis::le32(bytes + kSignatureAt) != kSignature) {
        return std::nullopt;
    }
    const std::uint32_t format = (sis::le32(bytes + kFlagsAt) >> kFormatShift) & kFormatMask;
    if (format >= kFirstSymbian9Format && size >= kE32HeaderBytes) {
        header.symbian9 = true;
        header.secureId = sis::le32(bytes + kSecureIdAt);
        header.vendorId = sis::le32(bytes + kVendorIdAt);
        header.capabilities = sis::le32(bytes + kCapabilitiesAt);
    }
    return header;
}

std::optional<E32Header> readE32File(const std::string& path) {
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kE32HeaderBytes> head{};
    const std::size_t n = std::fread(head.data(), 1, head.size(), file.get());
    return readE32Header(head.data(), n);
}

} // namespace bw
