// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/projectsettings.h"

#include <optional>
#include <string>
#include <vector>

// The command line of boxwright-cli: its options are the window's settings.
namespace bw::cli {

// The options as given, before they are checked against the file system and the language list.
struct Arguments {
    std::optional<std::string> project;
    std::optional<std::string> dest;
    std::optional<std::string> name;
    std::optional<std::string> uid;
    std::optional<std::string> version;
    std::optional<std::string> minor;
    std::optional<std::string> language;
    std::optional<std::string> popup;
    std::optional<std::string> popupMode;
    std::optional<std::string> drive;
    std::optional<std::string> vendor;
    std::optional<std::string> cert;
    std::optional<std::string> key;
    std::optional<std::string> passphraseFd;
    bool noSeries60 = false;
    bool sis9 = false; // force the generation, whatever the project's layout says
    bool sis6 = false;
    bool help = false;
    bool showVersion = false; // --version given alone
};

struct ParsedArguments {
    Arguments args;
    std::string error; // empty on success; otherwise what is wrong, naming the option
};

// Reads the arguments after the program name. Options take their value as "--opt VALUE" or
// "--opt=VALUE"; a later option overrides an earlier one. An unknown option, a missing value,
// a value for a switch, a positional argument or a missing --project gives an error (unless
// --help is given, which needs nothing else). "--version" as the only argument asks for the
// program's version; anywhere else it is the package's version and takes a value.
ParsedArguments parseArguments(const std::vector<std::string>& argv);

// The folder text of a folder given on the command line, as the folder picker would give it:
// made absolute against `currentFolder`, "." components dropped, trailing separators removed
// (a root keeps its own) and one separator appended (none for a root).
std::string folderArgument(const std::string& text, const std::string& currentFolder);

// The entry of `entries` (the sorted language list) that `text` names: the entry itself, or
// its two-letter code, both compared without regard to case. Nothing when none matches.
std::optional<std::string> findLanguage(const std::string& text,
                                        const std::vector<std::string>& entries);

struct SettingsResult {
    ProjectSettings settings;
    std::string error; // empty on success; otherwise what is wrong
};

// The settings of one build: the window's start values with the options laid over them.
// `languages` is the sorted language list and `languageFile` the file it came from (named in
// the error for an unknown language, with `languageError` when the file could not be read).
// The folders are not looked at here.
SettingsResult settingsFrom(const Arguments& args, const std::vector<std::string>& languages,
                            const std::string& languageFile, const std::string& languageError,
                            const std::string& currentFolder);

// The usage text, ended by a newline.
std::string usageText();

} // namespace bw::cli
