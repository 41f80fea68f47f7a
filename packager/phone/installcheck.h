// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a phone's installer will make of a package, before it meets one. The rules work on a
// neutral description (InstallInput) that a read package and a project about to be built both
// fill, so the programs and the window judge by the same rules.
namespace bw::phone {

enum class Severity {
    Refused, // the phone does not install it
    Asks,    // the phone asks the user before it installs
    Note,    // worth knowing; the phone installs it
};

struct Finding {
    Severity severity = Severity::Note;
    std::string rule;    // a short stable name: "unsigned", "protected-uid", ...
    std::string subject; // the field or file it concerns: "UID 0x10001234", "!:\sys\bin\a.exe"
    std::string text;    // what the phone does and why, in our words
    std::string message; // the phone's own message where its public documentation gives it
    std::string advice;  // what to do about it
};

// The header facts of an executable image (EXE or DLL).
struct ImageFacts {
    std::uint32_t uid1 = 0, uid2 = 0, uid3 = 0;
    std::uint32_t uidChecksum = 0;   // as stored
    bool uidChecksumMatches = false; // against uid1..uid3
    bool sis9Form = false;           // the header layout of Symbian OS 9 and later
    // Only in the Symbian OS 9 layout; zero in an earlier one.
    std::uint32_t sid = 0, vid = 0;
    std::uint64_t capabilities = 0; // bit n: capability n (0 TCB, 1 CommDD, ...)
    bool isExe() const { return uid1 == 0x1000007Au; }
    // An EXE or a DLL whose UIDs hold together: what the phone and the build take for code.
    bool isSoundCode() const {
        return uidChecksumMatches && (uid1 == 0x1000007Au || uid1 == 0x10000079u);
    }
};

// The bytes of an image's header that readImageFacts needs: give at least these.
inline constexpr std::size_t kImageHeaderBytes = 0x90;

// The facts of an executable image from its first bytes; nothing when the bytes are not one
// (too short, or no image signature).
std::optional<ImageFacts> readImageFacts(const std::uint8_t* bytes, std::size_t size);

// One arm of a condition that a file lies in: arm `arm` of the condition numbered
// `condition` (numbered in any way that tells the package's conditions apart).
struct Branch {
    std::uint32_t condition = 0;
    std::uint32_t arm = 0;
    bool operator==(const Branch&) const = default;
};

struct InstallFile {
    // The destination as the package or project names it, "!:\sys\bin\app.exe" (UTF-8);
    // empty for a file only shown or run.
    std::string target;
    std::optional<ImageFacts> image; // when the file is an executable image
    std::uint64_t capabilities = 0;  // declared for it in the package (the image's, if built)
    bool hasData = true;             // false for a file the package names without its bytes
    std::vector<Branch> branches;    // the condition arms it lies in, outermost first
    // A file the package only names, for the program to create and the installer to remove
    // with the package (FN).
    bool createdByProgram = false;
};

enum class Generation { Release6, Sis9 };
enum class Signing { Unsigned, SelfSigned, Chain };

struct CertificateDates {
    std::string subject;
    std::string notBefore, notAfter; // "YYYY-MM-DD hh:mm:ss" UTC
};

// Install types of a Symbian OS 9 package.
inline constexpr std::uint8_t kTypeSA = 0, kTypeSP = 1, kTypePU = 2, kTypePA = 3, kTypePP = 4;
// Install flags.
inline constexpr std::uint8_t kFlagNonRemovable = 0x02, kFlagRomUpgrade = 0x04;

struct InstallInput {
    Generation generation = Generation::Sis9;
    std::uint32_t uid = 0; // the package UID
    std::uint8_t type = kTypeSA;
    std::uint8_t flags = 0;
    std::string vendor; // the unique vendor
    Signing signing = Signing::Unsigned;
    std::vector<CertificateDates> certificates; // every certificate of every signature
    std::vector<std::uint32_t> platforms;       // the target-device UIDs
    std::vector<std::uint32_t> dependencies;    // the UIDs of the packages it depends on
    std::vector<InstallFile> files;
    // The packages it carries: the phone installs each as a package of its own, judged by its
    // own signature.
    std::vector<InstallInput> embedded;
};

struct Date {
    int year = 2000, month = 1, day = 1; // month and day from 1
    bool operator==(const Date&) const = default;
};

// "YYYY-MM-DD" as a date; nothing for any other form or a day the calendar has not.
std::optional<Date> parseDate(std::string_view text);
std::string dateText(const Date& date); // "YYYY-MM-DD"
Date today();                           // UTC

// Every finding of the rules for `input`, on a phone whose clock shows `date`: refusals
// first, then what the phone asks, then notes; each group in the order of the input.
std::vector<Finding> checkInstall(const InstallInput& input, const Date& date);

// True when any finding is a refusal.
bool refuses(const std::vector<Finding>& findings);

// Capability bits a self-signed package may carry (NetworkServices, LocalServices,
// ReadUserData, WriteUserData, Location, UserEnvironment).
inline constexpr std::uint64_t kUserCapabilities =
    (std::uint64_t{1} << 13) | (std::uint64_t{1} << 14) | (std::uint64_t{1} << 15) |
    (std::uint64_t{1} << 16) | (std::uint64_t{1} << 17) | (std::uint64_t{1} << 19);

} // namespace bw::phone
