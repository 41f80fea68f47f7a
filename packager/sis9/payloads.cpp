// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/payloads.h"

#include "fileio/fileio.h"
#include "packager/format/deflater.h"
#include "packager/sis9/sha1.h"
#include "packager/sis9/writer.h"
#include "text/encoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace bw::sis9 {
namespace {

namespace fs = std::filesystem;
using bw::sis::pathText;

// Reads the files of a package on several threads, hashes their plain bytes with SHA-1, tries to
// deflate them, and later hands the stored bytes on in order. storeFiles shares out the work and
// storeOne fills one StoredFile, whose deflated form a DeflatedSink puts in memory or in a
// temporary file. emitStored must come after that: it takes deflated data from there, but reads
// other files from the host again, so these must stay unchanged until then. The workers share an
// index counter, a byte budget and a stop flag, all atomic; a mutex guards the reported fault.
constexpr std::size_t kChunk = 128 * 1024;
// Deflated bytes are kept in memory up to this much per file and kMemoryBudget over all files;
// the rest goes to a temporary file per file.
constexpr std::size_t kFileMemory = 256 * 1024;
constexpr std::size_t kMemoryBudget = 8 * 1024 * 1024;
// The executable image header holds the capabilities at 0x88, eight bytes.
constexpr std::size_t kCapabilitiesAt = 0x88;
// 0x88 + 8 = 144 bytes, the shortest head from which executableCapabilities can read both
// capability words.
constexpr std::size_t kImageHead = kCapabilitiesAt + 8;

std::string osError(int code) {
    return std::generic_category().message(code);
}

// tmpfile() gives a file that the system removes once it is closed. The deleter closes it when the
// last StoredFile sharing the pointer goes, so nobody calls fclose by hand.
std::shared_ptr<std::FILE> temporary(std::string& error) {
    std::FILE* file = std::tmpfile();
    if (!file) {
        error = "cannot create a temporary file: " + osError(errno);
        return nullptr;
    }
    return std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
}

// Deflated output of one file: memory first, a temporary file beyond the budgets.
class DeflatedSink {
public:
    DeflatedSink(StoredFile& file, std::atomic<std::size_t>& budget)
        : m_file(file), m_budget(budget) {}
    // What stays in memory stays counted in the budget until the package is written.
    ~DeflatedSink() = default;
    DeflatedSink(const DeflatedSink&) = delete;
    DeflatedSink& operator=(const DeflatedSink&) = delete;

    // Takes successive pieces of one deflated stream. Once a spool exists, later pieces go
    // straight to it, so after a successful call the stream lies wholly in memory or wholly in the
    // file, never split between them.
    bool put(const std::uint8_t* data, std::size_t size, std::string& error) {
        m_size += size;
        if (!m_file.spool) {
            const bool fits = m_file.memory.size() + size <= kFileMemory &&
                              m_budget.fetch_add(size) + size <= kMemoryBudget;
            if (fits) {
                m_counted += size;
                m_file.memory.insert(m_file.memory.end(), data, data + size);
                return true;
            }
            m_budget.fetch_sub(size);
            m_file.spool = temporary(error);
            if (!m_file.spool)
                return false;
            // The bytes gathered so far must go out before the new piece, because emitStored reads
            // the spool as the complete stream from offset 0.
            if (!write(m_file.memory.data(), m_file.memory.size(), error))
                return false;
            release();
        }
        return write(data, size, error);
    }

    std::uint64_t size() const { return m_size; }

    // The deflated form is not kept.
    void drop() {
        release();
        m_file.spool.reset();
    }

private:
    // A size of 0 is let through without fwrite: memory is still empty when the very first piece
    // already goes to the spool.
    bool write(const std::uint8_t* data, std::size_t size, std::string& error) {
        if (size != 0 && std::fwrite(data, 1, size, m_file.spool.get()) != size) {
            error = "cannot write a temporary file: " + osError(errno);
            return false;
        }
        return true;
    }

    void release() {
        m_budget.fetch_sub(m_counted);
        m_counted = 0;
        // A fresh object is assigned instead of calling clear(), which would keep the allocated
        // buffer.
        m_file.memory = Bytes();
    }

