// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/format/limits.h"
#include "packager/format/names.h"

#include <cstdint>

// Fixed values of the legacy (pre-9) package format, release-6 layout unless named otherwise.
namespace bw::sis {

inline constexpr std::uint32_t kUid2Release6 = 0x10003A12; // "unicode"
inline constexpr std::uint32_t kUid2Narrow = 0x1000006D;   // ER3 to ER5
inline constexpr std::uint32_t kUid3 = 0x10000419;
inline constexpr std::uint32_t kInstallerVersion = 200;

inline constexpr std::uint32_t kHeaderSize = 100;      // release 6
inline constexpr std::uint32_t kNarrowHeaderSize = 68; // ER5

// Header offsets.
namespace off {
inline constexpr std::uint32_t kUid1 = 0x00;
inline constexpr std::uint32_t kUid2 = 0x04;
inline constexpr std::uint32_t kUid3 = 0x08;
inline constexpr std::uint32_t kUid4 = 0x0C;
inline constexpr std::uint32_t kChecksum = 0x10;
inline constexpr std::uint32_t kLanguageCount = 0x12;
inline constexpr std::uint32_t kRecordCount = 0x14;
inline constexpr std::uint32_t kRequisiteCount = 0x16;
inline constexpr std::uint32_t kInstallLanguage = 0x18;
inline constexpr std::uint32_t kInstallFiles = 0x1A;
inline constexpr std::uint32_t kInstallDrive = 0x1C;
inline constexpr std::uint32_t kCapabilityCount = 0x1E;
inline constexpr std::uint32_t kInstallerVersion = 0x20;
inline constexpr std::uint32_t kOptions = 0x24;
inline constexpr std::uint32_t kType = 0x26;
inline constexpr std::uint32_t kMajor = 0x28;
inline constexpr std::uint32_t kMinor = 0x2A;
inline constexpr std::uint32_t kBuild = 0x2C;
inline constexpr std::uint32_t kLanguagesPtr = 0x30;
inline constexpr std::uint32_t kRecordsPtr = 0x34;
inline constexpr std::uint32_t kRequisitesPtr = 0x38;
inline constexpr std::uint32_t kCertificatesPtr = 0x3C;
inline constexpr std::uint32_t kNamesPtr = 0x40;
inline constexpr std::uint32_t kSignaturePtr = 0x44;
inline constexpr std::uint32_t kCapabilitiesPtr = 0x48;
inline constexpr std::uint32_t kInstalledSpace = 0x4C;
inline constexpr std::uint32_t kMaxInstalledSpace = 0x50;
inline constexpr std::uint32_t kReserved = 0x54;
} // namespace off

// Limits that the writer and the reader share, so that the builder never writes a package
// that the reader refuses. Real conditions nest a few levels; the limit keeps a hostile one
// from exhausting the stack.
inline constexpr int kMaxConditionDepth = 200;
// The most bytes of structures a package may have: everything but the file bodies (header,
// languages, records with their conditions, requisites, capabilities, names, and every string,
// counted each time it is named). It keeps the decoded form of any package within a fixed
// amount of memory; the writer refuses a package whose part before the file bodies is larger.
inline constexpr std::uint64_t kMaxStructureBytes = std::uint64_t{32} * 1024 * 1024;
// An options record's selection bitmap has room for 128 options.
inline constexpr std::uint32_t kMaxOptions = 128;

// Header option flags.
inline constexpr std::uint16_t kOptUnicode = 0x0001;
inline constexpr std::uint16_t kOptDistributable = 0x0002;
inline constexpr std::uint16_t kOptCompareToMajor = 0x0004;
inline constexpr std::uint16_t kOptNoCompress = 0x0008;
inline constexpr std::uint16_t kOptShutdownApps = 0x0010;

enum class PackageType : std::uint16_t {
    App = 0,
    System = 1,
    Option = 2,
    Config = 3,
    Patch = 4,
    Upgrade = 5
};

enum class RecordType : std::uint32_t {
    File = 0,
    MultiLanguageFile = 1,
    Options = 2,
    If = 3,
    ElseIf = 4,
    Else = 5,
    EndIf = 6
};

enum class FileType : std::uint32_t {
    File = 0,
    Text = 1,
    Component = 2,
    Run = 3,
    Null = 4,
    Mime = 5
};

// Details of FT files.
inline constexpr std::uint32_t kTextContinue = 0;
inline constexpr std::uint32_t kTextSkip = 1;
inline constexpr std::uint32_t kTextAbort = 2;
inline constexpr std::uint32_t kTextExit = 3;
// Details of FR files (one of the first three, OR-ed with the flags), and of FM files (flags).
inline constexpr std::uint32_t kRunInstall = 0;
inline constexpr std::uint32_t kRunRemove = 1;
inline constexpr std::uint32_t kRunBoth = 2;
inline constexpr std::uint32_t kRunSendEnd = 0x100;
inline constexpr std::uint32_t kRunWaitEnd = 0x200;

enum class ExprType : std::uint32_t {
    Equal = 0,
    NotEqual = 1,
    Greater = 2,
    Less = 3,
    GreaterEqual = 4,
    LessEqual = 5,
    And = 6,
    Or = 7,
    Exists = 8,
    DevCap = 9,
    AppCap = 10,
    Not = 11,
    String = 12,
    Attribute = 13,
    Number = 14
};

inline constexpr std::uint32_t kAttrOptionBase = 0x2000;

} // namespace bw::sis
