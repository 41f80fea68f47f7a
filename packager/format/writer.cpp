// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/writer.h"

#include "fileio/fileio.h"
#include "packager/format/crc.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <random>
#include <system_error>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

std::string osError(int code) {
    return std::generic_category().message(code);
}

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

// The package's temporary file. Every failure keeps the error code of the call that failed,
// before any clean-up can change errno.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target)
        : m_target(target), m_path(temporaryBeside(target)) {}
    ~TemporaryFile() {
        if (m_file)
            std::fclose(m_file);
        if (!m_kept) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool open(std::string& error) {
        m_file = fileio::open(m_path, fileio::Mode::Write);
        return m_file || fault(errno, error);
    }

    bool write(const std::uint8_t* data, std::size_t size, std::string& error) {
        if (size != 0 && std::fwrite(data, 1, size, m_file) != size)
            return fault(errno, error);
        m_written += size;
        return m_written - m_startedTo < kWriteOutStep || startWriteOut(error);
    }

    // Writes `bytes` over the start of the file, then closes it.
    bool finish(const std::vector<std::uint8_t>& bytes, std::string& error) {
        if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            return fault(errno, error);
        if (!write(bytes.data(), bytes.size(), error))
            return false;
        std::FILE* file = m_file;
        m_file = nullptr;
        if (std::fclose(file) != 0)
            return fault(errno, error);
        return true;
    }

    bool renameOverTarget(std::string& error) {
        std::error_code ec;
        fs::rename(m_path, m_target, ec);
        if (ec) {
            error = "cannot write file " + pathText(m_target) + ": " + ec.message();
            return false;
        }
        m_kept = true;
        return true;
    }

private:
    // The system is asked to start writing what has been written so far every few MiB, while
    // the payloads are still being compressed. Left to the end, that work falls into the
    // rename over an earlier package (ext4 writes a file out before it replaces another),
    // where the program does nothing else.
    static constexpr std::uint64_t kWriteOutStep = 4 * 1024 * 1024;

    bool startWriteOut(std::string& error) {
        if (std::fflush(m_file) != 0)
            return fault(errno, error);
        fileio::startWriteOut(m_file, m_startedTo, m_written - m_startedTo);
        m_startedTo = m_written;
        return true;
    }

    bool fault(int code, std::string& error) const {
        error = "cannot write file " + pathText(m_target) + ": " + osError(code);
        return false;
    }

    fs::path m_target;
    fs::path m_path;
    std::FILE* m_file = nullptr;
    bool m_kept = false;
    std::uint64_t m_written = 0;   // bytes handed to the file
    std::uint64_t m_startedTo = 0; // the system was asked to write out the bytes before this
};

} // namespace

std::uint16_t crc16Combine(std::uint16_t crcA, std::uint16_t crcB, std::uint64_t lengthB) {
    // With no initial value and no final XOR the CRC is linear: CRC(A B) is CRC(A) times
    // x^(8 |B|) modulo the polynomial, plus CRC(B).
    std::uint16_t power = 1;  // x^0
    std::uint16_t square = 2; // x^1, squared along the bits of 8 |B|
    for (std::uint64_t e = lengthB * 8; e != 0; e >>= 1) {
        if (e & 1)
            power = mulMod(power, square);
        square = mulMod(square, square);
    }
    return static_cast<std::uint16_t>(mulMod(crcA, power) ^ crcB);
}

WriteResult writePackage(const Package& package, const fs::path& sisPath, bool stub,
                         std::ostream* progress, unsigned threads) {
    WriteResult result;
    result.error = packageFault(package);
    if (!result.error.empty())
        return result;
    const std::vector<Payload> payloads = payloadOrder(package);

    // The head's length does not depend on the payloads' sizes, so the data can go to its place
    // while it is compressed, and the head is written over the space kept for it at the end.
    HeadResult head = buildHead(package, std::vector<PayloadSize>(payloads.size()), stub);
    if (!head.ok) {
        result.error = head.error;
        return result;
    }
    TemporaryFile file(sisPath);
    if (!file.open(result.error) || !file.write(head.bytes.data(), head.bytes.size(), result.error))
        return result;
    StoredSink sink;
    if (!stub)
        sink = [&](const std::uint8_t* data, std::size_t size, std::string& error) {
            return file.write(data, size, error);
        };
    const bool compress = (package.options & kOptNoCompress) == 0;
    const CompressResult stored = compressPayloads(payloads, compress, threads, sink);
    if (!stored.ok) {
        result.error = stored.error;
        result.line = stored.line;
        return result;
    }

    std::vector<PayloadSize> sizes;
    sizes.reserve(stored.payloads.size());
    for (const StoredPayload& p : stored.payloads)
        sizes.push_back(p.size);
    head = buildHead(package, sizes, stub);
    if (!head.ok) {
        result.error = head.error;
        return result;
    }
    std::vector<std::uint8_t>& bytes = head.bytes;
    std::uint16_t crc = crc16(bytes.data(), off::kChecksum);
    crc = crc16(bytes.data() + off::kChecksum + 2, bytes.size() - off::kChecksum - 2, crc);
    if (!stub)
        for (const StoredPayload& p : stored.payloads)
            crc = crc16Combine(crc, p.crc, p.size.stored);
    bytes[off::kChecksum] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[off::kChecksum + 1] = static_cast<std::uint8_t>(crc >> 8);
    if (!file.finish(bytes, result.error) || !file.renameOverTarget(result.error))
        return result;

    if (progress) {
        for (std::size_t i = 0; i < payloads.size(); ++i)
            *progress << "  " << printable(toUtf8(payloads[i].source->name)) << ": "
                      << sizes[i].original << " bytes, stored in " << sizes[i].stored << "\n";
    }
    result.ok = true;
    return result;
}

} // namespace bw::sis
