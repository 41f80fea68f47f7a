// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// PEM blocks: "-----BEGIN LABEL-----", optional "Name: value" headers (the traditional
// encrypted keys' Proc-Type and DEK-Info), base64 body, "-----END LABEL-----".
#include "packager/sign/crypto.h"

#include <string>
#include <utility>
#include <vector>

namespace bw::sis {

// More blocks than a certificate chain holds.
constexpr std::size_t kPemMaxBlocks = 64;
// A certificate, key or PEM file: larger ones are refused before they are read.
constexpr std::size_t kCredentialMaxBytes = 1 << 20;

struct PemBlock {
    std::string label;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    int line = 0; // of the BEGIN line, from 1
    std::string header(const std::string& name) const;
};

// True when the text holds a BEGIN line at the start of a line, blanks before it allowed (and a
// UTF-8 byte-order mark before the first); then the file is read as PEM.
bool looksLikePem(const Bytes& text);

// True when the bytes are a PKCS#12 bundle (PFX: version 3, then PKCS#7 content), which holds
// a key and certificates together and is read by neither reader.
bool looksLikePkcs12(const Bytes& file);

// What to tell about such a bundle: what it is, and the openssl commands that take the key and
// the certificate out of it.
std::string pkcs12Refusal();

// Every block of the text, text outside blocks ignored. False with "line N: ..." on a fault.
bool readPem(const Bytes& text, std::vector<PemBlock>& blocks, std::string& error);

std::string writePem(const std::string& label, const Bytes& body);

// Plain base64 (RFC 4648), whitespace skipped; false on any other stray character.
bool decodeBase64(const std::string& text, Bytes& out);

} // namespace bw::sis
