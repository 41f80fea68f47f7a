#pragma once

#include "packager/package.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// The release-6 package writer.
namespace bw::sis {

// The stored (compressed, or raw under NC) and original size of one payload.
struct PayloadSize {
    std::uint64_t stored = 0;
    std::uint64_t original = 0;
};

// One payload: a variant of a file line that carries data, in code-block order.
struct Payload {
    const PackageLine* line = nullptr;
    const FileSource* source = nullptr;
};

// Every payload of the package in the order the code block holds them: records in stored
// (reversed) order, and each record's variants in stored (reversed) order. FN lines have none.
std::vector<Payload> payloadOrder(const Package& package);

struct HeadResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes; // header, languages, records, ..., strings; checksum 0
    std::string error;               // what limit of the format the package exceeds
};

// Lays out everything before the code block, given the sizes of the payloads in payloadOrder.
// Fails, with a message naming the limit, when a count, size or offset does not fit its field.
HeadResult buildHead(const Package& package, const std::vector<PayloadSize>& sizes, bool stub);

// The CRC of A followed by B, from the CRC of A and the CRC and length of B.
std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB);

struct WriteResult {
    bool ok = false;
    std::string error; // the file or limit at fault, with the system's reason
    int line = 0;      // the script line of the file at fault; 0 when no one line is
};

// Reads, converts and compresses every payload (in parallel, `threads` 0 meaning all cores,
// memory bounded by a few buffers per thread), then writes the package to a temporary file
// beside `sisPath` and renames it over `sisPath`. On failure the temporary file is removed
// and an existing `sisPath` is left as it was.
WriteResult writePackage(const Package& package, const std::filesystem::path& sisPath, bool stub,
                         std::ostream* progress = nullptr, unsigned threads = 0);

} // namespace bw::sis
