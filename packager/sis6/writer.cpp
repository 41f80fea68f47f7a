// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/writer.h"

#include "fileio/fileio.h"
#include "packager/format/crc.h"
#include "packager/format/temporary_file.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <ostream>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

std::uint16_t mulMod(std::uint32_t a, std::uint32_t b) {
    std::uint32_t r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x11021;
        if (b & (1u << bit))
            r ^= a;
    }
    return static_cast<std::uint16_t>(r);
}

} // namespace

std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB) {
    // With no initial value and no final XOR the CRC is linear: CRC(A B) is CRC(A) times
    // x^(8 |B|) modulo the polynomial, plus CRC(B).
    std::uint16_t power = 1;  // x^0
    std::uint16_t square = 2; // x^1, squared along the bits of 8 |B|
    for (std::uint64_t e = lengthB * 8; e != 0; e >>= 1) {
        if (e & 1)
            power = mulMod(power, square);
        square = mulMod(square, square);
    }
    return static_cast<std::uint16_t>(mulMod(crcA, power) ^ crcB);
}

WriteResult writePackage(const Package& package, const fs::path& sisPath, bool stub,
                         std::ostream* progress, unsigned threads) {
    WriteResult result;
    result.error = packageFault(package);
    if (!result.error.empty())
        return result;
    const std::vector<Payload> payloads = payloadOrder(package);

    // The head's length does not depend on the payloads' sizes, so the data can go to its place
    // while it is compressed, and the head is written over the space kept for it at the end.
    HeadResult head = buildHead(package, std::vector<PayloadSize>(payloads.size()), stub);
    if (!head.ok) {
        result.error = head.error;
        return result;
    }
    TemporaryFile file(sisPath);
    if (!file.open(result.error) || !file.write(head.bytes.data(), head.bytes.size(), result.error))
        return result;
    StoredSink sink;
    if (!stub)
        sink = [&](const std::uint8_t* data, std::size_t size, std::string& error) {
            return file.write(data, size, error);
        };
    const bool compress = (package.options & kOptNoCompress) == 0;
    const CompressResult stored = compressPayloads(payloads, compress, threads, sink);
    if (!stored.ok) {
        result.error = stored.error;
        result.line = stored.line;
        return result;
    }

    std::vector<PayloadSize> sizes;
    sizes.reserve(stored.payloads.size());
    for (const StoredPayload& p : stored.payloads)
        sizes.push_back(p.size);
    head = buildHead(package, sizes, stub);
    if (!head.ok) {
        result.error = head.error;
        return result;
    }
    std::vector<std::uint8_t>& bytes = head.bytes;
    std::uint16_t crc = crc16(bytes.data(), off::kChecksum);
    crc = crc16(bytes.data() + off::kChecksum + 2, bytes.size() - off::kChecksum - 2, crc);
    if (!stub)
        for (const StoredPayload& p : stored.payloads)
            crc = crc16Combine(crc, p.crc, p.size.stored);
    bytes[off::kChecksum] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[off::kChecksum + 1] = static_cast<std::uint8_t>(crc >> 8);
    if (!file.finish(bytes, result.error) || !file.renameOverTarget(result.error))
        return result;

    if (progress) {
        for (std::size_t i = 0; i < payloads.size(); ++i)
            *progress << "  " << printable(toUtf8(payloads[i].source->name)) << ": "
                      << sizes[i].original << " bytes, stored in " << sizes[i].stored << "\n";
    }
    result.ok = true;
    return result;
}

} // namespace bw::sis
