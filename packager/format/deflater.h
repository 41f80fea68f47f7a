// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <zlib.h>

namespace bw::sis {

// A zlib stream at the default level, fed piece by piece: both generations of packages store
// their deflated data so. The output goes to `put(data, size, error)` a chunk at a time.
inline constexpr std::size_t kDeflateChunk = 64 * 1024;

class Deflater {
public:
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (m_started)
            deflateEnd(&m_z);
    }

    bool begin(std::string& error) {
        std::memset(&m_z, 0, sizeof m_z);
        if (deflateInit(&m_z, Z_DEFAULT_COMPRESSION) != Z_OK) {
            error = "Failed to compress Files: zlib could not start";
            return false;
        }
        m_started = true;
        return true;
    }

    // Feeds `size` bytes; `last` finishes the stream.
    template <typename Put>
    bool feed(const std::uint8_t* data, std::size_t size, bool last, const Put& put,
              std::string& error) {
        m_z.next_in = const_cast<Bytef*>(data);
        m_z.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_z.next_out = m_out;
            m_z.avail_out = static_cast<uInt>(sizeof m_out);
            const int rc = deflate(&m_z, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                error = "Failed to compress Files";
                return false;
            }
            if (!put(m_out, sizeof m_out - m_z.avail_out, error))
                return false;
            if (last ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0))
                return true;
        }
    }

private:
    z_stream m_z{};
    bool m_started = false;
    std::uint8_t m_out[kDeflateChunk] = {};
};

} // namespace bw::sis
