// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/format.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A parsed package script. Every list is in the order of the pkg file, and every per-language
// list in the order of its languages line; the writer reverses them as the format wants.
namespace bw::sis {

// The condition of an IF or ELSEIF line as a tree.
struct Expr {
    ExprType type = ExprType::Number;
    std::vector<Expr> args;  // operands of the operators, EXISTS, DEVCAP, APPCAP and NOT
    std::u16string text;     // String
    std::uint32_t value = 0; // Number, or the id of an Attribute
};

// One language variant of a file line.
struct FileSource {
    std::filesystem::path hostPath;   // the file found on this computer; empty for FN
    std::u16string name;              // the source name recorded in the package: the base name
    std::uint32_t componentSpace = 0; // components: the maximum installed space in their header
    // The size when the script was read; the bodies must still have it when they are read, so
    // that a file changed meanwhile is not packaged torn. Unset: taken when the body is read.
    std::optional<std::uint64_t> lookedSize;
};

struct PackageLine {
    RecordType kind = RecordType::File;
    int line = 0; // where it stands in the pkg, for messages

    // File and MultiLanguageFile.
    FileType fileType = FileType::File;
    std::uint32_t details = 0;
    std::u16string destination;
    std::string mime;                // 8-bit
    std::vector<FileSource> sources; // one, or one per language for MultiLanguageFile

    // Options: the texts of each option, one per language.
    std::vector<std::vector<std::u16string>> options;

    // If and ElseIf.
    Expr condition;
};

struct Dependency {
    std::uint32_t uid = 0;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint32_t build = 0;
    std::vector<std::u16string> names;
};

struct Capability {
    std::uint32_t key = 0;
    std::uint32_t value = 0;
};

struct Package {
    std::vector<std::uint16_t> languages{1}; // English unless a languages line says otherwise
    std::vector<std::u16string> names;
    std::uint32_t uid = 0;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint32_t build = 0;
    std::uint16_t options = kOptUnicode;
    PackageType type = PackageType::App;
    std::vector<Dependency> dependencies;
    std::vector<PackageLine> lines;
    std::vector<Capability> capabilities;
};

} // namespace bw::sis
