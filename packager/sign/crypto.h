// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one door to the crypto library: digests, key derivation, block ciphers, RSA and DSA.
// Numbers are unsigned big-endian byte strings, so that nothing else sees the library's types
// and the rest reads the same on every platform.
#include "packager/format/bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw::sis {

enum class Digest { Md5, Sha1, Sha224, Sha256, Sha384, Sha512 };

Bytes digest(Digest algorithm, const std::uint8_t* data, std::size_t size);
std::size_t digestLength(Digest algorithm);

// PBKDF2 with HMAC over `prf`. False when the library refuses the parameters.
bool pbkdf2(Digest prf, std::string_view passphrase, const Bytes& salt, unsigned long iterations,
            std::size_t keyLength, Bytes& key);

// Block ciphers in CBC mode with PKCS#5 padding.
enum class Cipher { Des, DesEde3, Aes128, Aes192, Aes256 };
std::size_t cipherKeyLength(Cipher cipher);
std::size_t cipherBlockLength(Cipher cipher);
// False when the key or IV has the wrong length or the padding is wrong (a wrong passphrase).
bool decryptCbc(Cipher cipher, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out);
bool encryptCbc(Cipher cipher, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out);

void randomBytes(std::uint8_t* into, std::size_t count);

struct RsaNumbers {
    Bytes n, e, d, p, q; // p and q may be empty: then the key is used without them
};
struct DsaNumbers {
    Bytes p, q, g, y, x; // y may be empty: it is g^x mod p
};

// SHA-1 with RSA, PKCS#1 v1.5: the signature has as many bytes as the modulus.
bool rsaSignSha1(const RsaNumbers& key, const std::uint8_t* data, std::size_t size,
                 Bytes& signature, std::string& error);
bool rsaVerifySha1(const Bytes& n, const Bytes& e, const std::uint8_t* data, std::size_t size,
                   const Bytes& signature);
// SHA-1 with DSA: the two numbers of the signature.
bool dsaSignSha1(const DsaNumbers& key, const std::uint8_t* data, std::size_t size, Bytes& r,
                 Bytes& s, std::string& error);
bool dsaVerifySha1(const DsaNumbers& key, const std::uint8_t* data, std::size_t size,
                   const Bytes& r, const Bytes& s);
// g^x mod p.
Bytes dsaPublicOf(const DsaNumbers& key);
// Whether p and q are prime, q divides p - 1, g has order q, and (when given) 0 < x < q: a
// key of other numbers could make the signer search for ever.
bool dsaNumbersSound(const DsaNumbers& key);

// A new RSA key with the exponent 65537, with what a PKCS#1 private key stores beside it.
struct RsaPrivateNumbers {
    RsaNumbers numbers;
    Bytes dp, dq, qInverse;
};
bool rsaGenerate(unsigned bits, RsaPrivateNumbers& key, std::string& error);

// Number helpers for the key readers: the bit length of an unsigned number.
std::size_t bitLength(const Bytes& number);

} // namespace bw::sis
