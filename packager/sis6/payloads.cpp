// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/payloads.h"

#include "fileio/fileio.h"
#include "packager/format/crc.h"
#include "packager/format/deflater.h"
#include "text/encoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kReadChunk = 128 * 1024;
// Output of a payload that cannot go to the sink yet is kept in memory up to this much per
// payload, and up to kWaitingBudget over all waiting payloads; the rest waits in the worker's
// temporary file.
constexpr std::size_t kPayloadMemory = 256 * 1024;
constexpr std::size_t kWaitingBudget = 4 * 1024 * 1024;
// FT texts are read whole to convert them; anything larger is no text to show on a phone.
constexpr std::uint64_t kMaxTextSize = 16 * 1024 * 1024;

// The workers report too, so not through strerror's shared buffer.
std::string osError(int code) {
    return std::generic_category().message(code);
}

// A worker's temporary file. The worker appends while the committing thread reads what earlier
// payloads left there, so every access seeks under the lock.
class Spool {
public:
    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool() {
        if (m_file)
            std::fclose(m_file);
    }

    // Appends; sets `offset` to where the bytes start.
    bool append(const std::uint8_t* data, std::size_t size, std::uint64_t& offset,
                std::string& error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_file) {
            m_file = std::tmpfile();
            if (!m_file) {
                error = "cannot create a temporary file: " + osError(errno);
                return false;
            }
        }
        offset = m_end;
        if (std::fseek(m_file, 0, SEEK_END) != 0 || std::fwrite(data, 1, size, m_file) != size) {
            error = "cannot write file (temporary spool): " + osError(errno);
            return false;
        }
        m_end += size;
        return true;
    }

    bool read(std::uint64_t offset, std::uint8_t* data, std::size_t size, std::string& error) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (std::fflush(m_file) != 0 || !fileio::seek(m_file, offset) ||
            std::fread(data, 1, size, m_file) != size) {
            error =
                "cannot read file (temporary spool): " + osError(std::ferror(m_file) ? errno : EIO);
            return false;
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    std::uint64_t m_end = 0;
};

// A piece of a payload's stored bytes: in memory, or in a spool.
struct Piece {
    std::vector<std::uint8_t> bytes;
    Spool* spool = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Job {
    StoredPayload stored;
    std::vector<Piece> pieces; // what waits for the sink, in order
    std::string error;
    std::size_t waiting = 0; // bytes of `pieces` counted as waiting in memory
    bool done = false;
};

class Work {
public:
    Work(const std::vector<Payload>& payloads, bool compress, unsigned threads,
         const StoredSink& sink)
        : m_payloads(payloads), m_compress(compress), m_threads(threads), m_sink(sink),
          m_jobs(payloads.size()), m_spools(threads) {}

    CompressResult run();

private:
    class Output;
    void worker(std::size_t index);
    void runJob(std::size_t index, Spool& spool);
    bool readInto(std::size_t index, Output& out, std::string& error);
    void finish(std::size_t index, Spool& spool);
    bool send(Piece& piece, std::string& error);
    // Only the thread whose turn it is writes, so the first failure is kept without a lock.
    bool toSink(const std::uint8_t* data, std::size_t size, std::string& error);
    std::vector<std::size_t> startOrder() const;

    const std::vector<Payload>& m_payloads;
    const bool m_compress;
    const unsigned m_threads;
    const StoredSink& m_sink;
    std::vector<Job> m_jobs;
    std::vector<Spool> m_spools;
    std::vector<std::size_t> m_order;
    std::atomic<std::size_t> m_taken{0};
    std::atomic<bool> m_failed{false};

    // Guards the fields below, and a job once it is done; until then only its worker touches it.
    std::mutex m_mutex;
    std::atomic<std::size_t> m_next{0}; // the first payload not yet sent; written under m_mutex
    bool m_sending = false;             // a thread sends waiting payloads
    std::size_t m_waitingMemory = 0;    // bytes of finished payloads waiting in memory
    std::string m_sinkError;            // the first failure of the sink
};

// Where one payload's stored bytes go while it is compressed: straight to the sink when every
// payload before it has gone, else to memory and then the worker's spool.
class Work::Output {
public:
    Output(Work& work, std::size_t index, Spool& spool)
        : m_work(work), m_index(index), m_spool(spool), m_job(work.m_jobs[index]) {}

