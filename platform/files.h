// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The file operations of a build that must not be turned aside by what already stands at a
// name: a planted link, a folder, a FIFO. Paths are UTF-8.
namespace bw::platform {

// What stands at a path, as a rename onto it would meet it. A link that names no folder is a
// File (a rename replaces the link itself); a link to a folder is told apart, since the
// copy and move commands enter it.
enum class EntryKind { Nothing, File, Folder, LinkToFolder, Fifo, Device, Socket, Unknown };

EntryKind entryKind(const std::string& path);

// The identity of what stands at `path` itself: a link's own, never its target's. Nothing
// when nothing stands there or it cannot be reached.
std::optional<FileIdentity> entryIdentity(const std::string& path);

// The size of what stands at `path` itself, links not followed. Nothing when nothing is there.
std::optional<std::uintmax_t> entrySize(const std::string& path);

// Creates an empty file at `path` that nothing stood at before: fails when anything is there,
// a dangling link included, and never follows a link. Returns the new file's identity; on
// failure nothing, with `error` the system's reason as it words it ("Permission denied").
std::optional<FileIdentity> createExclusive(const std::string& path, std::string& error);

// Opens `path` to write as a new file: what stands at the name (a file of an earlier run, or a
// link, which goes itself, never its target) is removed first, then the file is created
// exclusively without following a link, not inherited by started processes. A folder there is
// not removed: the open fails. Returns nullptr with errno set on failure.
std::FILE* createAnew(const std::string& path);

// Removes what stands at `path` only while it is the file `identity`: a file that someone
// else put in its place stays. False when something else stands there or removal failed.
bool removeIfSame(const std::string& path, const FileIdentity& identity);

} // namespace bw::platform
