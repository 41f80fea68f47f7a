// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis9/reader.h"
#include "packager/sis9/reader_fields.h"

namespace bw::sis9::detail {

// Decodes a Controller field and everything inside it; `level` is 1 for the outer package.
bool decodeController(Walker& walker, const Field& field, int level, Controller& controller);

// Reads the certificates of concatenated DER (signer first); one entry per certificate.
std::vector<Certificate> readCertificates(const std::vector<std::uint8_t>& der);

} // namespace bw::sis9::detail
