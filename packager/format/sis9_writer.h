// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/sis9_fields.h"
#include "packager/format/sis9_model.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The Symbian OS 9 package writer.
namespace bw::sis9 {

// The most bytes a controller may have before compression; it bounds the memory the writer and
// a reader spend on it. An embedded package's controller counts in its parent's.
inline constexpr std::uint64_t kMaxControllerBytes = std::uint64_t{32} * 1024 * 1024;
// IF blocks nest at most this deep, and packages embed each other at most this deep (the
// installer's own limit), so that no writer or reader of the tree can run out of stack.
inline constexpr int kMaxBlockDepth = 64;
inline constexpr int kMaxEmbeddingDepth = 8;
// Fields nest at most this deep in any package: the blocks, their conditions and the embedded
// packages all fit well within it.
inline constexpr int kMaxFieldDepth = 1024;

struct WriteResult {
    bool ok = false;
    std::string error; // the file or limit at fault, with the system's reason
    int line = 0;      // the script line of the file at fault; 0 when no one line is
};

// Reads, hashes and compresses every file (in parallel on `threads` threads, 0 meaning all
// cores, memory bounded by a few buffers per thread), reads the embedded packages, and writes
// the package to a temporary file beside `sisPath` that is then renamed over it. On failure the
// temporary file is removed and an existing `sisPath` is left as it was. The output depends on
// nothing but the package and the contents of its files.
WriteResult writePackage(const Package& package, const std::filesystem::path& sisPath,
                         unsigned threads = 0);

// The capability words of an executable from the first bytes of its image header: empty when
// it is no Symbian OS executable image or declares none.
Bytes executableCapabilities(const std::uint8_t* head, std::size_t size);

} // namespace bw::sis9
