// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/model.h"
#include "packager/sis6/payloads.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// The release-6 package writer.
namespace bw::sis {

// Every payload of the package in the order the code block holds them: records in stored
// (reversed) order, and each record's variants in stored (reversed) order. FN lines have none.
std::vector<Payload> payloadOrder(const Package& package);

// What keeps the package from being written so that the reader takes it: a count beyond its
// 16-bit field, a condition deeper than kMaxConditionDepth, more than kMaxOptions options in a
// line, or a list without one entry per language (a package without a header has no names).
// Empty when there is nothing.
std::string packageFault(const Package& package);

struct HeadResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes; // header, languages, records, ..., strings; checksum 0
    std::string error;               // what limit of the format the package exceeds
};

// Lays out everything before the code block, given the sizes of the payloads in payloadOrder.
// Fails, with a message naming the limit, when packageFault finds a fault, when it comes to
// more than kMaxStructureBytes, or when a size or offset does not fit its field. The length of
// the result does not depend on the sizes.
HeadResult buildHead(const Package& package, const std::vector<PayloadSize>& sizes, bool stub);

// The CRC of A followed by B, from the CRC of A and the CRC and length of B.
std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB);

struct WriteResult {
    bool ok = false;
    std::string error; // the file or limit at fault, with the system's reason
    int line = 0;      // the script line of the file at fault; 0 when no one line is
};

// Checks the package with packageFault before any work, then reads, converts and compresses
// every payload (in parallel, `threads` 0 meaning all cores, memory bounded by a few buffers
// per thread) into a temporary file beside `sisPath`, the data going out while later payloads
// are still compressed, and renames it over `sisPath`. On failure the temporary file is
// removed and an existing `sisPath` is left as it was.
WriteResult writePackage(const Package& package, const std::filesystem::path& sisPath, bool stub,
                         std::ostream* progress = nullptr, unsigned threads = 0);

} // namespace bw::sis
