// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/remembered.h"

#include "buildrun/textfile.h"
#include "platform/files.h"
#include "platform/system.h"

#include <filesystem>
#include <system_error>

namespace bw {

namespace {

// Keeps the signing choice from one run to the next as three prefixed lines of a text file in the
// state folder. writeRemembered() and readRemembered() share these prefixes, so changing one would
// leave the value in an existing file unread. The certificate and the key count only as a pair.
constexpr std::string_view kVendor = "vendor=";
constexpr std::string_view kCertificate = "certificate=";
constexpr std::string_view kKey = "key=";

std::string fileIn(const std::string& stateFolder) {
    return stateFolder + platform::separator() + kRememberedName;
}

// A line break in a value would make a line of its own: such a value is not kept.
std::string oneLine(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos ? value : std::string();
}

} // namespace

RememberedSigning readRemembered(const std::string& stateFolder) {
    RememberedSigning choice;
    const FileText file = readWholeFile(fileIn(stateFolder));
    if (!file.ok) {
        // A file that cannot be read gives an empty choice, with no error for the caller.
        return choice;
    }
    for (const std::string& line : splitLines(file.text)) {
        // Lines may come in any order; one without a known prefix is passed over, and of two with
        // the same prefix the later wins.
        for (const auto& [prefix, value] :
             {std::pair{kVendor, &choice.vendor}, std::pair{kCertificate, &choice.certificate},
              std::pair{kKey, &choice.key}}) {
            if (line.rfind(prefix, 0) == 0) {
                *value = line.substr(prefix.size());
            }
        }
    }
    // Half a pair is dropped whole, while the vendor stays.
    if (choice.certificate.empty() || choice.key.empty()) {
        choice.certificate.clear();
        choice.key.clear();
    }
    return choice;
}

bool writeRemembered(const std::string& stateFolder, const RememberedSigning& choice,
                     std::string& error) {
    std::error_code ec;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(platform::toPath(stateFolder), ec);
    if (ec) {
        error = "Cannot create " + stateFolder + ": " + ec.message();
        return false;
    }
    // A value that is not kept still gets its line, which reads back as empty.
    const std::string text = std::string(kVendor) + oneLine(choice.vendor) + "\n" +
                             std::string(kCertificate) + oneLine(choice.certificate) + "\n" +
                             std::string(kKey) + oneLine(choice.key) + "\n";
    Failure failure;
    if (!writeWholeFile(fileIn(stateFolder), text, failure)) {
        error = failure.description;
        return false;
    }
    return true;
}

} // namespace bw
