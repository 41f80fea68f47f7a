// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What the platform gives besides the interfaces of the other headers. Strings inside the
// program are UTF-8; these functions convert at the edge.
namespace bw::platform {

// The native path separator: '\\' on Windows, '/' elsewhere.
char separator();

// The folder of the running executable, without a trailing separator. Empty if the system
// cannot tell.
std::string programFolder();

// The text in the system's narrow encoding (the ANSI code page on Windows, UTF-8 elsewhere).
// Characters that the encoding lacks become '?'.
std::string toNarrow(const std::string& utf8);
std::string fromNarrow(const std::string& narrow);

// A line that another program wrote, such as the package builder's output: UTF-8 stays as
// it is (our builder writes UTF-8 when its output is no console), anything else is taken as
// the narrow encoding.
std::string fromToolOutput(const std::string& bytes);

// What the command interpreter itself wrote (the finishing script's copy messages): the OEM
// code page on Windows, as cmd.exe writes into a file; UTF-8 elsewhere.
std::string fromScriptOutput(const std::string& bytes);

// The text in the encoding in which the command interpreter reads its scripts (the OEM code
// page on Windows, whose cmd.exe reads batch files in it; UTF-8 elsewhere). Characters that
// the encoding lacks become '?'.
std::string toScriptText(const std::string& utf8);

// Whether every character of the text has its own form in the narrow encoding, or in the
// scripts' encoding: a path that does not would name another file, or none, once written.
bool narrowHolds(const std::string& utf8);
bool scriptTextHolds(const std::string& utf8);

// A path object for a UTF-8 path text, for opening files.
std::filesystem::path toPath(const std::string& utf8);
std::string fromPath(const std::filesystem::path& path);

// The user's own folder for the program's state, used when the program folder cannot be
// written: $XDG_STATE_HOME/boxwright (by default ~/.local/state/boxwright) on Linux and the
// other POSIX systems, ~/Library/Application Support/Boxwright on macOS,
// %LOCALAPPDATA%\Boxwright on Windows. Not created here. Empty when the system names no home.
std::string stateFolder();

// Whether files can be created in `folder` now. Found out by creating and removing a file,
// since permission bits say nothing of read-only mounts, access lists or the user's rights
// as the system applies them.
bool canCreateFilesIn(const std::string& folder);

// What makes a file itself whatever path names it: device and inode on POSIX, volume serial
// and file index on Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    // Spelled out: Qt's moc, which reads headers that include this one, cannot parse <=>.
    bool operator==(const FileIdentity& o) const { return volume == o.volume && file == o.file; }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
    bool operator<(const FileIdentity& o) const {
        return volume != o.volume ? volume < o.volume : file < o.file;
    }
};

// The identity of the file or folder at `path`, following links. Nothing when it cannot be
// reached.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// The font in which the system writes its message boxes and dialogs.
struct SystemFont {
    std::string family; // UTF-8
    double pointSize = 0;
};

// The system's message font: on Windows from the non-client metrics (their lfMessageFont), an
// alias of the system's such as "MS Shell Dlg" given as the face it stands for, and a face the
// system lacks as the one it draws in instead.
// Nothing on the systems that name none this way (the POSIX ones, where the desktop's theme
// gives the toolkit its font), and when the system cannot tell.
std::optional<SystemFont> messageFont();

} // namespace bw::platform
