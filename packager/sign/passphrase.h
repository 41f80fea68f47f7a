// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the passphrase of a key comes from: the command line (which every user of the machine
// can read while the program runs), a descriptor the caller opened, a file, or the terminal.
#include <cstddef>
#include <string>

namespace bw::sis {

// Longer passphrases are no one's; a longer line is refused rather than cut.
constexpr std::size_t kPassphraseMaxBytes = 1024;

struct PassphraseSource {
    enum class Kind { None, CommandLine, Descriptor, File };
    Kind kind = Kind::None;
    std::string text; // CommandLine: the passphrase; File: the file's UTF-8 name
    int descriptor = -1;
};

enum class OptionTaken { No, Yes, Fault };

// Takes `--passphrase TEXT`, `--passphrase-fd N` or `--passphrase-file FILE` at argv[i] into
// `source`, moving `i` onto the value: Yes; No when argv[i] is another option; Fault with
// `error` for a missing or bad value or a second passphrase.
OptionTaken takePassphraseOption(int argc, char** argv, int& i, PassphraseSource& source,
                                 std::string& error);

// The passphrase from a descriptor or file (its first line, without the line end), or as
// given on the command line; empty for None. False with "FILE: reason" or "descriptor N:
// reason" when it cannot be read.
bool readPassphrase(const PassphraseSource& source, std::string& passphrase, std::string& error);

// The warning for a passphrase given on the command line, or empty for any other source.
std::string passphraseSourceWarning(const PassphraseSource& source);

} // namespace bw::sis
