// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reading and compressing the payloads of a package, in parallel, with the stored bytes handed
// on in code-block order while the later payloads are still being compressed.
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

struct StoredPayload {
    PayloadSize size;
    std::uint16_t crc = 0; // of the stored bytes
};

// Takes the stored bytes of the payloads, back to back in payload order; never called by two
// threads at once. Returns false with `error` set to stop the work.
using StoredSink = std::function<bool(const std::uint8_t*, std::size_t, std::string& error)>;

struct CompressResult {
    bool ok = false;
    std::vector<StoredPayload> payloads; // in payload order
    std::string error;                   // the file at fault, with the system's reason
    int line = 0;                        // its script line; 0 when no one line is at fault
};

// Reads every payload, converts FT texts, and compresses unless `compress` is false, on
// `threads` threads (0: the cores the process may use). Large files start first so that none is
// left alone at the end. The stored bytes go to `sink` (none: sizes and CRCs only) as soon as all
// before them have gone. Memory stays within a few buffers per thread: output that cannot go yet
// waits in a bounded amount of memory and beyond it in temporary files.
CompressResult compressPayloads(const std::vector<Payload>& payloads, bool compress,
                                unsigned threads, const StoredSink& sink);

} // namespace bw::sis
