// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace bw {

enum class PopupMode { CancelOnly, OkCancel };

// Where the phone installs the package's files: the window's three option buttons, the
// console's --drive.
enum class InstallDrive { Ask, C, E };

// What DestDrive holds for it: "!" (the phone asks the user), "C" or "E".
constexpr std::string_view driveLetter(InstallDrive drive) {
    switch (drive) {
    case InstallDrive::C:
        return "C";
    case InstallDrive::E:
        return "E";
    case InstallDrive::Ask:
        break;
    }
    return "!";
}

// The settings of one package, as the main window holds them: strings exactly as typed or chosen.
struct ProjectSettings {
    std::string ProjectPath;
    std::string DestPath;
    std::string Language;
    std::string ProgramName;
    std::string Uid;
    std::string Version;
    std::string Minor;
    bool SupportAllSymbians = false;
    bool PopupOn = false;
    bw::PopupMode PopupMode = bw::PopupMode::OkCancel;
    std::string PopupText;
    std::string DestDrive;
};

// The file that a build writes: the destination folder text (which ends with its separator),
// the program's name and ".sis".
inline std::string packageTarget(const std::string& destPath, const std::string& programName) {
    return destPath + programName + ".sis";
}

inline std::string packageTarget(const ProjectSettings& s) {
    return packageTarget(s.DestPath, s.ProgramName);
}

} // namespace bw
