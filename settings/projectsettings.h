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

// Which phones the package is for: the release-6 package of the phones before Symbian OS 9, or
// the signed package of Symbian OS 9 and later. The project's layout decides it.
enum class Generation { Pre9, Symbian9 };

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
    // Symbian OS 9 only. `GenerationForced`: kept whatever the rescan finds (the console's
    // --sis9 and --sis6).
    bw::Generation Generation = bw::Generation::Pre9;
    bool GenerationForced = false;
    std::string Vendor;
    // The certificate and key that sign the package; both empty: the certificate made for the
    // user.
    std::string CertificatePath;
    std::string KeyPath;
};

// The endings of the file that a build writes: a release-6 package, and a signed Symbian OS 9
// one (".sisx", the name phones and the SDK give it).
inline constexpr std::string_view kPackageEnding = ".sis";
inline constexpr std::string_view kSignedPackageEnding = ".sisx";

constexpr std::string_view packageEnding(Generation generation) {
    return generation == Generation::Symbian9 ? kSignedPackageEnding : kPackageEnding;
}

// The file that a build writes: the destination folder text (which ends with its separator),
// the program's name and the ending.
inline std::string packageTarget(const std::string& destPath, const std::string& programName,
                                 std::string_view ending = kPackageEnding) {
    return destPath + programName + std::string(ending);
}

inline std::string packageTarget(const ProjectSettings& s) {
    return packageTarget(s.DestPath, s.ProgramName, packageEnding(s.Generation));
}

} // namespace bw
