// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// SHA-1, fed piece by piece: Symbian OS 9 packages hash every file with it.
namespace bw::sis9 {

class Sha1 {
public:
    Sha1();
    void update(const std::uint8_t* data, std::size_t size);
    std::array<std::uint8_t, 20> finish();

private:
    void block(const std::uint8_t* p);

    std::uint32_t m_state[5];
    std::uint8_t m_buffer[64]{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

} // namespace bw::sis9
