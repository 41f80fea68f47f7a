/*
 * Reads the file bodies of a package and the checksum over the whole file in pieces of at most
 * kChunk bytes, so memory use does not grow with the package. checkData walks the records and
 * sends each body that passes its length and range tests through streamFileData with a sink that
 * discards the bytes, so a check decodes exactly as a real read does. streamFileData copies plain
 * bodies, inflates compressed ones and stops at the first problem. Its result is a message, empty
 * on success.
 */
#include "packager/reader_data.h"

#include "packager/crc.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <zlib.h>

namespace bw::sis {

using namespace decoded;

namespace {

// Small enough that the casts to std::size_t and zlib's uInt lose nothing.
constexpr std::size_t kChunk = 64 * 1024;

} // namespace

namespace detail {

std::string at(std::uint64_t offset, const std::string& what) {
    return "offset " + hex(offset) + ": " + what;
}

// The CRC over the whole file except the checksum field and a signature block.
std::optional<std::uint16_t> fileChecksum(ByteSource& source, const Package& package) {
    // A signature pointer of 0 means there is no signature block, and the sum then runs to the end
    // of the file.
    const std::uint64_t end =
        package.header.signaturePtr != 0 ? package.header.signaturePtr : source.size();
    std::vector<std::uint8_t> buffer(kChunk);
    std::uint16_t crc = 0;
    // Continues `crc` from call to call, so separate ranges count as one run of bytes. A range of
    // 150000 bytes is read as 65536, 65536 and 18928; an empty one succeeds without reading.
    auto span = [&](std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - from));
            if (!source.read(from, buffer.data(), n)) {
                return false;
            }
            crc = crc16(buffer.data(), n, crc);
            from += n;
        }
        return true;
    };
    // The ranges must be summed in file order, as each result seeds the next. The two bytes
    // between them are the checksum itself, which cannot cover its own value.
    if (!span(0, off::kChecksum) || !span(off::kChecksum + 2, end)) {
        return std::nullopt;
    }
    return crc;
}

void checkData(ByteSource& source, ReadResult& result) {
    const Package& p = result.package;
    for (const Record& r : p.records) {
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            const FileData& d = r.data[v];
            // Position of this variant's stored length, used only in the message. With three
            // variants, the second has it at record offset + 32, and the range message below
            // points at + 44.
            const std::uint64_t field = r.offset + 28 + 4 * v;
            if (!p.compressed && d.storedLength != d.originalLength) {
                result.problems.push_back(
                    at(field, "the stored length " + std::to_string(d.storedLength) +
                                  " differs from the original length " +
                                  std::to_string(d.originalLength) + " of uncompressed data"));
                continue;
            }
            // Bodies of a stub are not read, but the length comparison above still applies to it.
            if (p.stub) {
                continue;
            }
            // Subtracting instead of adding avoids overflow, and the first test keeps the
            // subtraction from wrapping. With size 1000, pointer 900 and length 200, 200 > 100 is
            // reported.
            if (d.pointer > p.size || d.storedLength > p.size - d.pointer) {
                result.problems.push_back(at(r.offset + 28 + 4 * r.data.size() + 4 * v,
                                             "the file data (" + std::to_string(d.storedLength) +
                                                 " bytes at " + hex(d.pointer) +
                                                 ") lies outside the file (" +
                                                 std::to_string(p.size) + " bytes)"));
                continue;
            }
            std::string problem =
                streamFileData(source, p, d, [](const std::uint8_t*, std::size_t) { return true; });
            if (!problem.empty()) {
                result.problems.push_back(problem + " (file record at " + hex(r.offset) + ")");
            }
        }
    }
}

} // namespace detail

using detail::at;

std::string streamFileData(ByteSource& source, const Package& package, const FileData& data,
                           const DataSink& sink) {
    const std::uint64_t size = source.size();
    // Tested against the source's real size, whatever the caller checked before; it also ensures
    // that `end` below cannot wrap.
    if (data.pointer > size || data.storedLength > size - data.pointer) {
        return at(data.pointer, "the file data (" + std::to_string(data.storedLength) +
                                    " bytes) lies outside the file (" + std::to_string(size) +
                                    " bytes)");
    }
    std::vector<std::uint8_t> in(kChunk);
    std::uint64_t pos = data.pointer;
    const std::uint64_t end = pos + data.storedLength;
    if (!package.compressed) {
        while (pos < end) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - pos));
            if (!source.read(pos, in.data(), n)) {
                return at(pos, "cannot read the file data");
            }
            if (!sink(in.data(), n)) {
                return at(pos, "output refused");
            }
            pos += n;
        }
        return {};
    }
    // An empty body holds no zlib stream to finish, so it is valid only when nothing is expected
    // from it.
    if (data.storedLength == 0) {
        return data.originalLength == 0
                   ? std::string()
                   : at(data.pointer,
                        "no compressed data for " + std::to_string(data.originalLength) + " bytes");
    }

    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return at(data.pointer, "cannot start zlib");
    }
    // Created only after inflateInit succeeded, so that each return below frees zlib's state.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    std::vector<std::uint8_t> out(kChunk);
    std::uint64_t produced = 0;
    bool ended = false;
    while (!ended) {
        // Refills only when zlib has used up the input, because next_in still points into `in`
        // until then.
        if (z.avail_in == 0) {
            if (pos >= end) {
                return at(end, "the compressed data ends before its zlib stream does");
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - pos));
            if (!source.read(pos, in.data(), n)) {
                return at(pos, "cannot read the file data");
            }
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
            pos += n;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        // File offset of the first byte zlib has not consumed: with pos 70000 and 500 bytes left
        // over, 69500.
        const std::uint64_t inputAt = pos - z.avail_in;
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (rc == Z_BUF_ERROR && z.avail_in != 0 && z.avail_out != 0) {
            // Z_BUF_ERROR is harmless when input or output space has run out; with both left, the
            // loop would never end.
            return at(inputAt, "the compressed data is damaged (zlib makes no progress)");
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return at(inputAt, std::string("the compressed data is damaged (zlib: ") +
                                   (z.msg != nullptr ? z.msg : "error " + std::to_string(rc)) +
                                   ")");
        }
        const std::size_t got = out.size() - z.avail_out;
        produced += got;
        // Tested before the sink is called, so the sink never gets more than the original length.
        // For 100000 bytes, a first piece of 65536 passes, and a second full one makes 131072 and
        // is withheld.
        if (produced > data.originalLength) {
            return at(data.pointer, "the data inflates to more than its original length of " +
                                        std::to_string(data.originalLength) + " bytes");
        }
        if (got > 0 && !sink(out.data(), got)) {
            return at(inputAt, "output refused");
        }
    }
    // Bytes may be left in the buffer or still unread. With end and pos at 5000 and 12 bytes
    // unused, the message names offset 4988 and 12 bytes.
    if (z.avail_in != 0 || pos != end) {
        return at(pos - z.avail_in, "the zlib stream ends " +
                                        std::to_string(end - (pos - z.avail_in)) +
                                        " bytes before the stored length");
    }
    // By now the sink has received all the output, so a caller must discard what it kept when a
    // message comes back.
    if (produced != data.originalLength) {
        return at(data.pointer, "the data inflates to " + std::to_string(produced) +
                                    " bytes, not its original length of " +
                                    std::to_string(data.originalLength));
    }
    return {};
}

} // namespace bw::sis
