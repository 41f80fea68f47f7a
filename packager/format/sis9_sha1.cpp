// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/format/sis9_sha1.h"

#include <algorithm>
#include <cstring>

namespace bw::sis9 {

namespace {

// n must lie between 1 and 31: with 0 the right shift would be by 32, which C++ leaves undefined.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

// Reads exactly 64 bytes at p as big-endian words and folds them into m_state, so blocks must come
// in message order.
void Sha1::block(const std::uint8_t* p) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
               (std::uint32_t{p[4 * i + 2]} << 8) | std::uint32_t{p[4 * i + 3]};
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f = 0, k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

// Gathers bytes in m_buffer and hashes it whenever it fills, so m_used stays below 64 between
// calls. 100 bytes into an empty buffer hash one block and leave 36.
void Sha1::update(const std::uint8_t* data, std::size_t size) {
    m_bytes += size;
    while (size > 0) {
        const std::size_t take = std::min(size, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, data, take);
        m_used += take;
        data += take;
        size -= take;
        if (m_used == m_buffer.size()) {
            block(m_buffer.data());
            m_used = 0;
        }
    }
}

// Pads through update and leaves the state as it ends up, so an object gives one digest.
std::array<std::uint8_t, 20> Sha1::finish() {
    // Taken before the padding, which update counts in m_bytes too.
    const std::uint64_t bits = m_bytes * 8;
    const std::uint8_t one = 0x80;
    update(&one, 1);
    const std::uint8_t zero = 0;
    // A 3-byte message gets 52 zeros. With 60 bytes left the marker makes 61, three zeros complete
    // that block, and 56 more start another.
    while (m_used != 56) {
        update(&zero, 1);
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    update(length, 8);
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[static_cast<std::size_t>(4 * i + j)] =
                static_cast<std::uint8_t>(m_state[static_cast<std::size_t>(i)] >> (24 - 8 * j));
        }
    }
    return digest;
}

} // namespace bw::sis9
