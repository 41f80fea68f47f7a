// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "buildrun/scripts.h"
#include "settings/projectsettings.h"

#include <optional>
#include <string>
#include <vector>

// The package script temp.pkg and the popup text file, line by line. Every function gives the
// text of one write, without the line end that the writer adds; nothing is escaped or trimmed.
namespace bw {

inline constexpr std::string_view kProductLine = "(0x101F6F88), 0, 0, 0, {\"Series60ProductID\"}";

// "&" and the first two characters of the language, followed by CR LF so that the write leaves
// an empty line; nothing for the default entry or an empty one.
std::optional<std::string> languagesLine(const ProjectSettings& s);

// #{"NAME"},(0xUID),VER,MIN,0
std::string headerLine(const ProjectSettings& s);

// The Series 60 line when SupportAllSymbians is set.
std::optional<std::string> productLine(const ProjectSettings& s);

// The target-device lines of the phones of Symbian OS 9 that "Support all symbians" names:
// S60 3rd edition, its feature packs 1 and 2, 5th edition and Symbian^3.
inline constexpr std::string_view kSymbian9PlatformLines[] = {
    "[0x101F7961],0,0,0,{\"S60ProductID\"}", "[0x102032BE],0,0,0,{\"S60ProductID\"}",
    "[0x102752AE],0,0,0,{\"S60ProductID\"}", "[0x1028315F],0,0,0,{\"S60ProductID\"}",
    "[0x20022E6D],0,0,0,{\"S60ProductID\"}"};

// What follows the header when SupportAllSymbians is set: the Series 60 line, or for Symbian OS
// 9 the target-device lines. Nothing when it is not set.
std::vector<std::string> platformLines(const ProjectSettings& s);

// Symbian OS 9: the vendor's name for every language of the package (one, the package's) and
// its unique name, %{"VENDOR"} and :"VENDOR"; nothing for an earlier package.
std::vector<std::string> vendorLines(const ProjectSettings& s);

// The name under which the popup text file is written, and the one the popup line gives.
inline constexpr std::string_view kPopupFileName = "popup.txt";
std::string popupLineName(Dialect dialect);

// The line that shows the popup text file (in the bin folder of `workFolder`) during
// installation, when PopupOn is set and PopupText is not empty. A Symbian OS 9 package says
// TC for "Cancel only", where the earlier one says nothing.
std::optional<std::string> popupLine(const ProjectSettings& s, const std::string& workFolder,
                                     Dialect dialect);

// "SOURCE"-"D:ENTRY" for one file list entry; the source is ProjectPath and the entry without
// its leading backslash, in the dialect's separator.
std::string fileLine(const ProjectSettings& s, const std::string& entry, Dialect dialect);

// The whole package script, every line ended by CR LF.
std::string packageScript(const ProjectSettings& s, const std::string& workFolder,
                          const std::vector<std::string>& entries, Dialect dialect);

// The whole popup text file: PopupText and CR LF.
std::string popupFileText(const ProjectSettings& s);

} // namespace bw
