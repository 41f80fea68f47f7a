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

// The name under which the popup text file is written, and the one the popup line gives.
inline constexpr std::string_view kPopupFileName = "popup.txt";
std::string popupLineName(Dialect dialect);

// The line that shows the popup text file (in the bin folder of `workFolder`) during
// installation, when PopupOn is set and PopupText is not empty.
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
