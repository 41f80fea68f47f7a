// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The bounds of a Symbian OS 9 package that the writer never exceeds and the reader refuses
// beyond, so that what one makes the other always takes.
namespace bw::sis9 {

// Installers take at most eight levels of embedded packages: the outer controller is level 1.
inline constexpr int kMaxEmbedding = 8;
// Nesting of IF blocks and of expression nodes inside one controller. With the embedding
// levels they stay well within the field depth below, so whatever the script language allows
// can be written.
inline constexpr int kMaxConditionDepth = 64;
inline constexpr int kMaxExpressionDepth = 200;
// Fields nested inside one another, whatever their types.
inline constexpr int kMaxFieldDepth = 512;
// Elements of one array, and fields of a whole controller (embedded ones included).
inline constexpr std::uint32_t kMaxArrayElements = 65536;
inline constexpr std::uint32_t kMaxControllerFields = 1u << 20;
// The plain controller, embedded controllers included: it bounds the memory the writer and a
// reader spend on it.
inline constexpr std::uint64_t kMaxControllerBytes = std::uint64_t{64} * 1024 * 1024;
// Certificates in one signature's chain.
inline constexpr std::size_t kMaxCertificates = 16;
// One file's uncompressed bytes.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} * 1024 * 1024 * 1024;
// zlib never expands a deflate stream by more than about this factor, so a declared size
// beyond it cannot be true.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

} // namespace bw::sis9
