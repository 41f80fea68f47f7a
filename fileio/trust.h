// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// What another user of the machine may have put or may change on a path the program is about
// to write through, and the mode of the files it writes.
namespace bw::fileio {

// Why `folder` is not the user's own, or an empty string when it is. Own: it is a folder that
// belongs to the effective user and nobody else may write, and nobody else can replace it or a
// folder on the way to it. Every folder met on the way, links followed as the system follows
// them, belongs to the user or to root and is writable by no group or other, unless it is
// sticky and what it holds on the way belongs to the user or to root (the rule sshd applies to
// a user's files in strict mode). The problem names the folder at fault and what is wrong:
// "/srv/shared may be written by other users". Windows, where an access list and not a mode
// says who may write: only that it is a folder.
std::string foreignFolderProblem(const std::string& folder);

// The kernel's rule for links in shared folders, applied whether or not the system does: the
// first link on the way to `path` (its last part included) that stands in a sticky folder every
// user may write and belongs neither to the effective user nor to the folder's owner, which the
// program must not follow; named in the message. An empty string when there is none (a part
// that does not exist ends the walk: nothing there to follow). Windows has no such folders:
// always empty.
std::string refusedLink(const std::filesystem::path& path);

// Creates the file `path` exclusively, without following a link at its name and not inherited
// by started processes, to be renamed over `replaced` once written. It gets the permission bits
// of the regular file standing at `replaced` (a replaced file keeps its mode, and the new one is
// never open to more users than the old one was), or, when none stands there, the mode the
// umask gives a new file. Returns nullptr with errno set on failure.
std::FILE* createReplacement(const std::filesystem::path& path,
                             const std::filesystem::path& replaced);

} // namespace bw::fileio
