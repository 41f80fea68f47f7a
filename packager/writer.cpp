/*
 * Builds a package file from a Package: payloads are read, optionally deflated and spooled by
 * worker threads, the head is laid out from the resulting sizes, and both are joined under one
 * checksum. writePackage drives this in that order, because the head needs each stored size before
 * its data pointers can be computed. payloadOrder fixes the one payload sequence that jobs, sizes,
 * data pointers and the file body share. Lines, languages and their texts are stored in reverse of
 * the Package's order, so a change of direction in one place must be made in all of them.
 */
#include "packager/writer.h"

#include "packager/crc.h"
#include "packager/pkgtext.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <zlib.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// Largest value a 32-bit size or offset field can hold; sums are kept in 64 bits and compared with
// this before they are narrowed.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kChunk = 256 * 1024;
// FT texts are read whole to convert them; anything larger is no text to show on a phone.
constexpr std::uint64_t kMaxTextSize = 16 * 1024 * 1024;

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped without
// notice, so ranges have to be checked beforehand.
void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}
// Overwrites four bytes already in `out`, low byte first; at + 4 must not exceed its size.
void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// UTF-16 code units, low byte first, without terminator or length. StringBlock::add then records
// the length in bytes, so a text of three units counts as 6.
std::vector<std::uint8_t> wide(std::u16string_view s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() * 2);
    for (const char16_t c : s)
        put16(out, c);
    return out;
}

// Counts the nodes of the tree including `e`, and adds to `primitives` those for which writeExpr
// emits two extra words. `primitives` accumulates over the recursion, so the caller has to start
// it at zero.
std::size_t exprNodes(const Expr& e, std::size_t& primitives) {
    const bool primitive =
        e.type == ExprType::String || e.type == ExprType::Attribute || e.type == ExprType::Number;
    if (primitive)
        ++primitives;
    std::size_t n = 1;
    for (const Expr& a : e.args)
        n += exprNodes(a, primitives);
    return n;
}

// Bytes writeExpr will emit for `e`: four for each node's type and eight more for a primitive. An
// operator over two primitives has 3 nodes, so 4 * 3 + 8 * 2 = 28.
std::uint64_t exprSize(const Expr& e) {
    std::size_t primitives = 0;
    const std::size_t nodes = exprNodes(e, primitives);
    return 4 * std::uint64_t{nodes} + 8 * std::uint64_t{primitives};
}

// Size of what buildHead writes for this line, needed before any record exists because the strings
// lie behind all records. A File takes 4 + 4 + 4 for kind, type and details, 8 each for source,
// destination and mime, and 12 for its one source: 48. The multi-language form repeats the 12 for
// each source. If a record layout changes here or in buildHead alone, the pointers to later parts
// are off.
std::uint64_t recordSize(const PackageLine& line, std::uint64_t languages) {
    switch (line.kind) {
    case RecordType::File:
        return 48;
    case RecordType::MultiLanguageFile:
        return 36 + 12 * std::uint64_t{line.sources.size()};
    case RecordType::Options:
        // Kind and count, then a length and a pointer per option and language, then the 16 bytes
        // buildHead fills with 0xFF. This counts on each option having one text per language.
        return 8 + 8 * languages * line.options.size() + 16;
    case RecordType::If:
    case RecordType::ElseIf:
        return 8 + exprSize(line.condition);
    case RecordType::Else:
    case RecordType::EndIf:
        return 4;
    }
    return 0;
}

bool isFileRecord(const PackageLine& line) {
    return line.kind == RecordType::File || line.kind == RecordType::MultiLanguageFile;
}

std::string countError(const char* what, std::uint64_t count) {
    return "too many " + std::string(what) + " for a package: " + std::to_string(count) +
           " (at most 65535)";
}

