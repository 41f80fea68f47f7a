// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/reader_data.h"

#include "fileio/fileio.h"
#include "packager/format/crc.h"
#include "packager/sis6/writer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace bw::sis {

using decoded::FileData;
using decoded::Record;

namespace {

// Checks the file bodies and the checksum of a decoded package, and streams single bodies to a
// sink. checkData lists the bodies the records name, has checkPlacement report the misplaced ones
// and pick those to inflate, then spreads the checksum pieces and the inflating over threads. Each
// task writes only to its own slot, so no lock is taken here, and the results are gathered in
// order after the threads are joined. The source is read from several threads at once.
// streamFileData serves both these checks and callers that want the bytes.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

} // namespace

namespace detail {

std::string at(std::uint64_t offset, const std::string& what) {
    return "offset " + hex(offset) + ": " + what;
}

namespace {

// The CRC is computed in pieces of this size, on several cores, and the pieces combined.
constexpr std::uint64_t kChecksumPiece = std::uint64_t{1024} * 1024;

// Runs run(0) .. run(count - 1) on up to `threads` threads, the calling one included.
void runTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& run) {
    // Each increment hands out one index, so no task runs twice and a slow one does not hold up
    // the rest. A worker leaves when it draws an index past the end.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            run(i);
        }
    };
    // The calling thread is a worker too: 8 threads and 3 tasks give min(8, 3) - 1 = 2 helpers.
    // With no tasks nothing is subtracted, which keeps the unsigned result from wrapping.
    // `threads` must be at least 1 when there are tasks; checkData replaces a request for 0
    // beforehand.
    const std::size_t helpers = std::min<std::size_t>(threads, count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> pool;
    // Reserving first means the vector need not grow while threads are already running.
    pool.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the others share the work
        }
    }
    // Even if no helper could be started, this call alone gets through all the tasks.
    work();
    for (std::thread& t : pool) {
        // The threads use `next` and `run` by reference, so they must finish before this function
        // returns. Joining also makes their results visible to the caller.
        t.join();
    }
}

// One file body as the records name it: where it is, and where its fields are.
struct BodyAt {
    // Points into the package's records, which must not be moved or resized while a BodyAt is in
    // use.
    const Record* record;
    std::size_t variant;
    const FileData* data;
    // The stored lengths start 28 bytes into the record, 4 bytes per variant, and the pointers
    // follow them. For a record at 0x100 with 3 variants, variant 1 has its length at 0x120 and
    // its pointer at 0x12c.
    std::uint64_t lengthField() const { return record->offset + 28 + 4 * variant; }
    std::uint64_t pointerField() const {
        return record->offset + 28 + 4 * record->data.size() + 4 * variant;
    }
};

// The original length counts as well: two records that name the same stored bytes but disagree on
// it are not the same body, and end up reported as an overlap.
bool sameBody(const FileData& a, const FileData& b) {
    return a.pointer == b.pointer && a.storedLength == b.storedLength &&
           a.originalLength == b.originalLength;
}

