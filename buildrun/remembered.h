// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What the window keeps between runs for a Symbian OS 9 project, in the user's state folder:
// the vendor and the choice of certificate, and nothing else (never a passphrase).
namespace bw {

inline constexpr const char* kRememberedName = "signing.txt";

struct RememberedSigning {
    std::string vendor;
    // Both empty: the certificate made for the user.
    std::string certificate;
    std::string key;
    bool operator==(const RememberedSigning&) const = default;
};

// The choice kept in `stateFolder`; empty values when there is none or it cannot be read.
RememberedSigning readRemembered(const std::string& stateFolder);

// Keeps the choice in `stateFolder` (made when missing), replacing the earlier one whole.
// False with `error` naming the file and the reason.
bool writeRemembered(const std::string& stateFolder, const RememberedSigning& choice,
                     std::string& error);

} // namespace bw
