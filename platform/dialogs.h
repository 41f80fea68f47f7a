// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The system's own open dialog, on the systems that have one of their own for every program
// (Windows). The toolkit's stand-in for it keeps a hidden modal window of its own, which took
// the keyboard when the dialog closed under Wine: the main window stayed inactive until a
// click.
namespace bw::platform {

struct DialogFilter {
    std::string name;     // as shown, UTF-8
    std::string patterns; // "*.sis;*.sisx"
};

struct OpenDialog {
    std::uintptr_t owner = 0; // the owning window's native handle, disabled while it is open
    bool folders = false;     // folders only, else files that exist
    std::string title;        // empty: the system's own
    std::vector<DialogFilter> filters; // the first one chosen; none: every file
    std::string startFolder;           // an existing folder; empty: the system's choice
};

enum class DialogEnd {
    Chosen, // `path` names it
    Cancelled,
    Unavailable // no dialog of the system's: the caller shows its own
};

struct DialogResult {
    DialogEnd end = DialogEnd::Unavailable;
    std::string path; // the full native path, UTF-8
};

DialogResult runOpenDialog(const OpenDialog& dialog);

} // namespace bw::platform