// The problems of the bodies that need no inflating: lengths of uncompressed data, data
// outside the file, and bodies that share stored bytes without being the same body. Fills
// `inflate` with the bodies left to inflate, each distinct body once, in record order.
void checkPlacement(const decoded::Package& p, const std::vector<BodyAt>& bodies,
                    std::vector<std::string>& problems, std::vector<std::size_t>& inflate) {
    std::vector<std::size_t> placed; // inside the file and not empty
    const std::uint64_t headerSize =
        p.layout == decoded::Layout::Release6 ? kHeaderSize : kNarrowHeaderSize;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const FileData& d = *bodies[i].data;
        // The first test that matches decides, so a body gets at most one problem here. This one
        // comes before the stub case because it needs only the record's fields, not the data.
        if (!p.compressed && d.storedLength != d.originalLength) {
            problems[i] = at(bodies[i].lengthField(),
                             "the stored length " + std::to_string(d.storedLength) +
                                 " differs from the original length " +
                                 std::to_string(d.originalLength) + " of uncompressed data");
        } else if (p.stub) {
            // a stub holds no data
        } else if (d.pointer > p.size || d.storedLength > p.size - d.pointer) {
            problems[i] = at(bodies[i].pointerField(),
                             "the file data (" + std::to_string(d.storedLength) + " bytes at " +
                                 hex(d.pointer) + ") lies outside the file (" +
                                 std::to_string(p.size) + " bytes)");
        } else if (d.storedLength > 0 && d.pointer < headerSize) {
            problems[i] = at(bodies[i].pointerField(),
                             "the file data (" + std::to_string(d.storedLength) + " bytes at " +
                                 hex(d.pointer) + ") lies inside the " +
                                 std::to_string(headerSize) + "-byte header");
        } else if (d.storedLength > 0 && p.header.signaturePtr != 0 &&
                   std::uint64_t{d.pointer} + d.storedLength > p.header.signaturePtr) {
            // The checksum stops at the signature: data after it could be changed unseen.
            problems[i] = at(bodies[i].pointerField(),
                             "the file data (" + std::to_string(d.storedLength) + " bytes at " +
                                 hex(d.pointer) + ") runs past the signature pointer " +
                                 hex(p.header.signaturePtr) + ", which the checksum stops at");
        } else if (d.storedLength > 0 || d.originalLength > 0) {
            // A body with no stored bytes but a nonzero original length is kept, so that
            // streamFileData reports it. Only one with both lengths zero drops out.
            placed.push_back(i);
        }
    }
    // By start, then length: the same body lies side by side, and a body that begins inside
    // the one before it overlaps it. Many records may name one body; it is checked once.
    std::stable_sort(placed.begin(), placed.end(), [&](std::size_t a, std::size_t b) {
        const FileData& x = *bodies[a].data;
        const FileData& y = *bodies[b].data;
        return x.pointer != y.pointer ? x.pointer < y.pointer : x.storedLength < y.storedLength;
    });
    std::vector<std::size_t> distinct;
    std::uint64_t reach = 0;  // the end of the stored bytes claimed so far
    std::size_t claimant = 0; // the body that claims them
    // Until a body with stored bytes has been seen, `claimant` is just an initial value and must
    // not be compared with.
    bool anyClaimed = false;
    for (const std::size_t i : placed) {
        const FileData& d = *bodies[i].data;
        if (anyClaimed && sameBody(d, *bodies[claimant].data)) {
            continue;
        }
        // After a body at 0x200 of 0x100 bytes, `reach` is 0x300: one at 0x280 overlaps, one at
        // 0x300 does not. A body reported here is not inflated and leaves `reach` and `claimant`
        // unchanged.
        if (anyClaimed && d.storedLength > 0 && d.pointer < reach) {
            const BodyAt& other = bodies[claimant];
            problems[i] =
                at(bodies[i].pointerField(),
                   "the file data (" + std::to_string(d.storedLength) + " bytes at " +
                       hex(d.pointer) + ") overlaps the file data at " + hex(other.data->pointer) +
                       " of the file record at " + hex(other.record->offset));
            continue;
        }
        distinct.push_back(i);
        if (d.storedLength > 0) {
            reach = d.pointer + std::uint64_t{d.storedLength};
            claimant = i;
            anyClaimed = true;
        }
    }
    // Goes back from file position to record order, as the indices follow the records.
    std::sort(distinct.begin(), distinct.end());
    // Uncompressed bodies have nothing to inflate, so `inflate` stays empty for them.
    if (p.compressed) {
        inflate = std::move(distinct);
    }
}

} // namespace

// Adds to `result.problems` and sets `computedChecksum`; it does not touch `ok` or `decoded`. The
// records must stay unchanged throughout, since the body list points into them.
void checkData(ByteSource& source, ReadResult& result, unsigned threads) {
    const decoded::Package& p = result.package;
    std::vector<BodyAt> bodies;
    for (const Record& r : p.records) {
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            bodies.push_back({&r, v, &r.data[v]});
        }
    }
    // One slot per body. A body that fails placement is not inflated, so a slot is never written
    // by both steps.
    std::vector<std::string> problems(bodies.size());
    std::vector<std::size_t> inflate;
    checkPlacement(p, bodies, problems, inflate);

    // The checksum's pieces and the bodies to inflate share the cores.
    const std::uint64_t end = p.header.signaturePtr != 0 ? p.header.signaturePtr : source.size();
    struct Piece {
        std::uint64_t from, to;
        std::uint16_t crc = 0;
        bool read = false;
    };
    // The two bytes of the checksum field are left out of the sum: the first piece ends before
    // them and the next starts after them. If the end is no further than that, the first piece is
    // the only one.
    std::vector<Piece> pieces{{0, off::kChecksum}};
    for (std::uint64_t from = off::kChecksum + 2; from < end; from += kChecksumPiece) {
        // The last piece may be short: 2.5 MiB after the field make pieces of 1, 1 and 0.5 MiB.
        pieces.push_back({from, std::min(end, from + kChecksumPiece)});
    }
    const unsigned workers = threads == 0 ? fileio::usableCores() : threads;
    // The low task numbers are checksum pieces and the rest are bodies: with 5 pieces, task 6 is
    // inflate[1]. `pieces` no longer grows, so references into it stay valid.
    runTasks(pieces.size() + inflate.size(), workers, [&](std::size_t task) {
        if (task < pieces.size()) {
            Piece& piece = pieces[task];
            std::vector<std::uint8_t> buffer(kChunk);
            std::uint16_t crc = 0;
            for (std::uint64_t pos = piece.from; pos < piece.to;) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, piece.to - pos));
                if (!source.read(pos, buffer.data(), n)) {
                    // Leaves `read` false, which is noticed once all tasks are done.
                    return;
                }
                crc = crc16(buffer.data(), n, crc);
                pos += n;
            }
            piece.crc = crc;
            piece.read = true;
            return;
        }
        const BodyAt& body = bodies[inflate[task - pieces.size()]];
        // Only the verdict matters here, so the sink discards the bytes and asks for more.
        const std::string problem = streamFileData(
            source, p, *body.data, [](const std::uint8_t*, std::size_t) { return true; });
        if (!problem.empty()) {
            problems[inflate[task - pieces.size()]] =
                problem + " (file record at " + hex(body.record->offset) + ")";
        }
    });

    // The slots are in record order, so the list does not depend on which thread finished first.
    for (const std::string& problem : problems) {
        if (!problem.empty()) {
            result.problems.push_back(problem);
        }
    }
    std::uint16_t crc = 0;
    bool read = true;
    for (const Piece& piece : pieces) {
        read = read && piece.read;
        // Each piece's CRC was started from 0, so the pieces must be joined in file order, each
        // with its own length.
        crc = crc16Combine(crc, piece.crc, piece.to - piece.from);
    }
    // A sum with a piece missing means nothing, so `computedChecksum` is not set. The problems of
    // the bodies are already in the list.
    if (!read) {
        result.problems.push_back(at(0, "cannot read the file to check its checksum"));
        return;
    }
    result.package.computedChecksum = crc;
    if (crc != p.header.checksum) {
        result.problems.push_back(at(off::kChecksum, "the checksum " + hex(p.header.checksum, 4) +
                                                         " does not match the contents (" +
                                                         hex(crc, 4) + ")"));
    }
}

} // namespace detail

