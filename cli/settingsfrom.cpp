// SPDX-License-Identifier: GPL-3.0-or-later
// The mapping of the options onto the settings of one build.
#include "cli/options.h"
#include "cli/optiontext.h"
#include "platform/system.h"
#include "scan/scan.h"
#include "settings/defaults.h"

#include <filesystem>
#include <string_view>

namespace bw::cli {

namespace {

// The boxes of the window count characters, not bytes: UTF-8 continuation bytes do not count.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            ++n;
        }
    }
    return n;
}

constexpr std::size_t kLineWidth = 78;

} // namespace

namespace {

// `text` made absolute against `currentFolder`, with its "." and empty components dropped.
std::filesystem::path absoluteArgument(const std::string& text, const std::string& currentFolder) {
    namespace fs = std::filesystem;
    fs::path path = platform::toPath(text);
    if (!path.is_absolute()) {
        path = platform::toPath(currentFolder) / path;
    }
    fs::path tidy = path.root_path();
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty() && part != ".") {
            tidy /= part;
        }
    }
    return tidy;
}

} // namespace

std::string folderArgument(const std::string& text, const std::string& currentFolder) {
    const std::filesystem::path tidy = absoluteArgument(text, currentFolder);
    std::string folder = platform::fromPath(tidy);
    if (tidy == tidy.root_path()) {
        return folder; // a root already ends with its separator
    }
    return folderText(folder).value_or(folder);
}

