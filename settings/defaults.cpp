// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/defaults.h"

namespace bw::defaults {

// Fills a fresh settings object from the header's constants and the caller's language, leaving
// both folders empty.
std::string defaultPopupText() {
    return "This installer was created with Boxwright 0.9 by Orlo. For info: " +
           std::string(kWebAddress);
}

ProjectSettings initialSettings(const std::string& language) {
    ProjectSettings s;
    s.Language = language;
    s.ProgramName = kProgramName;
    s.Uid = kUid;
    s.Version = kVersion;
    s.Minor = kMinor;
    s.SupportAllSymbians = kSupportAllSymbians;
    s.PopupOn = kPopupOn;
    s.PopupMode = kPopupMode;
    // Set although the popup starts switched off, so the text is there once it is switched on.
    s.PopupText = defaultPopupText();
    s.DestDrive = kDestDrive;
    return s;
}

} // namespace bw::defaults
