// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A parsed Symbian OS 9 package script: what the controller of the package says, with the host
// files that supply the data. Every list is in the order of the script.
namespace bw::sis9 {

// Expression operators, as stored.
enum class ExprOp : std::uint32_t {
    Equal = 1,
    NotEqual = 2,
    Greater = 3,
    Less = 4,
    GreaterEqual = 5,
    LessEqual = 6,
    And = 7,
    Or = 8,
    Not = 9,
    Exists = 10,
    AppProperty = 11,
    Package = 12,
    String = 13,
    Option = 14,
    Variable = 15,
    Number = 16,
};

// Condition variables beyond the hardware attributes.
inline constexpr std::int32_t kVarLanguage = 0x1000;
inline constexpr std::int32_t kVarRemoteInstall = 0x1001;

struct Expression {
    ExprOp op = ExprOp::Number;
    std::int32_t value = 0;       // Number, Variable, Option
    std::u16string text;          // String, Exists
    std::vector<Expression> args; // operands: one for Not and Package, two for the others
};

// File operations and their options.
inline constexpr std::uint32_t kOpInstall = 1;
inline constexpr std::uint32_t kOpRun = 2;
inline constexpr std::uint32_t kOpText = 4;
inline constexpr std::uint32_t kOpNull = 8;

inline constexpr std::uint32_t kRunInstall = 0x2;
inline constexpr std::uint32_t kRunRemove = 0x4;
inline constexpr std::uint32_t kRunByMime = 0x8;
inline constexpr std::uint32_t kRunWaitEnd = 0x10;
inline constexpr std::uint32_t kRunSendEnd = 0x20;
inline constexpr std::uint32_t kTextSkip = 0x400;
inline constexpr std::uint32_t kTextAbort = 0x800;
inline constexpr std::uint32_t kTextExit = 0x1000;

// Install types and flags of the package.
enum class InstallType : std::uint8_t {
    Application = 0,
    Patch = 1,
    PartialUpgrade = 2,
    PreinstalledApp = 3,
    PreinstalledPatch = 4,
};
inline constexpr std::uint8_t kFlagShutdownApps = 0x01;
inline constexpr std::uint8_t kFlagNonRemovable = 0x02;
inline constexpr std::uint8_t kFlagRomUpgrade = 0x04;

struct FileEntry {
    std::u16string target; // empty for texts shown and files only run
    std::u16string mime;
    std::uint32_t operation = kOpInstall;
    std::uint32_t options = 0;
    std::filesystem::path hostPath; // empty for null files
    // Executables declare their capabilities; files of a language block carry none.
    bool readCapabilities = true;
    std::uint32_t dataIndex = 0; // the file's place in the package's data unit
    int line = 0;
};

struct EmbeddedPackage {
    std::filesystem::path hostPath;
    std::uint32_t uid = 0;
    int line = 0;
};

struct IfBlock;

struct InstallBlock {
    std::vector<FileEntry> files;
    std::vector<EmbeddedPackage> embedded;
    std::vector<IfBlock> ifs;
};

struct ElseIfBlock {
    Expression condition;
    InstallBlock body;
};

struct IfBlock {
    Expression condition;
    InstallBlock body;
    std::vector<ElseIfBlock> elseIfs; // ELSE is the branch whose condition is NOT 0
};

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
};

struct Dependency {
    std::uint32_t uid = 0;
    Version from;
    bool hasTo = false;
    Version to;
    std::vector<std::u16string> names;
};

struct Property {
    std::int32_t key = 0;
    std::int32_t value = 0;
};

struct DateTime {
    std::uint16_t year = 2004;
    std::uint8_t month = 0; // from 0
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};

struct Package {
    std::uint32_t uid = 0;
    std::u16string uniqueVendor;
    std::vector<std::u16string> names;   // one per language
    std::vector<std::u16string> vendors; // one per language
    Version version;
    DateTime created;
    InstallType type = InstallType::Application;
    std::uint8_t flags = 0;
    bool compress = true;
    std::vector<std::uint32_t> languages{1};
    std::vector<std::vector<std::u16string>> options; // the texts of each, one per language
    std::vector<Dependency> targetDevices;
    std::vector<Dependency> dependencies;
    std::vector<Property> properties;
    bool hasLogo = false;
    FileEntry logo; // the last logo line, which the controller describes
    // The logo lines before the last: their files go into the data unit all the same.
    std::vector<FileEntry> earlierLogos;
    InstallBlock root;
    std::uint32_t dataFiles = 0; // files that carry data, counted in script order
    // A stub, as a phone's ROM holds one for its preinstalled files: the bare controller, plain,
    // whose files are described (sizes and hashes) but carry no data.
    bool stub = false;
};

} // namespace bw::sis9
