// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/pkgscript.h"

#include "scan/scan.h"
#include "settings/defaults.h"

#include <iterator>

namespace bw {

namespace {
// Builds the text of the package script and of the popup file from the settings and the file list.
// packageScript() sets the order: languages, header, vendor, platforms, popup, then the files in
// list order. The functions for single lines decide whether their line applies and return nothing
// when it does not. They work on their arguments alone, and no file is read or written here.
constexpr std::string_view kCrLf = "\r\n";
} // namespace

std::optional<std::string> languagesLine(const ProjectSettings& s) {
    if (s.Language.empty() || s.Language == defaults::kDefaultLanguage) {
        return std::nullopt;
    }
    return "&" + s.Language.substr(0, 2) + std::string(kCrLf);
}

// The UID comes without its prefix, which is added here: "Game", 10001234, 1 and 2 give
// #{"Game"},(0x10001234),1,2,0.
std::string headerLine(const ProjectSettings& s) {
    return "#{\"" + s.ProgramName + "\"},(0x" + s.Uid + ")," + s.Version + "," + s.Minor + ",0";
}

std::optional<std::string> productLine(const ProjectSettings& s) {
    if (!s.SupportAllSymbians) {
        return std::nullopt;
    }
    return std::string(kProductLine);
}

std::vector<std::string> platformLines(const ProjectSettings& s) {
    if (!s.SupportAllSymbians) {
        return {};
    }
    // The generation picks one form or the other, never both.
    if (s.Generation != Generation::Symbian9) {
        return {std::string(kProductLine)};
    }
    return {std::begin(kSymbian9PlatformLines), std::end(kSymbian9PlatformLines)};
}

std::vector<std::string> vendorLines(const ProjectSettings& s) {
    if (s.Generation != Generation::Symbian9) {
        return {};
    }
    return {"%{\"" + s.Vendor + "\"}", ":\"" + s.Vendor + "\""};
}

std::string popupLineName(Dialect dialect) {
    // Windows compares names without regard to case; the line keeps its historic spelling.
    return dialect == Dialect::Windows ? "PopUp.txt" : std::string(kPopupFileName);
}

std::optional<std::string> popupLine(const ProjectSettings& s, const std::string& workFolder,
                                     Dialect dialect) {
    if (!s.PopupOn || s.PopupText.empty()) {
        return std::nullopt;
    }
    std::string line =
        "\"" + binFolderOf(workFolder, dialect) + popupLineName(dialect) + "\" - \"\",FT";
    // OkCancel gives TA for both generations; only the other mode depends on the generation. The
    // line ends in FT,TA or FT,TC, or in FT alone for an earlier package.
    if (s.PopupMode == PopupMode::OkCancel) {
        line += ",TA";
    } else if (s.Generation == Generation::Symbian9) {
        line += ",TC";
    }
    return line;
}

// Only a colon goes between drive and entry, so the entry must bring its leading backslash: drive
// C and \system\a.app give the target "C:\system\a.app".
std::string fileLine(const ProjectSettings& s, const std::string& entry, Dialect dialect) {
    return "\"" + hostPathOf(s.ProjectPath, entry, separatorOf(dialect)) + "\"-\"" + s.DestDrive +
           ":" + entry + "\"";
}

std::string packageScript(const ProjectSettings& s, const std::string& workFolder,
                          const std::vector<std::string>& entries, Dialect dialect) {
    std::string text;
    // Skips a line that is nothing, but an empty string would still be written as a blank line.
    // The languages line brings its own CR LF and gets a second one here.
    const auto add = [&text](const std::optional<std::string>& line) {
        if (line) {
            text.append(*line).append(kCrLf);
        }
    };
    add(languagesLine(s));
    add(headerLine(s));
    for (const std::string& line : vendorLines(s)) {
        add(line);
    }
    for (const std::string& line : platformLines(s)) {
        add(line);
    }
    add(popupLine(s, workFolder, dialect));
    for (const std::string& entry : entries) {
        add(fileLine(s, entry, dialect));
    }
    return text;
}

std::string popupFileText(const ProjectSettings& s) {
    return s.PopupText + std::string(kCrLf);
}

} // namespace bw