    bool put(const std::uint8_t* data, std::size_t size, std::string& error) {
        if (size == 0)
            return true;
        m_job.stored.crc = crc16(data, size, m_job.stored.crc);
        m_job.stored.size.stored += size;
        if (!m_work.m_sink)
            return true;
        if (m_direct || m_work.m_next.load(std::memory_order_acquire) == m_index) {
            // Nothing before this payload waits any more, and only its own worker sends it.
            if (!m_direct) {
                m_direct = true;
                for (Piece& p : m_job.pieces)
                    if (!m_work.send(p, error))
                        return false;
                m_job.pieces.clear();
            }
            return m_work.toSink(data, size, error);
        }
        Piece* last = m_job.pieces.empty() ? nullptr : &m_job.pieces.back();
        if (m_memory + size <= kPayloadMemory && (!last || last->spool == nullptr)) {
            if (!last) {
                m_job.pieces.emplace_back();
                last = &m_job.pieces.back();
            }
            last->bytes.insert(last->bytes.end(), data, data + size);
            m_memory += size;
            return true;
        }
        std::uint64_t offset = 0;
        if (!m_spool.append(data, size, offset, error))
            return false;
        if (last && last->spool == &m_spool && last->offset + last->length == offset) {
            last->length += size;
        } else {
            Piece p;
            p.spool = &m_spool;
            p.offset = offset;
            p.length = size;
            m_job.pieces.push_back(std::move(p));
        }
        return true;
    }

private:
    Work& m_work;
    std::size_t m_index;
    Spool& m_spool;
    Job& m_job;
    std::size_t m_memory = 0;
    bool m_direct = false;
};

bool Work::readInto(std::size_t index, Output& out, std::string& error) {
    const Payload& payload = m_payloads[index];
    Job& job = m_jobs[index];
    const fs::path& path = payload.source->hostPath;
    const std::string name = pathText(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read file " + name + ": " + osError(errno);
        return false;
    }
    // The size the script's reader saw, or else the size now: a file that grows or shrinks
    // before its end is read would be packaged torn.
    std::optional<std::uint64_t> looked = payload.source->lookedSize;
    if (!looked) {
        std::error_code ec;
        const std::uintmax_t now = fs::file_size(path, ec);
        if (!ec)
            looked = now;
    }
    std::uint64_t total = 0;
    const auto changed = [&]() {
        error = "file changed while it was read (" + std::to_string(*looked) + " bytes, then " +
                std::to_string(total) + (total > *looked ? " or more" : "") + "): " + name;
        return false;
    };
    auto deflater = m_compress ? std::make_unique<Deflater>() : nullptr;
    if (deflater && !deflater->begin(error))
        return false;
    const auto put = [&](const std::uint8_t* data, std::size_t size, std::string& e) {
        return out.put(data, size, e);
    };
    const auto feed = [&](const std::uint8_t* data, std::size_t size, bool last) {
        return deflater ? deflater->feed(data, size, last, put, error) : put(data, size, error);
    };
    // Reads the whole file in chunks; `take` gets each one and whether it is the last.
    std::vector<std::uint8_t> buffer(kReadChunk);
    const auto readAll = [&](const auto& take) {
        for (;;) {
            in.read(reinterpret_cast<char*>(buffer.data()),
                    static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (in.bad()) {
                error = "cannot read file " + name + ": " + osError(errno);
                return false;
            }
            const bool last = got < buffer.size();
            total += got;
            if (looked && (total > *looked || (last && total != *looked)))
                return changed();
            if (!take(got, last))
                return false;
            if (last)
                return true;
        }
    };
    if (payload.line->fileType == FileType::Text) {
        std::vector<std::uint8_t> raw;
        const bool read = readAll([&](std::size_t got, bool) {
            raw.insert(raw.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(got));
            if (raw.size() <= kMaxTextSize)
                return true;
            error = "text file too large (more than 16 MiB): " + name;
            return false;
        });
        if (!read)
            return false;
        const std::vector<std::uint8_t> text = textPayload(raw);
        job.stored.size.original = text.size();
        return feed(text.data(), text.size(), true);
    }
    const bool read = readAll([&](std::size_t got, bool last) {
        job.stored.size.original += got;
        if (job.stored.size.original > kMax32) {
            error = "file too large for a package (4 GiB or more): " + name;
            return false;
        }
        return feed(buffer.data(), got, last);
    });
    if (!read)
        return false;
    if (job.stored.size.stored > kMax32) {
        error = "compressed file too large for a package (4 GiB or more): " + name;
        return false;
    }
    return true;
}

void Work::runJob(std::size_t index, Spool& spool) {
    Output out(*this, index, spool);
    std::string error;
    if (!readInto(index, out, error)) {
        m_jobs[index].error = error;
        m_failed.store(true);
    }
    finish(index, spool);
}

bool Work::send(Piece& piece, std::string& error) {
    if (!piece.spool)
        return toSink(piece.bytes.data(), piece.bytes.size(), error);
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, kReadChunk)));
    for (std::uint64_t done = 0; done < piece.length;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.length - done, buffer.size()));
        if (!piece.spool->read(piece.offset + done, buffer.data(), n, error) ||
            !toSink(buffer.data(), n, error))
            return false;
        done += n;
    }
    return true;
}