// Lays out the string block while the records are written: every string gets the next offset.
class StringBlock {
public:
    explicit StringBlock(std::uint64_t start) : m_start(start) {}
    // Appends `bytes` and writes its length and pointer to `record`.
    void add(std::vector<std::uint8_t>& record, const std::vector<std::uint8_t>& bytes) {
        // The pointer is an offset from the start of the package, as m_start is where the block
        // will lie in it. Equal strings are not shared; each call appends its own copy.
        put32(record, bytes.size());
        put32(record, m_start + m_bytes.size());
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    std::uint64_t end() const { return m_start + m_bytes.size(); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::uint64_t m_start;
    std::vector<std::uint8_t> m_bytes;
};

// n lengths, then n pointers, of texts stored in reverse (language record) order.
void addTextArray(std::vector<std::uint8_t>& out, const std::vector<std::u16string>& texts,
                  StringBlock& strings) {
    // StringBlock::add yields length and pointer together, so each pair is split into two arrays.
    // The texts "Hi" and "Hallo" with the block's end at 500 give lengths 10, 4 and pointers 500,
    // 510.
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint8_t> pointers;
    for (auto t = texts.rbegin(); t != texts.rend(); ++t) {
        std::vector<std::uint8_t> pair;
        strings.add(pair, wide(*t));
        lengths.insert(lengths.end(), pair.begin(), pair.begin() + 4);
        pointers.insert(pointers.end(), pair.begin() + 4, pair.end());
    }
    out.insert(out.end(), lengths.begin(), lengths.end());
    out.insert(out.end(), pointers.begin(), pointers.end());
}

// Writes the tree in prefix order: an operator's type, then its arguments one after another. A
// string goes to the string block and leaves length and pointer here; attributes and numbers leave
// their value and a zero word, so all three primitives are equally long, as exprSize assumes.
void writeExpr(const Expr& e, std::vector<std::uint8_t>& out, StringBlock& strings) {
    put32(out, static_cast<std::uint32_t>(e.type));
    switch (e.type) {
    case ExprType::String:
        strings.add(out, wide(e.text));
        return;
    case ExprType::Attribute:
    case ExprType::Number:
        put32(out, e.value);
        put32(out, 0);
        return;
    default:
        for (const Expr& a : e.args)
            writeExpr(a, out, strings);
    }
}

// The maximum installed space: FF, FR and component sizes, only the largest branch of an IF.
std::uint64_t installedSpace(const Package& package, const std::vector<PayloadSize>& sizes) {
    // Keyed by address: payloadOrder returns pointers into this same package, so the lookup by &s
    // below finds the matching entry.
    std::unordered_map<const FileSource*, std::uint64_t> originals;
    const std::vector<Payload> payloads = payloadOrder(package);
    for (std::size_t i = 0; i < payloads.size() && i < sizes.size(); ++i)
        originals[payloads[i].source] = sizes[i].original;
    struct Chain {
        std::uint64_t best = 0;
        std::uint64_t current = 0;
    };
    // One Chain per open IF, above a base entry for lines outside conditions. With 50 bytes
    // outside, 100 in the IF and 300 in its ELSE, the ELSE saves best = 100 and resets current,
    // the ENDIF takes max(100, 300), and the base ends at 350.
    std::vector<Chain> stack{Chain{}};
    for (const PackageLine& line : package.lines) {
        switch (line.kind) {
        case RecordType::If:
            stack.push_back({});
            break;
        case RecordType::ElseIf:
        case RecordType::Else:
            // The base entry stays in place even if an ELSE or ENDIF comes without its IF.
            if (stack.size() > 1) {
                stack.back().best = std::max(stack.back().best, stack.back().current);
                stack.back().current = 0;
            }
            break;
        case RecordType::EndIf:
            if (stack.size() > 1) {
                const std::uint64_t branch = std::max(stack.back().best, stack.back().current);
                stack.pop_back();
                stack.back().current += branch;
            }
            break;
        case RecordType::Options:
            break;
        case RecordType::File:
        case RecordType::MultiLanguageFile:
            for (const FileSource& s : line.sources) {
                if (line.fileType == FileType::Component) {
                    stack.back().current += s.componentSpace;
                } else if (line.fileType == FileType::File || line.fileType == FileType::Run) {
                    const auto found = originals.find(&s);
                    if (found != originals.end())
                        stack.back().current += found->second;
                }
            }
            break;
        }
    }
    // With balanced conditions just the base entry is left; an IF without an ENDIF still
    // contributes its largest branch so far.
    std::uint64_t total = 0;
    for (const Chain& c : stack)
        total += std::max(c.best, c.current);
    return total;
}

// Multiplies two polynomials over GF(2) modulo x^16 + x^12 + x^5 + 1 (0x11021), taking the bits of
// `b` from the top: shift, reduce when bit 16 appears, then add `a`. For a = 0x8000 and b = 2, bit
// 1 gives 0x8000, and the shift for bit 0 gives 0x10000, reduced to 0x1021. Both operands must be
// below 0x10000, as each step reduces only once.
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

// The stored forms of one worker's payloads, back to back in the order it took them.
struct Spool {
    // Owned: the destructor closes it, which also deletes a file made by tmpfile. A copied Spool
    // would close it twice, so runJobs keeps them behind unique_ptr.
    std::FILE* file = nullptr;
    ~Spool() {
        if (file)
            std::fclose(file);
    }
};

// What a worker leaves for one payload. `spool` is the index of the file holding the stored bytes,
// and `crc` covers those stored bytes, not the original ones. The position inside the spool is not
// recorded, as the reading order in writePackage yields it.
struct JobResult {
    std::size_t spool = 0;
    PayloadSize size;
    std::uint16_t crc = 0;
    std::string error;
    int line = 0; // the script line of the file, for an error
};

// The workers report too, so not through strerror's shared buffer.
std::string osError() {
    return std::generic_category().message(errno);
}

// Turns one payload into its stored form, deflated or unchanged, and appends it to the spool while
// keeping byte count and CRC. Call begin once, then feed until a call with `last`; written and crc
// are complete only after that. zlib ties its state to the address of m_z, so an instance must not
// be copied or moved once begun.
class Compressor {
public:
    Compressor(bool compress, Spool& spool) : m_compress(compress), m_spool(spool), m_out(kChunk) {}
    ~Compressor() {
        if (m_started)
            deflateEnd(&m_z);
    }

    bool begin(std::string& error) {
        if (!m_compress)
            return true;
        std::memset(&m_z, 0, sizeof m_z);
        if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK) {
            error = "Failed to compress Files: zlib could not start";
            return false;
        }
        // Set only after deflateInit succeeded, so the destructor does not end a stream that was
        // never opened.
        m_started = true;
        return true;
    }

    // Feeds `size` bytes; `last` finishes the stream.
    bool feed(const std::uint8_t* data, std::size_t size, bool last, std::string& error) {
        if (!m_compress)
            return emit(data, size, error);
        m_z.next_in = const_cast<Bytef*>(data);
        m_z.avail_in = static_cast<uInt>(size);
        // Each round offers an empty output buffer. Without `last`, the input is used up and no
        // output is pending once deflate leaves room in the buffer; with `last`, only Z_STREAM_END
        // means that the trailer is out. Z_BUF_ERROR is deliberately not an error: it occurs when
        // the previous round filled the buffer exactly and nothing was left to do.
        for (;;) {
            m_z.next_out = m_out.data();
            m_z.avail_out = static_cast<uInt>(m_out.size());
            const int rc = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                error = "Failed to compress Files";
                return false;
            }
            if (!emit(m_out.data(), m_out.size() - m_z.avail_out, error))
                return false;
            if (last ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0))
                return true;
        }
    }

    std::uint64_t written() const { return m_written; }
    std::uint16_t crc() const { return m_crc; }

