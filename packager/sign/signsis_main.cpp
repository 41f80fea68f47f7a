// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/phone/packagefile.h"
#include "packager/sign/signsis.h"
#include "platform/widemain.h"

namespace {

// The signer, followed by what a phone refuses in the package it signed.
int run(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return bw::sis::signsisMain(argc, argv, out, err, bw::phone::warnAfterSigning);
}

} // namespace

BW_UTF8_MAIN(run)
