// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/scripts.h"
#include "settings/projectsettings.h"

#include <string>
#include <string_view>

// How a Symbian OS 9 build signs its package: with the user's own certificate and key, or with
// the certificate that the program makes for the user at the first such build.
namespace bw {

// The certificate made for the user and its key, in the state folder.
inline constexpr std::string_view kMadeCertificateName = "certificate.pem";
inline constexpr std::string_view kMadeKeyName = "certificate.key";
// Its validity: a phone whose clock was reset to its first day still takes it.
inline constexpr std::string_view kMadeCertificateFrom = "2000-01-01";
inline constexpr std::string_view kMadeCertificateTo = "2049-12-31";

struct SigningPlan {
    std::string certificate;
    std::string key;
    // The build script makes the certificate and its key first, for this vendor: the user's
    // own certificate is not given and none has been made yet.
    bool make = false;
    std::string vendor;
    // The key's passphrase comes on the script's standard input, which the signer reads.
    bool passphraseOnInput = false;
};

// The plan for `s`: its own certificate and key when both are given, else the made ones in
// `stateFolder` (no trailing separator), to be made when the certificate is not there.
SigningPlan signingPlanFor(const ProjectSettings& s, const std::string& stateFolder,
                           char separator);

// Whether the key file at `path` is protected by a passphrase (a PEM key marked ENCRYPTED, as
// the signer and the common tools write one). A file that cannot be read needs none here: the
// signer says what is wrong with it.
bool keyNeedsPassphrase(const std::string& path);

// The signer's file name in a bin folder: "signsis.exe" / "signsis".
std::string signerName(Dialect dialect);

// The build script of a Symbian OS 9 package: the lines of buildScript, then, each only when
// the one before worked, the certificate made when the plan says so, and temp.sis signed in
// place, all output added to res.txt.
std::string signingBuildScript(const std::string& workFolder, const std::string& programFolder,
                               const SigningPlan& plan, Dialect dialect);

} // namespace bw