using detail::at;

// The sink may have received data before a problem is found, and a body that is too short is
// noticed only at its end. Output is complete only if the returned string is empty.
std::string streamFileData(ByteSource& source, const decoded::Package& package,
                           const FileData& data, const DataSink& sink) {
    const std::uint64_t size = source.size();
    // The pointer is tested first so that the subtraction cannot wrap. With a size of 1000 and a
    // pointer of 900, a length of 200 fails because only 100 bytes remain.
    if (data.pointer > size || data.storedLength > size - data.pointer) {
        return at(data.pointer, "the file data (" + std::to_string(data.storedLength) +
                                    " bytes) lies outside the file (" + std::to_string(size) +
                                    " bytes)");
    }
    // One fixed buffer bounds the memory whatever the body's length, and its size fits zlib's uInt
    // counters.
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
    // An empty body has no zlib stream at all. It is settled here because the loop below would
    // report it as cut short.
    if (data.storedLength == 0) {
        return data.originalLength == 0
                   ? std::string()
                   : at(data.pointer,
                        "no compressed data for " + std::to_string(data.originalLength) + " bytes");
    }

    // Zeroed fields make zlib use its default allocators and start without input.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return at(data.pointer, "cannot start zlib");
    }
    // Set up only after inflateInit has succeeded; it releases zlib's state on each return below.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    std::vector<std::uint8_t> out(kChunk);
    std::uint64_t produced = 0;
    bool ended = false;
    while (!ended) {
        // Refills only when zlib has used all its input, as reading earlier would overwrite bytes
        // it still needs.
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
        // `pos` is already past the whole chunk, so the unused input is taken off: 0x10200 with
        // 0x200 bytes left gives 0x10000.
        const std::uint64_t inputAt = pos - z.avail_in;
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (rc == Z_BUF_ERROR && z.avail_in != 0 && z.avail_out != 0) {
            // Z_BUF_ERROR is normal when input or output has run out, and the next round supplies
            // more. With room left in both, another round would change nothing and the loop would
            // not end.
            return at(inputAt, "the compressed data is damaged (zlib makes no progress)");
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return at(inputAt, std::string("the compressed data is damaged (zlib: ") +
                                   (z.msg != nullptr ? z.msg : "error " + std::to_string(rc)) +
                                   ")");
        }
        const std::size_t got = out.size() - z.avail_out;
        produced += got;
        // Tested before the sink is called, so it never receives more than the original length,
        // and a small stream that expands enormously is stopped within one chunk.
        if (produced > data.originalLength) {
            return at(data.pointer, "the data inflates to more than its original length of " +
                                        std::to_string(data.originalLength) + " bytes");
        }
        if (got > 0 && !sink(out.data(), got)) {
            return at(inputAt, "output refused");
        }
    }
    // Bytes after the end of the stream may be left in the buffer or not yet read, hence both
    // tests. With `end` and `pos` at 1000 and 12 bytes unused, the message says 12.
    if (z.avail_in != 0 || pos != end) {
        return at(pos - z.avail_in, "the zlib stream ends " +
                                        std::to_string(end - (pos - z.avail_in)) +
                                        " bytes before the stored length");
    }
    // Too much output was caught in the loop, so only a short body gets here.
    if (produced != data.originalLength) {
        return at(data.pointer, "the data inflates to " + std::to_string(produced) +
                                    " bytes, not its original length of " +
                                    std::to_string(data.originalLength));
    }
    return {};
}

} // namespace bw::sis