// Marks a payload finished and sends every finished payload whose turn has come. One thread
// sends at a time, outside the lock, so that the others go on compressing meanwhile.
void Work::finish(std::size_t index, Spool& spool) {
    Job& job = m_jobs[index];
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_sink && index != m_next.load()) {
        std::size_t memory = 0;
        for (const Piece& p : job.pieces)
            memory += p.bytes.size();
        if (m_waitingMemory + memory <= kWaitingBudget) {
            m_waitingMemory += memory;
            job.waiting = memory;
        } else {
            // Too much waits already: this payload's memory moves to its worker's spool. No
            // one else touches the pieces of a payload that is not done.
            lock.unlock();
            std::string error;
            for (Piece& p : job.pieces) {
                if (p.spool || p.bytes.empty())
                    continue;
                if (!spool.append(p.bytes.data(), p.bytes.size(), p.offset, error)) {
                    job.error = error;
                    m_failed.store(true);
                    break;
                }
                p.spool = &spool;
                p.length = p.bytes.size();
                std::vector<std::uint8_t>().swap(p.bytes);
            }
            lock.lock();
        }
    }
    job.done = true;
    if (m_sending)
        return;
    m_sending = true;
    for (std::size_t next = m_next.load(); next < m_jobs.size() && m_jobs[next].done;
         next = m_next.load()) {
        Job& ready = m_jobs[next];
        std::vector<Piece> pieces = std::move(ready.pieces);
        ready.pieces.clear();
        m_waitingMemory -= ready.waiting;
        ready.waiting = 0;
        const bool failed = m_failed.load();
        lock.unlock();
        std::string error;
        for (Piece& p : pieces) {
            if (!failed && !send(p, error)) {
                m_failed.store(true);
                break;
            }
        }
        pieces.clear();
        lock.lock();
        m_next.store(next + 1, std::memory_order_release);
    }
    m_sending = false;
}

bool Work::toSink(const std::uint8_t* data, std::size_t size, std::string& error) {
    if (m_sink(data, size, error))
        return true;
    if (m_sinkError.empty())
        m_sinkError = error;
    return false;
}

std::vector<std::size_t> Work::startOrder() const {
    std::vector<std::uint64_t> sizes(m_payloads.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < m_payloads.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(m_payloads[i].source->hostPath, ec);
        sizes[i] = ec ? 0 : size;
        total += sizes[i];
    }
    // A payload larger than half a thread's share would finish alone at the end if it started
    // in turn; those start first, the largest first, and the rest follow in payload order so
    // that their output can go straight on.
    const std::uint64_t large = total / (2 * std::uint64_t{m_threads});
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (m_threads > 1 && sizes[i] > large)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!(m_threads > 1 && sizes[i] > large))
            order.push_back(i);
    return order;
}

void Work::worker(std::size_t index) {
    for (;;) {
        const std::size_t k = m_taken.fetch_add(1);
        if (k >= m_order.size() || m_failed.load())
            return;
        runJob(m_order[k], m_spools[index]);
    }
}

CompressResult Work::run() {
    CompressResult result;
    m_order = startOrder();
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < m_threads; ++i)
        pool.emplace_back([this, i] { worker(i); });
    worker(0);
    for (std::thread& t : pool)
        t.join();
    // A failed write of the package is its own fault, not that of the payload being sent.
    if (!m_sinkError.empty()) {
        result.error = m_sinkError;
        return result;
    }
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (!m_jobs[i].error.empty()) {
            result.error = m_jobs[i].error;
            result.line = m_payloads[i].line->line;
            return result;
        }
    }
    result.payloads.reserve(m_jobs.size());
    for (const Job& j : m_jobs)
        result.payloads.push_back(j.stored);
    result.ok = true;
    return result;
}

} // namespace

CompressResult compressPayloads(const std::vector<Payload>& payloads, bool compress,
                                unsigned threads, const StoredSink& sink) {
    if (threads == 0)
        threads = fileio::usableCores();
    threads = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(threads, payloads.size())));
    return Work(payloads, compress, threads, sink).run();
}

} // namespace bw::sis
