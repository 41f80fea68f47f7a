// SPDX-License-Identifier: GPL-3.0-or-later
// Put in place of bin\makesis.exe by tools/win-window-check.sh: waits until a file named
// "release" appears beside it (at most a minute), then runs makesis.held.exe from the same
// folder with the same arguments, so that the check can look at the window while a build runs.
#include <chrono>
#include <filesystem>
#include <process.h>
#include <string>
#include <thread>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(argv[0]).parent_path();
    for (int i = 0; i < 600 && !fs::exists(folder / L"release"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::wstring held = (folder / L"makesis.held.exe").wstring();
    // _wspawnv joins the arguments with spaces: each is quoted again (paths hold no quotes).
    std::vector<std::wstring> quoted;
    for (int i = 0; i < argc; ++i)
        quoted.push_back(L"\"" + std::wstring(i == 0 ? held : argv[i]) + L"\"");
    std::vector<const wchar_t*> args;
    for (const std::wstring& arg : quoted)
        args.push_back(arg.c_str());
    args.push_back(nullptr);
    return static_cast<int>(_wspawnv(_P_WAIT, held.c_str(), args.data()));
}
