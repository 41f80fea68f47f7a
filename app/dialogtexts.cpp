// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogtexts.h"

#include "languages/languages.h"
#include "settings/defaults.h"

#include <algorithm>

namespace bw::dialogtexts {

namespace {
// Builds the messages of the small dialogs as plain strings and leaves showing them to the caller.
// Paragraphs are set apart by two line breaks in a row, and no function adds a break after its
// last line, so a text can be continued, as the longer about text does with the shorter one.
constexpr std::string_view kCrLf = "\r\n";
} // namespace

std::string aboutText() {
    std::string text = "Boxwright 0.9 by Orlo";
    text += kCrLf;
    text += kCrLf;
    text += "Please send bugs and suggestion to:";
    text += kCrLf;
    text += defaults::kSupportEmail;
    text += kCrLf;
    text += kCrLf;
    text += "More functions to come";
    return text;
}

// The two breaks end the sixth line and leave the seventh empty, so the sentence about the log is
// line eight and the folder line nine.
std::string aboutText(const std::string& workFolder) {
    std::string text = aboutText();
    text += kCrLf;
    text += kCrLf;
    text += "The run log (log.txt) and the work files are in:";
    text += kCrLf;
    text += workFolder;
    return text;
}

std::string uidHelpText() {
    std::string text =
        "The application UID is a unique identifier for the application. UIDs are "
        "fundamental to Symbian and have to be used correctly. They are kept unique by "
        "allocating them centrally from a single database: a central allocating authority "
        "assigns every UID to the one who uses it. The one exception is a reserved range of "
        "values that developers may use as UIDs while they develop, but never in software "
        "they release.";
    text += kCrLf;
    text += kCrLf;
    text += "Temporary UIDs for development may be chosen from 0x01000000 to 0x0fffffff. "
            "Clashes must still be avoided, within a development team and between projects, "
            "old ones included, that may be installed on the emulator or on a device: a UID "
            "clash may keep a program from loading correctly, typically with not-found errors.";
    return text;
}

std::string languageListWarning(const std::string& reason) {
    std::string text = "The language list could not be read: ";
    text += reason;
    text += kCrLf;
    text += kCrLf;
    // The entry's leading space, which sorts it first, would look like a typing error here.
    std::string_view entry = kBuiltInLanguage;
    // An entry of spaces only gives npos, which min() cuts to the entry's length; remove_prefix()
    // must not go past the end. " Abc" loses one character, three spaces become an empty text.
    // Only the view moves, the constant stays whole.
    entry.remove_prefix(std::min(entry.find_first_not_of(' '), entry.size()));
    text += "Only \"";
    text += entry;
    text += "\" can be chosen.";
    return text;
}

} // namespace bw::dialogtexts
