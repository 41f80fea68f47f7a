// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32.h"

#include <vector>
#include <windows.h>

namespace bw {

namespace {

class Win32Process final : public Process {
public:
    // `job` holds the process and all it starts; it may be null when the system refused one.
    Win32Process(HANDLE process, HANDLE job) : m_process(process), m_job(job) {}
    ~Win32Process() override {
        // The process runs on: the job does not end its processes when closed.
        CloseHandle(m_process);
        if (m_job != nullptr) {
            CloseHandle(m_job);
        }
    }
    Win32Process(const Win32Process&) = delete;
    Win32Process& operator=(const Win32Process&) = delete;

    bool hasEnded() override {
        if (m_status) {
            return true;
        }
        if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) {
            return false;
        }
        DWORD code = 0;
        if (GetExitCodeProcess(m_process, &code) == 0) {
            m_status = -1;
        } else {
            m_status = static_cast<int>(code);
        }
        return true;
    }

    std::optional<int> exitStatus() const override { return m_status; }

    void terminate() override {
        if (hasEnded() && (m_job == nullptr || activeInJob() == 0)) {
            return;
        }
        if (m_job != nullptr) {
            TerminateJobObject(m_job, 1);
            for (int i = 0; i < 500 && activeInJob() > 0; ++i) {
                Sleep(10);
            }
        } else {
            TerminateProcess(m_process, 1);
        }
        WaitForSingleObject(m_process, 5000);
        hasEnded();
    }

private:
    DWORD activeInJob() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &info,
                                      sizeof info, nullptr) == 0) {
            return 0;
        }
        return info.ActiveProcesses;
    }

    HANDLE m_process;
    HANDLE m_job;
    std::optional<int> m_status;
};

std::wstring commandInterpreter() {
    wchar_t folder[MAX_PATH];
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return L"C:\\Windows\\System32\\cmd.exe";
    }
    return std::wstring(folder, n) + L"\\cmd.exe";
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring withSeparator(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    return folder;
}

bool sameFolder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The command that cmd runs. A script in the working folder is named ".\NAME": a bare
// "del.bat" would run cmd's own del command, and a full path would have every "%" in it
// expanded and its "&" taken as a command separator on the command line. With /s, cmd takes
// the text between the first and the last quote as it stands.
std::wstring commandLine(const std::wstring& cmd, const std::wstring& script,
                         const std::wstring& workingFolder) {
    const std::wstring folder = folderOf(script);
    std::wstring target;
    if (!folder.empty() && sameFolder(folder, withSeparator(workingFolder))) {
        target = L".\\" + script.substr(folder.size());
    } else {
        target = L"\"" + script + L"\"";
    }
    return L"\"" + cmd + L"\" /d /s /c \"" + target + L"\"";
}

HANDLE openNullDevice() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

} // namespace

std::unique_ptr<Process> Win32ProcessLauncher::startScript(const std::string& scriptPath,
                                                           const std::string& workingFolder,
                                                           std::string& error,
                                                           const platform::FileLock* /*lock*/,
                                                           std::string_view input) {
    // LockFileEx's locks belong to the process that took them: a child cannot hold one.
    const std::wstring script = win32::toWide(scriptPath);
    // cmd would report a missing script only on the null device.
    const DWORD attributes = GetFileAttributesW(win32::longPath(script).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        const DWORD code = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        error = "Cannot read the script " + scriptPath + ": " + win32::errorText(code);
        return nullptr;
    }
    const std::wstring folder = win32::toWide(workingFolder);
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const DWORD code =
            folderAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        error = "Cannot enter the working folder " + workingFolder + ": " + win32::errorText(code);
        return nullptr;
    }

    const HANDLE null = openNullDevice();
    if (null == INVALID_HANDLE_VALUE) {
        error = "Cannot open NUL for " + scriptPath + ": " + win32::errorText(GetLastError());
        return nullptr;
    }

    // The input waits in a pipe whose writing end is closed before the script starts, so that
    // its reader sees the end after it.
    HANDLE inputRead = nullptr;
    if (!input.empty()) {
        const std::string line = std::string(input) + "\r\n";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE inputWrite = nullptr;
        DWORD written = 0;
        const bool handed = CreatePipe(&inputRead, &inputWrite, &inherit,
                                       static_cast<DWORD>(line.size() + 64)) != 0 &&
                            SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0) != 0 &&
                            WriteFile(inputWrite, line.data(), static_cast<DWORD>(line.size()),
                                      &written, nullptr) != 0 &&
                            static_cast<std::size_t>(written) == line.size();
        const DWORD code = handed ? 0 : GetLastError();
        if (inputWrite != nullptr) {
            CloseHandle(inputWrite);
        }
        if (!handed) {
            if (inputRead != nullptr) {
                CloseHandle(inputRead);
            }
            CloseHandle(null);
            error = "Cannot hand the input to " + scriptPath + ": " + win32::errorText(code);
            return nullptr;
        }
    }

    // Only the null device (and the input) is handed down, not whatever else the program
    // holds open.
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    HANDLE inherited[] = {null, inputRead};
    const bool haveList =
        InitializeProcThreadAttributeList(list, 1, 0, &listSize) != 0 &&
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  (inputRead != nullptr ? 2 : 1) * sizeof(HANDLE), nullptr,
                                  nullptr) != 0;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = inputRead != nullptr ? inputRead : null;
    startup.StartupInfo.hStdOutput = null;
    startup.StartupInfo.hStdError = null;
    startup.lpAttributeList = haveList ? list : nullptr;

    const std::wstring cmd = commandInterpreter();
    std::wstring line = commandLine(cmd, script, folder);
    // A process of its own: no console (so no Ctrl-C from ours), its own group, and out of
    // the program's job where the job allows it, so that it outlives the program.
    // Suspended until it is in a job of its own, so that terminate() reaches whatever it starts.
    const DWORD baseFlags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                            CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                            (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION info{};
    BOOL started = CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE,
                                  baseFlags | CREATE_BREAKAWAY_FROM_JOB, nullptr, folder.c_str(),
                                  &startup.StartupInfo, &info);
    if (started == 0 && GetLastError() == ERROR_ACCESS_DENIED) {
        started = CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, baseFlags,
                                 nullptr, folder.c_str(), &startup.StartupInfo, &info);
    }
    const DWORD startError = started == 0 ? GetLastError() : 0;
    if (haveList) {
        DeleteProcThreadAttributeList(list);
    }
    CloseHandle(null);
    if (inputRead != nullptr) {
        CloseHandle(inputRead);
    }
    if (started == 0) {
        error = "Cannot start " + scriptPath + ": " + win32::errorText(startError);
        return nullptr;
    }
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && AssignProcessToJobObject(job, info.hProcess) == 0) {
        CloseHandle(job); // a job that allows no nested one: only the script itself can be ended
        job = nullptr;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    return std::make_unique<Win32Process>(info.hProcess, job);
}

} // namespace bw