    StoredFile& m_file;
    std::atomic<std::size_t>& m_budget;
    // Bytes of this sink that were added to the shared budget and are held in memory; release()
    // gives back exactly this amount.
    std::size_t m_counted = 0;
    // Counts all deflated bytes put so far, wherever they lie; storeOne compares it with the
    // original size.
    std::uint64_t m_size = 0;
};

// An emulator build is a Windows PE image: its capabilities stand in the section ".SYMBIAN",
// 24 bytes into its raw data. The reference builder takes the PE header's offset from the one
// byte at 0x3C of the MZ header and the section table 248 bytes after the PE signature; so
// does this, so that the same images give the same packages.
Bytes peCapabilities(bw::sis::ByteSource& source) {
    Bytes words;
    std::uint8_t mz[0x40];
    if (source.size() < sizeof mz || !source.read(0, mz, sizeof mz) || mz[0] != 'M' || mz[1] != 'Z')
        return words;
    const std::uint64_t pe = mz[0x3C];
    std::uint8_t head[8];
    if (!source.read(pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] != 0 ||
        head[3] != 0)
        return words;
    // The section count is the 16-bit word after the 4-byte signature and the 2-byte machine type.
    const std::uint32_t sections = bw::sis::le16(head + 6);
    constexpr std::uint64_t kSectionHeader = 40;
    for (std::uint32_t i = 0; i < sections; ++i) {
        std::uint8_t section[kSectionHeader];
        // Section headers are 40 bytes each. With the signature at 0x80, the third one (i = 2) is
        // read at 128 + 248 + 80 = 456.
        if (!source.read(pe + 248 + i * kSectionHeader, section, sizeof section))
            return words;
        // The name fills the 8-byte field completely and has no terminating zero, so a string
        // comparison would run on into the next field.
        if (std::memcmp(section, ".SYMBIAN", 8) != 0)
            continue;
        std::uint8_t capabilities[4];
        // The word at 20 is the file offset of the section's raw data. It is widened to 64 bits
        // first, so that adding 24 cannot wrap.
        if (!source.read(std::uint64_t{bw::sis::le32(section + 20)} + 24, capabilities, 4))
            return words;
        if (bw::sis::le32(capabilities) != 0)
            words.assign(capabilities, capabilities + 4);
        return words;
    }
    return words;
}

bool storeOne(const FileEntry& entry, bool compress, std::atomic<std::size_t>& budget,
              StoredFile& out, std::string& error) {
    std::string openError;
    bw::sis::FileByteSource source(entry.hostPath, openError);
    if (!source.isOpen()) {
        error = "cannot read file " + openError;
        return false;
    }
    out.original = source.size();
    Sha1 sha;
    DeflatedSink sink(out, budget);
    bw::sis::Deflater deflater;
    std::string putError;
    // An empty file is never deflated. If the deflater cannot begin, the file is stored as it is
    // and no error is raised.
    bool deflating = compress && out.original > 0 && deflater.begin(putError);
    const auto put = [&](const std::uint8_t* data, std::size_t size, std::string& e) {
        if (!sink.put(data, size, e))
            return false;
        // Once the deflated form is not smaller, the file is stored as it is.
        if (sink.size() >= out.original)
            deflating = false;
        return true;
    };
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, out.original)));
    for (std::uint64_t at = 0; at < out.original;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), out.original - at));
        if (!source.read(at, chunk.data(), count)) {
            error = "cannot read file " + pathText(entry.hostPath);
            return false;
        }
        // Only the first chunk can hold the image head. A file shorter than that head simply
        // yields no capabilities.
        if (at == 0 && entry.readCapabilities)
            out.capabilities = executableCapabilities(chunk.data(), count);
        // The hash covers the plain bytes, deflated or not, so the loop reads to the end of the
        // file even after deflating has been given up.
        sha.update(chunk.data(), count);
        at += count;
        // `at` has already been advanced, so the comparison is true just for the last chunk and
        // tells the deflater to finish its stream.
        if (deflating && !deflater.feed(chunk.data(), count, at == out.original, put, putError)) {
            error = putError;
            return false;
        }
    }
    // An empty result means either that this is no such image or that its capabilities are all
    // zero; in both cases the PE layout is tried.
    if (entry.readCapabilities && out.capabilities.empty())
        out.capabilities = peCapabilities(source);
    out.hash = sha.finish();
    // The deflated form must be strictly smaller: a file of 1000 bytes that deflates to 1000 is
    // stored as it is.
    out.deflated = deflating && sink.size() < out.original;
    if (out.deflated) {
        out.stored = sink.size();
    } else {
        sink.drop();
        out.stored = out.original;
    }
    return true;
}

} // namespace

// Returns 8 bytes when the high word is set, 4 when only the low word is, and none when both are
// zero. A zero low word is still written before a high one, since position tells the two apart.
Bytes executableCapabilities(const std::uint8_t* head, std::size_t size) {
    Bytes words;
    if (size < kImageHead || head[0x10] != 'E' || head[0x11] != 'P' || head[0x12] != 'O' ||
        head[0x13] != 'C')
        return words;
    const std::uint32_t low = bw::sis::le32(head + kCapabilitiesAt);
    const std::uint32_t high = bw::sis::le32(head + kCapabilitiesAt + 4);
    if (low == 0 && high == 0)
        return words;
    appendU32(words, low);
    if (high != 0)
        appendU32(words, high);
    return words;
}

