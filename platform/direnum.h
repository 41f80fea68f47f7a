// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system.h"

#include <memory>
#include <optional>
#include <string>

namespace bw {

struct DirEntry {
    std::string name; // as the system delivers it, in UTF-8
    // A folder, or a link to one: both are entered.
    bool isFolder = false;
};

// One open enumeration; destroying it closes it.
class DirectoryEnumeration {
public:
    virtual ~DirectoryEnumeration() = default;
    // The next entry, or nothing when there are no more. "." and ".." may be delivered.
    virtual std::optional<DirEntry> next() = 0;
    // The identity of the enumerated folder, so that a scan can tell a link back to a folder
    // it is inside of (a loop). Nothing when the system cannot tell.
    virtual std::optional<platform::FileIdentity> folderIdentity() const { return std::nullopt; }
};

class DirectoryEnumerator {
public:
    virtual ~DirectoryEnumerator() = default;
    // Opens an enumeration of `searchText`: a folder path that ends with the native separator,
    // directly followed by a name pattern ("*" matches every name). A doubled separator is
    // taken as a single one. Returns nullptr when the folder is missing, is a file, cannot be
    // read or its path is too long; nothing is reported.
    virtual std::unique_ptr<DirectoryEnumeration> open(const std::string& searchText) = 0;
};

} // namespace bw
