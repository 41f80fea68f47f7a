// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"

#include "platform/win32/win32.h"

#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <shobjidl.h>

namespace bw::platform {

namespace {

// A COM interface released when it goes.
template <typename T>
class Com final {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (m_p) {
            m_p->Release();
        }
    }
    T** put() { return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// COM for this thread, as long as the dialog is open. The toolkit may have started it
// already, in the same or another mode: either way the dialog can be made.
class ComUse final {
public:
    ComUse()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComUse(const ComUse&) = delete;
    ComUse& operator=(const ComUse&) = delete;
    ~ComUse() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }

private:
    HRESULT m_result;
};

} // namespace

DialogResult runOpenDialog(const OpenDialog& request) {
    const ComUse com;
    Com<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.put())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    options |= request.folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    if (!request.title.empty()) {
        dialog->SetTitle(win32::toWide(request.title).c_str());
    }
    // The texts must live until the dialog has been shown.
    std::vector<std::wstring> texts;
    texts.reserve(request.filters.size() * 2);
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const DialogFilter& filter : request.filters) {
        texts.push_back(win32::toWide(filter.name));
        texts.push_back(win32::toWide(filter.patterns));
    }
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
        specs.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    }
    if (!specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        dialog->SetFileTypeIndex(1);
    }
    if (!request.startFolder.empty()) {
        Com<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(win32::toWide(request.startFolder).c_str(),
                                                  nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(start.put())))) {
            dialog->SetFolder(start.get());
        }
    }
    const HRESULT shown = dialog->Show(reinterpret_cast<HWND>(request.owner));
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        return {DialogEnd::Cancelled, {}};
    }
    Com<IShellItem> chosen;
    wchar_t* path = nullptr;
    if (FAILED(shown) || FAILED(dialog->GetResult(chosen.put())) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        // Shown and ended without a path of the file system: nothing was chosen.
        return {DialogEnd::Cancelled, {}};
    }
    DialogResult result{DialogEnd::Chosen, win32::fromWide(path)};
    CoTaskMemFree(path);
    return result;
}

} // namespace bw::platform
