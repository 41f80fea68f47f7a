// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What signsis needs of a Symbian OS 9 package: the top-level Contents, its compressed
// controller, the controller's children (the signature chains and the DataIndex), and a way
// to write the package again with a new controller while the data is copied as it is.
#include "packager/format/bytes.h"
#include "packager/sign/certificate.h"
#include "packager/sign/outputfile.h"
#include "packager/sign/signer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bw::sis {

// The plain controller of a real package is a few KiB; this is far beyond any.
constexpr std::uint64_t kControllerMaxBytes = 64ull << 20;
// Signature chains one controller may hold, and signatures inside one chain.
constexpr std::size_t kMaxSignatureChains = 64;
constexpr std::size_t kMaxChainSignatures = 16;

namespace sis9 {
constexpr std::uint32_t kUid1 = 0x10201A7A;
enum FieldType : std::uint32_t {
    String = 1,
    Array = 2,
    Compressed = 3,
    Contents = 12,
    Controller = 13,
    CertificateChain = 22,
    Data = 30,
    ControllerChecksum = 34,
    DataChecksum = 35,
    Signature = 36,
    Blob = 37,
    SignatureAlgorithm = 38,
    SignatureCertificateChain = 39,
    DataIndex = 40,
};
} // namespace sis9

// One field inside a buffer: its type, where its header starts, its body, and its whole size
// with the padding to four bytes.
struct FieldSpan {
    std::uint32_t type = 0;
    std::size_t offset = 0;
    std::size_t bodyOffset = 0;
    std::size_t bodySize = 0;
    std::size_t whole = 0;
};

// The top level of a package file.
struct SignablePackage {
    std::uint8_t uids[16] = {};
    struct Child {
        std::uint32_t type = 0;
        std::uint64_t offset = 0; // in the file
        std::uint64_t whole = 0;  // header, body and padding
        Bytes raw;                // the whole field, for every child but Data
    };
    std::vector<Child> children;   // of Contents, in file order
    std::uint32_t compression = 0; // the controller's: 0 stored, 1 deflate
    Bytes controller;              // the plain Controller field
    std::uint64_t contentsEnd = 0; // where the Contents field ends in the file
};

// Reads the package's top level and inflates its controller. On failure `error` says what is
// wrong and at which offset of the file.
bool readSignable(ByteSource& source, SignablePackage& package, std::string& error);

// Whether the package is whole as sisinfo reads it: the UID checksum, both checksums, every
// file's size and SHA-1, and the fields that must agree. False with the first fault, at its
// offset, so that no damaged package gets (or loses) a signature that vouches for it.
bool packageIsSound(ByteSource& source, std::string& error);

// The controller's children: every signature chain and the DataIndex, which must be last.
struct ControllerLayout {
    std::vector<FieldSpan> chains; // in order
    FieldSpan dataIndex;
    std::size_t bodyOffset = 8; // of the controller's first child
};
bool readControllerLayout(const Bytes& controller, ControllerLayout& layout, std::string& error);

// The bytes a new signature covers: the controller's body up to its DataIndex.
Bytes signedBytesForNewChain(const Bytes& controller, const ControllerLayout& layout);
// The bytes chain `index` covers: the body up to that chain.
Bytes signedBytesOfChain(const Bytes& controller, const ControllerLayout& layout,
                         std::size_t index);

// A SignatureCertificateChain field of one signature and the chain's DER certificates.
Bytes chainField(const SignatureValue& signature, const std::vector<Certificate>& chain);

// The controller with a chain added after the others, or the last one removed.
Bytes controllerWithChain(const Bytes& controller, const ControllerLayout& layout,
                          const Bytes& chain);
Bytes controllerWithoutLastChain(const Bytes& controller, const ControllerLayout& layout);

// What a stored chain holds.
struct StoredChain {
    std::vector<SignatureValue> signatures;
    std::vector<Certificate> certificates;
};
bool readChain(const Bytes& controller, const FieldSpan& chain, StoredChain& stored,
               std::string& error);

// Writes the package with a new plain controller, compressed as the old one was, its
// checksum recomputed, every other child of Contents and the data copied as they are, into
// `out`, which is opened here. The caller finishes it, once the source is closed: Windows
// replaces no file that is open, and the target may be the source.
bool writeSignable(ByteSource& source, const SignablePackage& package, const Bytes& controller,
                   OutputFile& out, std::string& error);

} // namespace bw::sis
