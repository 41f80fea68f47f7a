// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Private keys as people keep them: PEM or DER; PKCS#1 RSAPrivateKey, the traditional DSA
// key, PKCS#8 PrivateKeyInfo, and EncryptedPrivateKeyInfo (PBES2 with PBKDF2 and AES or
// (triple) DES in CBC mode, PBES1, and the PKCS#12 triple-DES form); the traditional PEM forms
// also encrypted with Proc-Type/DEK-Info.
#include "packager/sign/crypto.h"

#include <string>

namespace bw::sis {

// More rounds than any real key file asks for: a file asking for more is refused, so that a
// hostile key cannot keep the program busy for hours.
constexpr unsigned long kKeyMaxIterations = 10'000'000;

// Larger keys exist nowhere in practice; a hostile file with a huge one would keep the signer
// or a check busy for minutes.
constexpr std::size_t kKeyMaxBits = 16384;

enum class KeyType { Rsa, Dsa };

struct PrivateKey {
    KeyType type = KeyType::Rsa;
    RsaNumbers rsa;
    DsaNumbers dsa;
    std::size_t bits() const;
};

enum class KeyFault {
    None,
    Malformed,       // not a key we can read
    NeedsPassphrase, // encrypted, and no passphrase was given
    WrongPassphrase, // the passphrase does not decrypt it
    Unsupported,     // a form or algorithm we do not take
};

struct KeyResult {
    KeyFault fault = KeyFault::None;
    std::string error; // the reason, with an offset or line where there is one
    PrivateKey key;
};

// Reads a key from the bytes of a key file. A key derivation asking for more than
// `maxIterations` rounds is refused.
KeyResult readPrivateKey(const Bytes& file, const std::string& passphrase,
                         unsigned long maxIterations = kKeyMaxIterations);

// The key of a traditional encrypted PEM key (EVP_BytesToKey: MD5, one round, the IV's first
// eight bytes as salt).
Bytes traditionalPemKey(const std::string& passphrase, const Bytes& iv, std::size_t length);

// The writers of make-cert: PKCS#1 RSAPrivateKey as DER.
Bytes rsaPrivateKeyDer(const RsaPrivateNumbers& key);

} // namespace bw::sis