private:
    bool emit(const std::uint8_t* data, std::size_t size, std::string& error) {
        if (size == 0)
            return true;
        if (std::fwrite(data, 1, size, m_spool.file) != size) {
            error = "cannot write file (temporary spool): " + osError();
            return false;
        }
        // The running CRC is the start value for the next piece, so the result does not depend on
        // how the data was cut.
        m_crc = crc16(data, size, m_crc);
        m_written += size;
        return true;
    }

    bool m_compress;
    Spool& m_spool;
    std::vector<std::uint8_t> m_out;
    z_stream m_z{};
    bool m_started = false;
    std::uint64_t m_written = 0;
    std::uint16_t m_crc = 0;
};

// Reads one payload and appends its stored form to the spool.
JobResult runJob(const Payload& payload, bool compress, Spool& spool, std::size_t spoolIndex,
                 std::vector<std::uint8_t>& buffer) {
    JobResult r;
    r.spool = spoolIndex;
    r.line = payload.line->line;
    const fs::path& path = payload.source->hostPath;
    const std::string name = pathText(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = "cannot read file " + name + ": " + osError();
        return r;
    }
    Compressor z(compress, spool);
    if (!z.begin(r.error))
        return r;
    // A text is collected whole and converted in one call; its original size is then that of the
    // converted text, not of the host file.
    if (payload.line->fileType == FileType::Text) {
        std::vector<std::uint8_t> raw;
        for (;;) {
            in.read(reinterpret_cast<char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            raw.insert(raw.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(got));
            // Checked after each chunk, so a huge file ends the job once little more than 16 MiB
            // are held.
            if (raw.size() > kMaxTextSize) {
                r.error = "text file too large (more than 16 MiB): " + name;
                return r;
            }
            // A short read means end of file or an error; in.bad() below tells them apart.
            if (got < buffer.size())
                break;
        }
        if (in.bad()) {
            r.error = "cannot read file " + name + ": " + osError();
            return r;
        }
        const std::vector<std::uint8_t> text = textPayload(raw);
        r.size.original = text.size();
        if (!z.feed(text.data(), text.size(), true, r.error))
            return r;
    } else {
        for (;;) {
            in.read(reinterpret_cast<char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (in.bad()) {
                r.error = "cannot read file " + name + ": " + osError();
                return r;
            }
            r.size.original += got;
            if (r.size.original > kMax32) {
                r.error = "file too large for a package (4 GiB or more): " + name;
                return r;
            }
            // Only a short read marks the end. A file of exactly 512 KiB is read as 256, 256 and 0
            // KiB, and that empty third piece finishes the stream.
            const bool last = got < buffer.size();
            if (!z.feed(buffer.data(), got, last, r.error))
                return r;
            if (last)
                break;
        }
    }
    r.size.stored = z.written();
    r.crc = z.crc();
    // Deflate can enlarge data that does not compress, so a payload within the limit may still
    // exceed it once stored.
    if (r.size.stored > kMax32)
        r.error = "compressed file too large for a package (4 GiB or more): " + name;
    return r;
}

std::vector<JobResult> runJobs(const std::vector<Payload>& payloads, bool compress,
                               std::vector<std::unique_ptr<Spool>>& spools, unsigned threads,
                               std::string& error, int& errorLine) {
    std::vector<JobResult> results(payloads.size());
    if (payloads.empty())
        return results;
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of one. More
    // workers than payloads would only open idle spools, so the number is capped next.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, payloads.size()));
    // All spools exist before a thread starts, so the vector no longer changes while the workers
    // index it.
    for (unsigned i = 0; i < threads; ++i) {
        auto spool = std::make_unique<Spool>();
        spool->file = std::tmpfile();
        if (!spool->file) {
            error = "cannot create a temporary file: " + osError();
            return {};
        }
        spools.push_back(std::move(spool));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&](std::size_t worker) {
        std::vector<std::uint8_t> buffer(kChunk);
        for (;;) {
            // fetch_add hands each index to one worker, which writes only its own results[i], so
            // no lock is needed. After a failure the other workers finish the payload they are on
            // and then stop.
            const std::size_t i = next.fetch_add(1);
            if (i >= payloads.size() || failed.load())
                return;
            results[i] = runJob(payloads[i], compress, *spools[worker], worker, buffer);
            if (!results[i].error.empty())
                failed.store(true);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(work, i);
    // The calling thread is worker 0, which is why the pool starts at 1. The joins must come
    // before the results are read.
    work(0);
    for (std::thread& t : pool)
        t.join();
    // With several failures, the one earliest in payload order is reported, not the one that
    // happened first.
    for (const JobResult& r : results) {
        if (!r.error.empty()) {
            error = r.error;
            errorLine = r.line;
            return {};
        }
    }
    return results;
}

// The name lies in the target's own folder, so that the final rename stays on one file system.
// "app.sis" becomes ".app.sis." plus 16 hex digits plus ".tmp"; `hex` has 17 places for the digits
// and the terminator.
fs::path temporaryBeside(const fs::path& target) {
    std::random_device rd;
    const auto tag = (std::uint64_t{rd()} << 32) ^ rd();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(tag));
    fs::path name(".");
    name += target.filename();
    name += std::string(".") + hex + ".tmp";
    return target.parent_path() / name;
}

} // namespace

// Lists the bodies in file order: lines from last to first and, within a line, sources from last
// to first; FN lines have none. Lines A and B, with B in EN and FR, give B.FR, B.EN, A. The
// entries point into `package`, which must outlive them unchanged.
std::vector<Payload> payloadOrder(const Package& package) {
    std::vector<Payload> out;
    for (auto line = package.lines.rbegin(); line != package.lines.rend(); ++line) {
        if (!isFileRecord(*line) || line->fileType == FileType::Null)
            continue;
        for (auto s = line->sources.rbegin(); s != line->sources.rend(); ++s)
            out.push_back({&*line, &*s});
    }
    return out;
}

std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB) {
    // With no initial value and no final XOR the CRC is linear: CRC(A B) is CRC(A) times
    // x^(8 |B|) modulo the polynomial, plus CRC(B).
    std::uint16_t power = 1;  // x^0
    std::uint16_t square = 2; // x^1, squared along the bits of 8 |B|
    // Square-and-multiply. For lengthB = 1, e is 8: three rounds square x to x^2, x^4 and x^8, and
    // the fourth multiplies power by x^8, which is 256. With lengthB = 0, power stays 1 and the
    // result is crcA ^ crcB.
    for (std::uint64_t e = lengthB * 8; e != 0; e >>= 1) {
        if (e & 1)
            power = mulMod(power, square);
        square = mulMod(square, square);
    }
    return static_cast<std::uint16_t>(mulMod(crcA, power) ^ crcB);
}

// Produces all that precedes the file bodies, from header to string block, with the checksum field
// left at zero. `sizes` must follow payloadOrder. The parts of known size are measured first to
// place the strings, then the records are written while the strings collect, and last the data
// pointers are filled in.
HeadResult buildHead(const Package& package, const std::vector<PayloadSize>& sizes, bool stub) {
    HeadResult result;
    const std::uint64_t n = package.languages.size();
    const std::vector<Payload> payloads = payloadOrder(package);
    // The header stores these counts in 16 bits, and put16 would cut a larger one silently.
    if (n > kMaxCount) {
        result.error = countError("languages", n);
        return result;
    }
    if (package.lines.size() > kMaxCount) {
        result.error =
            countError("package lines (files, options and conditions)", package.lines.size());
        return result;
    }
    if (package.dependencies.size() > kMaxCount) {
        result.error = countError("dependencies", package.dependencies.size());
        return result;
    }
    if (package.capabilities.size() > kMaxCount) {
        result.error = countError("capabilities", package.capabilities.size());
        return result;
    }
    // The record loop indexes `sizes` without a check of its own, so the counts have to agree
    // here.
    if (sizes.size() != payloads.size()) {
        result.error = "internal error: payload sizes do not match the files";
        return result;
    }

    std::uint64_t recordsSize = 0;
    for (const PackageLine& line : package.lines)
        recordsSize += recordSize(line, n);
    // A dependency is 12 bytes of uid, version and build plus a length and a pointer per language,
    // so 28 bytes with two languages. The offsets below follow the order in which the parts are
    // appended at the end.
    const std::uint64_t requisitesSize = package.dependencies.size() * (12 + 8 * n);
    const std::uint64_t languagesPtr = kHeaderSize;
    const std::uint64_t recordsPtr = languagesPtr + 2 * n;
    const std::uint64_t requisitesPtr = recordsPtr + recordsSize;
    const std::uint64_t capabilitiesPtr = requisitesPtr + requisitesSize;
    const std::uint64_t stringsPtr = capabilitiesPtr + 8 * package.capabilities.size();

    // Data pointers depend on where the strings end; they are patched once that is known.
    struct Fixup {
        std::size_t at;
        std::uint64_t codeOffset;
    };
    std::vector<Fixup> fixups;
    std::vector<std::uint8_t> records;
    // The first 8 * n bytes at stringsPtr are the lengths and pointers of the package names; the
    // texts themselves start behind them.
    StringBlock strings(stringsPtr + 8 * n);
    // Offset of the next body relative to the first one, while `payload` is its index in `sizes`.
    // Both advance in the sequence of payloadOrder, so this loop must visit lines in the same
    // direction.
    std::uint64_t codeOffset = 0;
    std::size_t payload = 0;
    int drive = -1;
    for (auto it = package.lines.rbegin(); it != package.lines.rend(); ++it) {
        const PackageLine& line = *it;
        put32(records, static_cast<std::uint32_t>(line.kind));
        switch (line.kind) {
        case RecordType::File:
        case RecordType::MultiLanguageFile: {
            put32(records, static_cast<std::uint32_t>(line.fileType));
            put32(records, line.details);
            const std::u16string& source =
                line.sources.empty() ? std::u16string() : line.sources.back().name;
            strings.add(records, wide(source));
            strings.add(records, wide(line.destination));
            if (!line.destination.empty()) {
                const int first = line.destination[0];
                // Keeps the common first character of the destinations, or '!' once two differ: C,
                // C stays C, while C, E becomes '!' and remains so. -1 means that no destination
                // has been seen yet.
                drive = drive == -1 || drive == first ? first : '!';
            }
            const bool hasData = line.fileType != FileType::Null;
            const std::size_t k = line.sources.size();
            // For an FN line the sizes stay zero and neither codeOffset nor payload moves,
            // matching its absence from payloadOrder.
            std::vector<PayloadSize> variant(k);
            for (std::size_t v = 0; v < k && hasData; ++v)
                variant[v] = sizes[payload + v];
            for (std::size_t v = 0; v < k; ++v)
                put32(records, variant[v].stored);
            // Two variants stored in 100 and 80 bytes, with codeOffset at 1000, get the offsets
            // 1000 and 1100. A zero holds the place of each pointer until codePtr is known.
            for (std::size_t v = 0; v < k; ++v) {
                fixups.push_back({records.size(), codeOffset});
                put32(records, 0);
                codeOffset += variant[v].stored;
            }
            for (std::size_t v = 0; v < k; ++v)
                put32(records, variant[v].original);
            if (hasData)
                payload += k;
            strings.add(records, std::vector<std::uint8_t>(line.mime.begin(), line.mime.end()));
            break;
        }
        case RecordType::Options:
            put32(records, line.options.size());
            for (auto o = line.options.rbegin(); o != line.options.rend(); ++o)
                addTextArray(records, *o, strings);
            // These are the closing 16 bytes that recordSize counts for an Options line.
            for (int i = 0; i < 4; ++i)
                put32(records, 0xFFFFFFFFu);
            break;
        case RecordType::If:
        case RecordType::ElseIf:
            put32(records, exprSize(line.condition));
            writeExpr(line.condition, records, strings);
            break;
        case RecordType::Else:
        case RecordType::EndIf:
            break;
        }
    }

    std::vector<std::uint8_t> requisites;
    for (auto d = package.dependencies.rbegin(); d != package.dependencies.rend(); ++d) {
        put32(requisites, d->uid);
        put16(requisites, d->major);
        put16(requisites, d->minor);
        put32(requisites, d->build);
        addTextArray(requisites, d->names, strings);
    }
    std::vector<std::uint8_t> nameRecord;
    addTextArray(nameRecord, package.names, strings);

    // The bodies start right behind the last string, so no string may be added after this point.
    const std::uint64_t codePtr = strings.end();
    const std::uint64_t fileEnd = codePtr + codeOffset;
    if (fileEnd > kMax32) {
        result.error = "package too large: " + std::to_string(fileEnd) +
                       " bytes (offsets are 32-bit, at most 4294967295)";
        return result;
    }
    const std::uint64_t space = installedSpace(package, sizes);
    if (space > kMax32) {
        result.error = "maximum installed space too large: " + std::to_string(space) +
                       " bytes (at most 4294967295)";
        return result;
    }
    for (const Fixup& f : fixups)
        patch32(records, f.at, codePtr + f.codeOffset);

    std::vector<std::uint8_t>& out = result.bytes;
    out.reserve(static_cast<std::size_t>(codePtr));
    const std::uint32_t uid2 = kUid2Release6;
    put32(out, package.uid);
    put32(out, uid2);
    put32(out, kUid3);
    put32(out, uidChecksum(package.uid, uid2, kUid3));
    put16(out, 0); // checksum, patched in by the caller
    put16(out, n);
    put16(out, package.lines.size());
    put16(out, package.dependencies.size());
    put16(out, 0); // installation language
    put16(out, stub ? package.lines.size() : 0);
    // A stub gets 'z' here; otherwise it is the drive found above, or 0 when no line has a
    // destination.
    put16(out, stub ? 'z' : (drive < 0 ? 0 : drive));
    put16(out, package.capabilities.size());
    put32(out, kInstallerVersion);
    // The Unicode flag is set whatever the package's own options say, because wide() stores texts
    // as 16-bit units.
    put16(out, package.options | kOptUnicode);
    put16(out, static_cast<std::uint16_t>(package.type));
    put16(out, package.major);
    put16(out, package.minor);
    put32(out, package.build);
    put32(out, languagesPtr);
    put32(out, recordsPtr);
    put32(out, requisitesPtr);
    put32(out, 0); // certificates
    put32(out, stringsPtr);
    put32(out, 0); // signature
    put32(out, capabilitiesPtr);
    put32(out, 0); // installed space
    put32(out, space);
    // Zero-fills from the 84 bytes written above up to kHeaderSize, where languagesPtr points.
    out.resize(kHeaderSize, 0);
    // Reversed like the texts in addTextArray and the variants in payloadOrder, so that one index
    // means the same language in all three.
    for (auto l = package.languages.rbegin(); l != package.languages.rend(); ++l)
        put16(out, *l);
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), requisites.begin(), requisites.end());
    for (auto c = package.capabilities.rbegin(); c != package.capabilities.rend(); ++c) {
        put32(out, c->key);
        put32(out, c->value);
    }
    out.insert(out.end(), nameRecord.begin(), nameRecord.end());
    out.insert(out.end(), strings.bytes().begin(), strings.bytes().end());
    result.ok = true;
    return result;
}

