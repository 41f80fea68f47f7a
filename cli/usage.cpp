// SPDX-License-Identifier: GPL-3.0-or-later
// The usage text of boxwright-cli, with the limits and start values of the window.
#include "cli/options.h"
#include "settings/defaults.h"

#include <string>

namespace bw::cli {

// Joins fixed text with limits and default values from settings/defaults.h into one string and
// returns it, so a changed constant shows in the help without an edit here. Nothing is printed:
// the caller decides where the text goes, and it already ends in a newline. The rest is typed by
// hand, including the 8 characters of the UID, the defaults of --popup-mode and --drive and the
// exit statuses, so a change to any of these in the program has to be repeated in this text.
std::string usageText() {
    using namespace bw::defaults;
    // std::string has no operator+ for an int, so a limit becomes text first: 30 gives "30".
    const auto most = [](int n) { return std::to_string(n); };
    // The first piece has to be a std::string, since two literals cannot be added with +.
    // Neighbouring literals are merged before any + runs. Descriptions start after 21 columns, and
    // continuation lines carry the same 21 spaces. The nouns after the limits are fixed too:
    // "character" after kMaxVersionLength reads right only for a limit of 1.
    return std::string("Usage: boxwright-cli --project DIR [options]\n"
                       "\n"
                       "Builds the files below DIR into a .sis package, as the wizard's\n"
                       "\"Create .sis file\" does.\n"
                       "\n"
                       "  --project DIR      the project folder (required)\n"
                       "  --dest DIR         the destination folder (default: the project folder)\n"
                       "  --name NAME        the program's name, at most ") +
           most(kMaxNameLength) + " characters (default: " + std::string(kProgramName) +
           ")\n"
           "  --uid UID          the application UID, 8 characters (default: " +
           std::string(kUid) +
           ")\n"
           "  --version V        the version, at most " +
           most(kMaxVersionLength) + " character (default: " + std::string(kVersion) +
           ")\n"
           "  --minor M          the minor version, at most " +
           most(kMaxMinorLength) + " characters (default: " + std::string(kMinor) +
           ")\n"
           "  --language TEXT    an entry of bin/languages.bwl beside the program, or its\n"
           "                     two-letter code, in any case\n"
           "                     (default: \"" +
           std::string(kDefaultLanguage) +
           "\", no language line)\n"
           "  --no-series60      no dependency on the Series 60 platform\n"
           "  --popup TEXT       show TEXT during installation (empty: the default text)\n"
           "  --popup-mode MODE  ok-cancel (default) or cancel-only\n"
           "  --drive DRIVE      where the phone installs the files: ask (default), C or E\n"
           "\n"
           "A project with files below sys, private or resource, or with an executable for\n"
           "Symbian OS 9, becomes a signed Symbian OS 9 package, NAME.sisx:\n"
           "  --vendor TEXT      the vendor the phone shows (required for Symbian OS 9)\n"
           "  --cert FILE        sign with this certificate and its key --key FILE\n"
           "  --key FILE         (default: the certificate made for you at the first build,\n"
           "                     kept in your state folder)\n"
           "  --passphrase-fd N  read the key's passphrase from the first line of descriptor\n"
           "                     N (without it, a protected key's passphrase is asked on\n"
           "                     the terminal)\n"
           "  --sis9             build a Symbian OS 9 package whatever the layout says\n"
           "  --sis6             build a package for the phones before Symbian OS 9\n"
           "\n"
           "  --help             show this text\n"
           "  --version          given alone: show the version of boxwright-cli\n"
           "\n"
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "Exit status: 0 the package is in the destination, 1 a check or the build failed,\n"
           "2 a usage error, 130 or 143 ended by Ctrl-C or SIGTERM.\n";
}

} // namespace bw::cli
