// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace bw::testsupport {

#ifdef _WIN32
// Windows mounts no small file system on a folder for a test: the tests that need one skip.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path&, std::size_t) {}
    bool mounted() const { return false; }
    std::string whyNot() const { return "Windows mounts no small file system for a test"; }
    bool makeReadOnly() { return false; }
};
#else

// A small file system of its own (tmpfs) mounted on an empty folder, for the failures a real
// disk gives: full, read-only. Only root may mount; `mounted()` is false otherwise, and
// `whyNot()` says why, for the skip message. Unmounted when destroyed.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& folder, std::size_t bytes) : m_folder(folder) {
        if (geteuid() != 0) {
            m_whyNot = "not running as root, who alone may mount a small file system";
            return;
        }
        // The folder stays its owner's alone, as a work folder must be.
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_whyNot = "cannot mount a tmpfs on " + m_folder.string();
            return;
        }
        m_mounted = true;
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }

    // From now on nothing can be written there, not even by root.
    bool makeReadOnly() {
        return mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};
#endif

} // namespace bw::testsupport
