// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bw::sis9 {

// SHA-1 (FIPS 180-4), fed piece by piece: Symbian OS 9 packages hash every file with it.
class Sha1 {
public:
    void update(const std::uint8_t* data, std::size_t size);
    std::array<std::uint8_t, 20> finish();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 5> m_state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                         0xC3D2E1F0};
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_used = 0;
    std::uint64_t m_bytes = 0;
};

} // namespace bw::sis9
