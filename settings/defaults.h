// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/projectsettings.h"

#include <string>
#include <string_view>

// The start values of the wizard, in one place: every start begins with them.
namespace bw::defaults {

inline constexpr std::string_view kSupportEmail = "support@boxwright.org";
inline constexpr std::string_view kWebAddress = "https://boxwright.org";

inline constexpr std::string_view kProgramName = "Name";
inline constexpr std::string_view kUid = "01000000";
inline constexpr std::string_view kVersion = "1";
inline constexpr std::string_view kMinor = "0";
inline constexpr bool kSupportAllSymbians = true;
inline constexpr bool kPopupOn = false;
inline constexpr PopupMode kPopupMode = PopupMode::OkCancel;
inline constexpr std::string_view kDestDrive = driveLetter(InstallDrive::Ask);
inline constexpr std::string_view kDefaultLanguage = " Default - English";

// What the user may type into the boxes.
inline constexpr int kMaxNameLength = 24;
inline constexpr int kMaxUidLength = 8;
inline constexpr int kMaxVersionLength = 1;
inline constexpr int kMaxMinorLength = 2;

inline constexpr int kTimerIntervalMs = 700;

// "This installer was created with Boxwright 0.9 by Orlo. For info: " and the web address.
std::string defaultPopupText();

// The settings as a fresh start of the wizard has them, with the given language entry (the
// first of the sorted list) and no folders.
ProjectSettings initialSettings(const std::string& language = std::string(kDefaultLanguage));

} // namespace bw::defaults
