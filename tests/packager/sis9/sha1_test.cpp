// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/sha1.h"

#include <gtest/gtest.h>
#include <string>

namespace bw::sis9 {
namespace {

// Checks Sha1 against known digests while the same text is fed in pieces of several sizes. sha1Of
// makes a new Sha1 for each digest, passes the text to update piece by piece, calls finish once
// and hands the bytes to hexOf, which turns each into two lowercase hex digits, the high half
// first.
std::string hexOf(const std::array<std::uint8_t, 20>& digest) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : digest) {
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}

std::string sha1Of(const std::string& text, std::size_t piece) {
    Sha1 sha;
    // An empty text never enters the loop, so its digest comes from finish alone. The last piece
    // is cut to what is left: "abc" in pieces of 64 gives one update of 3 bytes.
    for (std::size_t at = 0; at < text.size(); at += piece)
        sha.update(reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                   std::min(piece, text.size() - at));
    return hexOf(sha.finish());
}

TEST(Sis9Sha1, KnownDigestsFedInAnyPieces) {
    const std::string million(1000000, 'a');
    // SHA-1 works on blocks of 64 bytes: 1 and 7 leave blocks partly filled between calls, 64
    // fills one exactly, and 1000 spans 15 blocks and leaves 40 bytes over.
    for (const std::size_t piece : {1u, 7u, 64u, 1000u}) {
        EXPECT_EQ(sha1Of("", piece), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
        EXPECT_EQ(sha1Of("abc", piece), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", piece),
                  "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
        EXPECT_EQ(sha1Of(million, piece), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    }
}

} // namespace
} // namespace bw::sis9
