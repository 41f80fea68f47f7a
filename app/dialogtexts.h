// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// The texts of the wizard's small dialogs. Lines are joined by CR LF, as the boxes show them.
namespace bw::dialogtexts {

inline constexpr std::string_view kPopupPrompt =
    "Insert the text that will be displayed during install.";
inline constexpr std::string_view kPopupTitle = "Popup Message";
inline constexpr std::string_view kAboutTitle = "About";
inline constexpr std::string_view kUidHelpTitle = "UID Info";
inline constexpr std::string_view kOpenSisTitle = "Open a sis file";
// Packages first, signed Symbian OS 9 ones beside them; every file after them, for a package
// that lacks the extension.
inline constexpr std::string_view kOpenSisFilter = "*.sis;;*.sisx;;All files (*)";
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kLanguageListTitle = "Language list";

// Who made the program and where to send reports: six lines, no line end after the last.
std::string aboutText();

// The six lines, then an empty line and where the run log and the generated files go: an
// installed copy keeps them in a state folder that the user would not otherwise find.
// `workFolder` is that folder, or the reason why none can be used.
std::string aboutText(const std::string& workFolder);

// What an application UID is and which values may be used during development: two
// paragraphs with one empty line between them.
std::string uidHelpText();

// The warning shown when the language list cannot be read; `reason` names the file and why.
std::string languageListWarning(const std::string& reason);

} // namespace bw::dialogtexts
