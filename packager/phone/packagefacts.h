// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/bytes.h"
#include "packager/phone/installcheck.h"
#include "packager/sis6/reader.h"
#include "packager/sis9/reader.h"

// The install check's description of a package that has been read.
namespace bw::phone {

// A Symbian OS 9 package: its own files with the condition arms they lie in (an embedded
// package is checked by the phone on its own signature), each executable's header facts read
// from its stored bytes in `source`, the signing kind and every certificate's dates. A file
// whose bytes cannot be read is described without header facts.
InstallInput describePackage(sis::ByteSource& source, const sis9::Package& package);

// A release-6 package: its UID and its files' destinations, with the header facts of the
// executables among them.
InstallInput describePackage(sis::ByteSource& source, const sis::decoded::Package& package);

} // namespace bw::phone