// sisPath is replaced only by the final rename, so an error before it leaves an existing package
// as it was. A `threads` of 0 lets runJobs choose the number.
WriteResult writePackage(const Package& package, const fs::path& sisPath, bool stub,
                         std::ostream* progress, unsigned threads) {
    WriteResult result;
    const std::vector<Payload> payloads = payloadOrder(package);
    const bool compress = (package.options & kOptNoCompress) == 0;
    // Held here because the spooled bytes are read back after runJobs has returned.
    std::vector<std::unique_ptr<Spool>> spools;
    std::vector<JobResult> jobs =
        runJobs(payloads, compress, spools, threads, result.error, result.line);
    if (!result.error.empty())
        return result;
    std::vector<PayloadSize> sizes;
    for (const JobResult& j : jobs)
        sizes.push_back(j.size);
    HeadResult head = buildHead(package, sizes, stub);
    if (!head.ok) {
        result.error = head.error;
        return result;
    }

    std::vector<std::uint8_t>& bytes = head.bytes;
    // The checksum covers the whole file except its own two bytes. The bodies are joined in from
    // the workers' CRCs in file order, so they need not be read again for it; a stub's checksum
    // ends with the head.
    std::uint16_t crc = crc16(bytes.data(), off::kChecksum);
    crc = crc16(bytes.data() + off::kChecksum + 2, bytes.size() - off::kChecksum - 2, crc);
    if (!stub)
        for (const JobResult& j : jobs)
            crc = crc16Combine(crc, j.crc, j.size.stored);
    bytes[off::kChecksum] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[off::kChecksum + 1] = static_cast<std::uint8_t>(crc >> 8);

    const fs::path temp = temporaryBeside(sisPath);
    const auto fail = [&](const std::string& message) {
        std::error_code ec;
        fs::remove(temp, ec);
        result.error = message;
        return result;
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail("cannot write file " + pathText(sisPath) + ": " + osError());
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A stub ends after the head, though its records still state sizes and pointers.
        if (!stub) {
            // A worker takes jobs in rising order and writes them back to back, so every
            // spool is read once from its start, in step with the job order.
            for (const auto& spool : spools)
                if (std::fflush(spool->file) != 0 || std::fseek(spool->file, 0, SEEK_SET) != 0)
                    return fail("cannot read file (temporary spool): " + osError());
            std::vector<std::uint8_t> buffer(kChunk);
            for (const JobResult& j : jobs) {
                std::FILE* f = spools[j.spool]->file;
                // Reading exactly the stored size leaves the spool at the start of that worker's
                // next job.
                std::uint64_t left = j.size.stored;
                while (left > 0 && out) {
                    const std::size_t want =
                        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                    if (std::fread(buffer.data(), 1, want, f) != want)
                        return fail("cannot read file (temporary spool): " + osError());
                    out.write(reinterpret_cast<const char*>(buffer.data()),
                              static_cast<std::streamsize>(want));
                    left -= want;
                }
            }
        }
        // Write errors may surface only when buffers are flushed or the file is closed, so the
        // state is tested after both. The close also has to precede the rename, which some systems
        // refuse for an open file.
        out.flush();
        if (!out)
            return fail("cannot write file " + pathText(sisPath) + ": " + osError());
        out.close();
        if (!out)
            return fail("cannot write file " + pathText(sisPath) + ": " + osError());
    }
    std::error_code ec;
    fs::rename(temp, sisPath, ec);
    if (ec)
        return fail("cannot write file " + pathText(sisPath) + ": " + ec.message());
    // jobs and payloads share their index; the listing comes out in stored order, last script line
    // first.
    if (progress) {
        for (std::size_t i = 0; i < payloads.size(); ++i)
            *progress << "  " << toUtf8(payloads[i].source->name) << ": " << jobs[i].size.original
                      << " bytes, stored in " << jobs[i].size.stored << "\n";
    }
    result.ok = true;
    return result;
}

} // namespace bw::sis
