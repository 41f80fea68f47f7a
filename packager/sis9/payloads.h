// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sis9/fields.h"
#include "packager/sis9/model.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The data of a Symbian OS 9 package: its files read, hashed and compressed in parallel, and
// the packages it embeds.
namespace bw::sis9 {

// One file's data as it will be stored.
struct StoredFile {
    std::array<std::uint8_t, 20> hash{};
    std::uint64_t original = 0;
    std::uint64_t stored = 0;
    bool deflated = false;
    Bytes capabilities;
    Bytes memory;                     // the deflated bytes, when they stayed in memory
    std::shared_ptr<std::FILE> spool; // else here, from offset 0
};

// Takes bytes of the package in order; returns false with `error` set to stop.
using Emit = std::function<bool(const std::uint8_t*, std::size_t, std::string& error)>;

struct StoreResult {
    bool ok = false;
    std::vector<StoredFile> files; // by data index
    std::string error;
    int line = 0;
};

// Reads every file that carries data (given by data index), on `threads` threads (0: all
// cores). Each is deflated as a zlib stream and the deflated form kept only when smaller, and
// not at all when `compress` is false. Deflated bytes stay in memory within a fixed budget and
// go to temporary files beyond it.
StoreResult storeFiles(const std::vector<const FileEntry*>& files, bool compress, unsigned threads);

// Hands the stored bytes of `file` to `emit`: the deflated bytes, or the source read again and
// checked against the hash taken the first time.
bool emitStored(const FileEntry& entry, const StoredFile& file, const Emit& emit,
                std::string& error);

// An embedded package: its controller, and where its data units lie in its file.
struct EmbeddedData {
    Bytes controller;            // the whole Controller field, DataIndex patched by the writer
    std::size_t dataIndexAt = 0; // offset of the DataIndex value in `controller`
    struct Unit {
        std::uint64_t offset = 0; // of the element's length word
        std::uint64_t size = 0;   // length words, body and padding
    };
    std::vector<Unit> units;
};

// Reads what the writer takes from an embedded package, checking its UID against `uid` and
// that every field lies inside its parent. `error` names the fault.
bool readEmbedded(const std::filesystem::path& path, std::uint32_t uid, EmbeddedData& out,
                  std::string& error);

// Copies `size` bytes from `offset` of `path` to `emit`.
bool emitRange(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t size,
               const Emit& emit, std::string& error);

// Deflates `in` as a zlib stream at the default level.
bool deflateAll(const Bytes& in, Bytes& out);

} // namespace bw::sis9