StoreResult storeFiles(const std::vector<const FileEntry*>& files, bool compress,
                       unsigned threads) {
    StoreResult result;
    result.files.resize(files.size());
    if (threads == 0)
        threads = fileio::usableCores();
    // No more threads than files, but at least one, since the calling thread works too. With no
    // files, that one finds nothing to do and the result is ok.
    threads = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(threads, files.size())));

    // Large files first, so that none is left alone at the end; the order of the output is
    // the data index whatever the order of the work.
    std::vector<std::size_t> order(files.size());
    std::vector<std::uint64_t> sizes(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        order[i] = i;
        std::error_code ec;
        const auto size = fs::file_size(files[i]->hostPath, ec);
        // A file whose size cannot be read counts as empty and sorts last; storeOne reports the
        // fault if it cannot open it.
        sizes[i] = ec ? 0 : size;
    }
    // Sizes 10, 30, 30 give the order 1, 2, 0: equal sizes keep their data index order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> budget{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::size_t firstFault = files.size(); // the fault of the lowest data index is reported
    const auto work = [&] {
        for (;;) {
            // fetch_add gives each position to one worker only, so the workers write to different
            // elements of result.files without a lock.
            const std::size_t n = next.fetch_add(1);
            if (n >= order.size() || stop.load())
                return;
            const std::size_t i = order[n];
            std::string error;
            if (!storeOne(*files[i], compress, budget, result.files[i], error)) {
                const std::lock_guard<std::mutex> guard(lock);
                // After a fault the other workers still finish the file they hold, so several may
                // fail; of those, the lowest index wins.
                if (i < firstFault) {
                    firstFault = i;
                    result.error = error;
                    result.line = files[i]->line;
                }
                stop = true;
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(work);
    // The calling thread is one of the workers, which is why the loop above starts at 1.
    work();
    for (std::thread& w : workers)
        w.join();
    result.ok = !stop.load();
    return result;
}

// Bytes reach `emit` before the closing hash check has passed, so on false the caller must discard
// what was already written.
bool emitStored(const FileEntry& entry, const StoredFile& file, const Emit& emit,
                std::string& error) {
    if (file.deflated && !file.spool)
        return emit(file.memory.data(), file.memory.size(), error);
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, file.stored)));
    if (file.deflated) {
        std::FILE* spool = file.spool.get();
        // The stream was last written to, and C stdio requires a flush or a seek before reading.
        // Seeking to 0 also lets the same file be emitted more than once.
        if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
            error = "cannot read a temporary file: " + osError(errno);
            return false;
        }
        for (std::uint64_t at = 0; at < file.stored;) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file.stored - at));
            if (std::fread(chunk.data(), 1, count, spool) != count) {
                error = "cannot read a temporary file: " + osError(errno);
                return false;
            }
            if (!emit(chunk.data(), count, error))
                return false;
            at += count;
        }
        return true;
    }
    // Stored as it is: read again, and refused if it changed since it was hashed.
    std::string openError;
    bw::sis::FileByteSource source(entry.hostPath, openError);
    const std::string changed =
        "file changed while the package was written: " + pathText(entry.hostPath);
    if (!source.isOpen()) {
        error = "cannot read file " + openError;
        return false;
    }
    if (source.size() != file.original) {
        error = changed;
        return false;
    }
    Sha1 sha;
    for (std::uint64_t at = 0; at < file.original;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), file.original - at));
        if (!source.read(at, chunk.data(), count)) {
            error = "cannot read file " + pathText(entry.hostPath);
            return false;
        }
        sha.update(chunk.data(), count);
        if (!emit(chunk.data(), count, error))
            return false;
        at += count;
    }
    // Catches a change that kept the size the same; a different size was refused before any byte
    // went out.
    if (sha.finish() != file.hash) {
        error = changed;
        return false;
    }
    return true;
}

bool emitRange(const fs::path& path, std::uint64_t offset, std::uint64_t size, const Emit& emit,
               std::string& error) {
    std::string openError;
    bw::sis::FileByteSource source(path, openError);
    if (!source.isOpen()) {
        error = "cannot read file " + openError;
        return false;
    }
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size)));
    // A size of 0 emits nothing and succeeds. A range that runs past the end of the file fails at
    // the read.
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
        if (!source.read(offset + at, chunk.data(), count)) {
            error = "cannot read file " + pathText(path);
            return false;
        }
        if (!emit(chunk.data(), count, error))
            return false;
        at += count;
    }
    return true;
}

bool deflateAll(const Bytes& in, Bytes& out) {
    // compressBound gives the largest size the output can need. compress2 then sets `size` to the
    // real length, to which `out` is cut afterwards.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out.resize(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

} // namespace bw::sis9
