// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkglexer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The names both script dialects read the same way: languages and condition variables.
namespace bw::sis {

// The language code for a two-letter name (any case), or -1.
int languageCode(std::u16string_view name);

// The attribute id for a condition variable name (any case), or -1; "optionN" gives
// kOptionVariableBase plus N.
long long variableId(std::u16string_view name);
inline constexpr long long kOptionVariableBase = 0x2000;

// The help line of an unknown variable: every name variableId knows.
std::string knownVariables();

// A word of the script's options in its short and long spelling ("FT", "FILETEXT"), with the
// value it stands for.
struct Flag {
    const char* shortName;
    const char* longName;
    std::uint32_t value;
};

// The entry of `flags` that `token` spells (any case), or nullptr.
template <std::size_t N>
const Flag* findFlag(const Token& token, const Flag (&flags)[N]) {
    for (const Flag& f : flags)
        if (isWord(token, f.shortName) || isWord(token, f.longName))
            return &f;
    return nullptr;
}

// The option words both dialects spell alike. Each table's values are the enumeration beside
// it; a dialect turns them into what it stores, and refuses those it does not have.
enum class PackageKind : std::uint32_t {
    App,
    System,
    Option,
    Config,
    Patch,
    Upgrade,
    PartialUpgrade,
    PreinstalledApp,
    PreinstalledPatch
};
inline constexpr Flag kPackageKinds[] = {
    {"SA", "SISAPP", static_cast<std::uint32_t>(PackageKind::App)},
    {"SY", "SISSYSTEM", static_cast<std::uint32_t>(PackageKind::System)},
    {"SO", "SISOPTION", static_cast<std::uint32_t>(PackageKind::Option)},
    {"SC", "SISCONFIG", static_cast<std::uint32_t>(PackageKind::Config)},
    {"SP", "SISPATCH", static_cast<std::uint32_t>(PackageKind::Patch)},
    {"SU", "SISUPGRADE", static_cast<std::uint32_t>(PackageKind::Upgrade)},
    {"PU", "PARTIALUPGRADE", static_cast<std::uint32_t>(PackageKind::PartialUpgrade)},
    {"PA", "PREINSTALLEDAPP", static_cast<std::uint32_t>(PackageKind::PreinstalledApp)},
    {"PP", "PREINSTALLEDPATCH", static_cast<std::uint32_t>(PackageKind::PreinstalledPatch)}};

enum class FileKind : std::uint32_t { File, Text, Run, Null, Mime };
inline constexpr Flag kFileKinds[] = {
    {"FF", "FILE", static_cast<std::uint32_t>(FileKind::File)},
    {"FT", "FILETEXT", static_cast<std::uint32_t>(FileKind::Text)},
    {"FR", "FILERUN", static_cast<std::uint32_t>(FileKind::Run)},
    {"FN", "FILENULL", static_cast<std::uint32_t>(FileKind::Null)},
    {"FM", "FILEMIME", static_cast<std::uint32_t>(FileKind::Mime)}};

// The buttons of an FT text: in the order of the tables below, which index the dialects'
// values by these numbers.
inline constexpr Flag kTextButtons[] = {{"TC", "TEXTCONTINUE", 0},
                                        {"TS", "TEXTSKIP", 1},
                                        {"TA", "TEXTABORT", 2},
                                        {"TE", "TEXTEXIT", 3}};
// When an FR file runs.
inline constexpr Flag kRunTimes[] = {
    {"RI", "RUNINSTALL", 0}, {"RR", "RUNREMOVE", 1}, {"RB", "RUNBOTH", 2}};
// How the installer waits for what it runs.
inline constexpr Flag kRunEnds[] = {{"RS", "RUNSENDEND", 0}, {"RW", "RUNWAITEND", 1}};

} // namespace bw::sis
