// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/sis9/limits.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The decoded form of a Symbian OS 9 package and its reader. Offsets of the controller's
// fields count in the inflated controller ("controller offset 0x…"); all others in the file.
namespace bw::sis9 {

// What a package holds, as the reader decodes it: apart from the writer's model (model.h),
// which names some of the same things.
namespace decoded {

struct Version {
    std::int32_t major = -1, minor = -1, build = -1; // -1: any
    bool operator==(const Version&) const = default;
};

struct Dependency {
    std::uint32_t uid = 0;
    std::optional<Version> from, to;
    std::vector<std::string> names; // one per language
    bool operator==(const Dependency&) const = default;
};

struct DateTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0; // counted from 0, as stored
    std::uint8_t day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

// The operators of a condition node, as stored.
enum class Operator : std::uint32_t {
    Equal = 1,
    NotEqual,
    Greater,
    Less,
    GreaterEqual,
    LessEqual,
    And,
    Or,
    Not,
    Exists,
    AppProperty,
    Package,
    String,
    Option,
    Variable,
    Number,
};

// A condition node: operator, integer, and the optional string and operands.
struct Expression {
    std::uint64_t offset = 0;
    std::uint32_t op = 0;
    std::int32_t value = 0;
    std::optional<std::string> text;
    std::vector<Expression> operands; // left, then right
    bool operator==(const Expression&) const = default;
};

struct FileDescription {
    std::uint64_t offset = 0;
    std::string target, mime;
    std::optional<std::vector<std::uint32_t>> capabilities; // bitmask words
    std::uint32_t hashAlgorithm = 0;
    std::vector<std::uint8_t> hash;
    std::uint32_t operation = 0, options = 0;
    std::uint64_t storedLength = 0, uncompressedLength = 0;
    std::uint32_t index = 0; // in its controller's data unit
    bool operator==(const FileDescription&) const = default;
};

struct Controller;
struct IfBlock;

struct InstallBlock {
    std::vector<FileDescription> files;
    std::vector<Controller> embedded;
    std::vector<IfBlock> ifs;
    bool operator==(const InstallBlock&) const;
};

struct ElseIfBlock {
    Expression condition;
    InstallBlock block;
    bool operator==(const ElseIfBlock&) const = default;
};

struct IfBlock {
    Expression condition;
    InstallBlock block;
    std::vector<ElseIfBlock> elseIfs;
    bool operator==(const IfBlock&) const = default;
};

// What the listing needs of an X.509 certificate; `error` when its DER could not be read.
struct Certificate {
    std::string subject, issuer;
    std::string notBefore, notAfter; // "YYYY-MM-DD hh:mm:ss" UTC
    std::string error;
    bool operator==(const Certificate&) const = default;
};

struct Signature {
    std::string algorithm; // dotted OID
    std::vector<std::uint8_t> blob;
    // Whether it verifies against its certificate: left empty by the reader, which holds no
    // crypto, and set by whoever checks it.
    std::optional<bool> verified;
    bool operator==(const Signature&) const = default;
};

struct SignatureChain {
    std::uint64_t offset = 0;
    std::vector<Signature> signatures;
    std::vector<std::uint8_t> certificateBytes; // concatenated DER, signer first
    std::vector<Certificate> certificates;
    // The signed bytes: the controller body before this chain, in the plain controller.
    std::uint64_t signedFrom = 0, signedBytes = 0;
    bool operator==(const SignatureChain&) const = default;
};

struct Property {
    std::int32_t key = 0, value = 0;
    bool operator==(const Property&) const = default;
};

struct Controller {
    std::uint64_t offset = 0;
    int level = 1; // 1 for the outer package, 2 for a package it embeds, ...
    std::uint32_t uid = 0;
    std::string uniqueVendor;
    std::vector<std::string> names, vendors; // one per language
    Version version;
    DateTime created;
    std::uint8_t installType = 0, installFlags = 0;
    std::vector<std::vector<std::string>> options; // per option, one text per language
    std::vector<std::uint32_t> languages;
    std::vector<Dependency> platforms, packages;
    std::vector<Property> properties;
    std::optional<FileDescription> logo;
    InstallBlock install;
    std::vector<SignatureChain> chains;
    std::uint32_t dataIndex = 0;
    bool operator==(const Controller&) const = default;
};

// One file's stored bytes in the data section.
struct StoredFile {
    std::uint64_t offset = 0;    // of its Compressed field
    std::uint32_t algorithm = 0; // 0 stored, 1 zlib
    std::uint64_t uncompressed = 0;
    std::uint64_t bodyOffset = 0; // of the stored bytes
    std::uint64_t bodySize = 0;
    bool operator==(const StoredFile&) const = default;
};

struct Package {
    std::uint64_t size = 0;
    // A stub: the file is one plain Controller field, without header, checksums or data, as a
    // phone's ROM keeps one for preinstalled files. The UIDs are then the controller's.
    bool stub = false;
    std::uint32_t uid1 = 0, uid2 = 0, uid3 = 0, uid4 = 0;
    std::uint32_t computedUid4 = 0;
    std::optional<std::uint16_t> controllerChecksum, dataChecksum;
    std::uint16_t computedControllerChecksum = 0, computedDataChecksum = 0;
    std::uint32_t controllerAlgorithm = 0;
    std::uint64_t controllerStored = 0, controllerSize = 0; // compressed and plain bytes
    Controller controller;
    std::vector<std::vector<StoredFile>> dataUnits;
    std::vector<std::uint8_t> plainController; // inflated, for the signatures
};

struct ReadResult {
    bool ok = false;      // decoded and every check passed
    bool decoded = false; // every field decoded; checks may still have failed
    std::string error;    // the fault that stopped decoding, else the first problem
    std::vector<std::string> problems;
    // What is unusual but neither damage nor a reason for the phone to refuse the package.
    std::vector<std::string> findings;
    std::size_t filesChecked = 0;       // files whose size and SHA-1 matched
    std::size_t filesPreinstalled = 0;  // files of PA and PP packages, which carry no data
    std::size_t signaturesVerified = 0; // by whoever verifies them: the reader does not
    Package package;
};

} // namespace decoded

// The decoded package's types, by their short names in this namespace too.
using decoded::Certificate;
using decoded::Controller;
using decoded::DateTime;
using decoded::Dependency;
using decoded::ElseIfBlock;
using decoded::Expression;
using decoded::FileDescription;
using decoded::IfBlock;
using decoded::InstallBlock;
using decoded::Operator;
using decoded::Package;
using decoded::Property;
using decoded::ReadResult;
using decoded::Signature;
using decoded::SignatureChain;
using decoded::StoredFile;
using decoded::Version;

// True when the bytes start with the first UID of a Symbian OS 9 package, or with the
// Controller field of a stub.
bool isSis9(sis::ByteSource& source);

// Decodes a package and checks the UID checksum, both CRCs, every file's size and SHA-1, and
// that every field lies inside its parent. Never throws for damaged input; memory stays
// within the limits of limits.h whatever the file declares. What a phone would make of
// a whole package is the install check's (packager/phone/).
ReadResult readPackage(sis::ByteSource& source);

// Streams one stored file, inflated, in bounded chunks. Empty on success, else the problem
// with its offset.
std::string streamFile(sis::ByteSource& source, const StoredFile& file, const sis::DataSink& sink);

// The stored form of a controller's file, or null when the data section has none.
const StoredFile* storedFile(const Package& package, const Controller& controller,
                             const FileDescription& file);

// Calls `visit` for the logo and every file of `controller` in stored order, inside every
// condition; with `embedded`, the files of embedded packages too, each with its own controller.
using FileVisitor = std::function<void(const Controller&, const FileDescription&)>;
void forEachFile(const Controller& controller, bool embedded, const FileVisitor& visit);

// A condition in pkg notation: `(LANGUAGE = 1) AND exists("c:\x")`.
std::string describeExpression(const Expression& expression);

// The names of the capabilities set in the words, "TCB, CommDD, ..."; unknown bits by number.
std::string capabilityNames(const std::vector<std::uint32_t>& words);

} // namespace bw::sis9
