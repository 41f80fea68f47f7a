// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/install/profile.h"
#include "packager/install/registry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The phone folder as an install sees it: what lies on disk with the changes planned so far
// laid over it. Nothing is written until commit(), which writes every change or none.
namespace bw::install {

// "c:\sys\bin\a.exe" split into its drive and components; nothing when the phone could not
// hold the path or it climbs out of its drive.
struct PhonePath {
    char drive = 0; // lower case
    std::vector<std::string> parts;
    std::string text() const; // "c:\sys\bin\a.exe"
    std::string key() const;  // text() as the phone compares it (case ignored)
};
std::optional<PhonePath> phonePath(const std::string& target, char bang);

class PhoneState {
public:
    // Reads the registry; `error` names the first entry that cannot be read.
    PhoneState(std::filesystem::path folder, std::string& error);

    const std::map<std::string, Entry>& entries() const { return m_entries; }
    // The registry name of the package with `uid` that patches go over (SA or PU), or empty.
    std::string baseOf(std::uint32_t uid) const;
    // The registry names of the patches over `uid`.
    std::vector<std::string> patchesOf(std::uint32_t uid) const;
    // A free registry name for a new patch over `uid`.
    std::string newPatchName(std::uint32_t uid) const;
    // The registry name of the package that installed the file, or empty.
    std::string ownerOf(const PhonePath& path) const;
    bool exists(const PhonePath& path) const;
    bool hasDrive(char drive) const;

    void putEntry(const std::string& name, const Entry& entry);
    void dropEntry(const std::string& name);
    void write(const PhonePath& path, std::vector<std::uint8_t> bytes);
    void remove(const PhonePath& path);

    // Writes every planned change: all new files first under temporary names, then each
    // renamed into place. On a failure before the renames nothing has changed; the error says
    // what failed.
    bool commit(std::string& error);

private:
    std::filesystem::path diskPath(const PhonePath& path) const; // the existing case, if any
    void indexOwners();

    std::filesystem::path m_folder;
    std::map<std::string, Entry> m_entries;
    std::map<std::string, std::string> m_owners; // file key to registry name
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> m_files; // nullopt: removed
    std::map<std::string, PhonePath> m_paths;
    std::map<std::string, std::optional<Entry>> m_registry; // changed entries; nullopt: dropped
};

// The registry's name of the package with `uid` (patches over it add "-patchN").
std::string entryName(std::uint32_t uid);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const std::filesystem::path& path, std::string& out);

// The registry's file name of a package: the UID's eight digits and ".txt".
std::string entryFileName(const std::string& name);
inline constexpr const char* kRegistryFolder = "registry";
inline constexpr const char* kProfileFile = "profile.txt";

} // namespace bw::install
