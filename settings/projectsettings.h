#pragma once

#include <string>

namespace bw {

enum class PopupMode { CancelOnly, OkCancel };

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

// The file that a build of `s` writes: the destination folder text (which ends with its
// separator), the program's name and ".sis".
inline std::string packageTarget(const ProjectSettings& s) {
    return s.DestPath + s.ProgramName + ".sis";
}

} // namespace bw