std::optional<std::string> findLanguage(const std::string& text,
                                        const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        if (equalsIgnoringCase(entry, text)) {
            return entry;
        }
    }
    if (text.size() == 2) {
        for (const std::string& entry : entries) {
            if (entry.size() >= 2 &&
                equalsIgnoringCase(std::string_view(entry).substr(0, 2), text)) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

namespace {

// The error for a language that the list does not hold, with the codes it does hold.
std::string unknownLanguage(const std::string& text, const std::vector<std::string>& languages,
                            const std::string& languageFile, const std::string& languageError) {
    std::string error = "unknown language " + inQuotes(text) + ": give an entry of " +
                        languageFile + " or its two-letter code";
    if (!languageError.empty()) {
        error += " (" + languageError + ")";
    }
    // The codes fit on a few lines; the whole entries would bury the usage text.
    std::string line = "  codes:";
    for (const std::string& entry : languages) {
        if (entry == defaults::kDefaultLanguage) {
            continue;
        }
        if (line.size() + 3 > kLineWidth) {
            error += "\n" + line;
            line = "        ";
        }
        line += " " + entry.substr(0, 2);
    }
    return error + "\n" + line;
}

// --project and --dest as folder texts; the destination defaults to the project, as the
// window proposes it.
std::string takeFolders(const Arguments& args, const std::string& currentFolder,
                        ProjectSettings& s) {
    struct Folder {
        const std::optional<std::string>& text;
        std::string_view option;
        std::string& target;
    };
    for (const Folder& folder : {Folder{args.project, "--project", s.ProjectPath},
                                 Folder{args.dest, "--dest", s.DestPath}}) {
        if (!folder.text) {
            continue;
        }
        if (folder.text->empty()) {
            return std::string(folder.option) + " needs a folder";
        }
        folder.target = folderArgument(*folder.text, currentFolder);
    }
    if (!args.dest) {
        s.DestPath = s.ProjectPath;
    }
    return {};
}

// The four text boxes, no longer than the window's boxes take.
std::string takeBoxes(const Arguments& args, ProjectSettings& s) {
    struct Box {
        const std::optional<std::string>& text;
        std::string_view option;
        int maxLength;
        std::string& target;
    };
    for (const Box& box : {Box{args.name, "--name", defaults::kMaxNameLength, s.ProgramName},
                           Box{args.uid, "--uid", defaults::kMaxUidLength, s.Uid},
                           Box{args.version, "--version", defaults::kMaxVersionLength, s.Version},
                           Box{args.minor, "--minor", defaults::kMaxMinorLength, s.Minor}}) {
        if (!box.text) {
            continue;
        }
        // The window's box takes no more; the checks of the run see what it could hold.
        if (characterCount(*box.text) > static_cast<std::size_t>(box.maxLength)) {
            return std::string(box.option) + " takes at most " + std::to_string(box.maxLength) +
                   " characters";
        }
        // A version number the package's 16-bit field cannot hold would be wrapped.
        if ((&box.target == &s.Version || &box.target == &s.Minor) &&
            (box.text->empty() || box.text->find_first_not_of("0123456789") != std::string::npos)) {
            return std::string(box.option) + " takes a number from 0 to 65535, not " +
                   inQuotes(*box.text);
        }
        box.target = *box.text;
    }
    return {};
}

// The Series 60 switch, the popup and its mode.
std::string takeOptions(const Arguments& args, ProjectSettings& s) {
    s.SupportAllSymbians = !args.noSeries60;
    if (args.popup) {
        s.PopupOn = true;
        // An empty answer keeps the text, as the window's "Edit" does.
        if (!args.popup->empty()) {
            s.PopupText = *args.popup;
        }
    }
    if (!args.popupMode) {
        return {};
    }
    if (equalsIgnoringCase(*args.popupMode, "ok-cancel")) {
        s.PopupMode = PopupMode::OkCancel;
    } else if (equalsIgnoringCase(*args.popupMode, "cancel-only")) {
        s.PopupMode = PopupMode::CancelOnly;
    } else {
        return "--popup-mode takes ok-cancel or cancel-only, not " + inQuotes(*args.popupMode);
    }
    return {};
}

std::string takeDrive(const Arguments& args, ProjectSettings& s) {
    if (!args.drive) {
        return {};
    }
    struct Choice {
        std::string_view text;
        InstallDrive drive;
    };
    for (const Choice choice : {Choice{"ask", InstallDrive::Ask}, Choice{"c", InstallDrive::C},
                                Choice{"e", InstallDrive::E}}) {
        if (equalsIgnoringCase(*args.drive, choice.text)) {
            s.DestDrive = driveLetter(choice.drive);
            return {};
        }
    }
    return "--drive takes ask, C or E, not " + inQuotes(*args.drive);
}

// The Symbian OS 9 options: the vendor, the user's own certificate with its key, and a
// generation forced either way.
std::string takeSymbian9(const Arguments& args, const std::string& currentFolder,
                         ProjectSettings& s) {
    if (args.sis9 && args.sis6) {
        return "--sis9 and --sis6 exclude each other";
    }
    if (args.sis9 || args.sis6) {
        s.Generation = args.sis9 ? Generation::Symbian9 : Generation::Pre9;
        s.GenerationForced = true;
    }
    if (args.cert.has_value() != args.key.has_value()) {
        return "--cert and --key go together";
    }
    if (args.passphraseFd && !args.key) {
        return "--passphrase-fd goes with --cert and --key";
    }
    if (args.passphraseFd &&
        (args.passphraseFd->empty() || args.passphraseFd->size() > 6 ||
         args.passphraseFd->find_first_not_of("0123456789") != std::string::npos)) {
        return "--passphrase-fd takes a descriptor number, not " + inQuotes(*args.passphraseFd);
    }
    if (args.cert && (args.cert->empty() || args.key->empty())) {
        return std::string(args.cert->empty() ? "--cert" : "--key") + " needs a file";
    }
    s.Vendor = args.vendor.value_or("");
    // The signer runs in the bin folder: a relative name would be looked up there.
    if (args.cert) {
        s.CertificatePath = platform::fromPath(absoluteArgument(*args.cert, currentFolder));
        s.KeyPath = platform::fromPath(absoluteArgument(*args.key, currentFolder));
    }
    return {};
}

} // namespace

SettingsResult settingsFrom(const Arguments& args, const std::vector<std::string>& languages,
                            const std::string& languageFile, const std::string& languageError,
                            const std::string& currentFolder) {
    SettingsResult result;
    std::string language(defaults::kDefaultLanguage);
    if (args.language) {
        const std::optional<std::string> found = findLanguage(*args.language, languages);
        if (!found) {
            result.error = unknownLanguage(*args.language, languages, languageFile, languageError);
            return result;
        }
        language = *found;
    }
    ProjectSettings s = defaults::initialSettings(language);
    for (const std::string& error :
         {takeFolders(args, currentFolder, s), takeBoxes(args, s), takeOptions(args, s),
          takeDrive(args, s), takeSymbian9(args, currentFolder, s)}) {
        if (!error.empty()) {
            result.error = error;
            return result;
        }
    }
    result.settings = s;
    return result;
}

} // namespace bw::cli
