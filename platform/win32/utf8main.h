// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the programs' wmain needs on Windows: the wide command line as UTF-8, and console
// streams that take UTF-8. Header-only, so that the package tools link nothing but the
// system's own kernel32 beside the standard library and zlib.
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace bw::win32 {

inline std::string utf8Of(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return {};
    }
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back(); // the terminating zero
    return text;
}

// The arguments of wmain as UTF-8, in the argc/argv form that the programs take.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, wchar_t** argv) {
        for (int i = 0; i < argc; ++i) {
            m_texts.push_back(utf8Of(argv[i]));
        }
        for (std::string& text : m_texts) {
            m_pointers.push_back(text.data());
        }
        m_pointers.push_back(nullptr);
    }
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int argc() const { return static_cast<int>(m_texts.size()); }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

// A stream buffer over a standard handle that takes UTF-8. On a console it writes the text as
// UTF-16, which shows every letter whatever the console's code page; redirected to a file or
// a pipe it writes the UTF-8 bytes as they are, so that the output has one encoding.
class Utf8ConsoleBuffer final : public std::streambuf {
public:
    explicit Utf8ConsoleBuffer(DWORD which) : m_handle(GetStdHandle(which)) {
        DWORD mode = 0;
        m_console = m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE &&
                    GetConsoleMode(m_handle, &mode) != 0;
    }
    ~Utf8ConsoleBuffer() override { flushAll(); }
    Utf8ConsoleBuffer(const Utf8ConsoleBuffer&) = delete;
    Utf8ConsoleBuffer& operator=(const Utf8ConsoleBuffer&) = delete;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        m_pending += traits_type::to_char_type(c);
        if (traits_type::to_char_type(c) == '\n' || m_pending.size() >= 4096) {
            writeOut(false);
        }
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        m_pending.append(text, static_cast<std::size_t>(n));
        if (std::string_view(text, static_cast<std::size_t>(n)).find('\n') !=
                std::string_view::npos ||
            m_pending.size() >= 4096) {
            writeOut(false);
        }
        return n;
    }
    int sync() override {
        flushAll();
        return 0;
    }

private:
    void flushAll() { writeOut(true); }

    // Writes what is pending; on a console an incomplete UTF-8 sequence at the end waits for
    // its rest unless `all`.
    void writeOut(bool all) {
        if (m_pending.empty() || m_handle == nullptr || m_handle == INVALID_HANDLE_VALUE) {
            m_pending.clear();
            return;
        }
        if (!m_console) {
            DWORD written = 0;
            WriteFile(m_handle, m_pending.data(), static_cast<DWORD>(m_pending.size()), &written,
                      nullptr);
            m_pending.clear();
            return;
        }
        std::size_t end = m_pending.size();
        if (!all) {
            std::size_t lead = end;
            while (lead > 0 && end - lead < 4 &&
                   (static_cast<unsigned char>(m_pending[lead - 1]) & 0xC0) == 0x80) {
                --lead;
            }
            if (lead > 0) {
                const auto first = static_cast<unsigned char>(m_pending[lead - 1]);
                const std::size_t length = first >= 0xF0   ? 4
                                           : first >= 0xE0 ? 3
                                           : first >= 0xC0 ? 2
                                                           : 1;
                if (end - (lead - 1) < length) {
                    end = lead - 1;
                }
            }
        }
        const int size = static_cast<int>(end);
        const int n = MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), size, wide.data(), n);
        DWORD written = 0;
        WriteConsoleW(m_handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        m_pending.erase(0, end);
    }

    HANDLE m_handle;
    bool m_console = false;
    std::string m_pending;
};

// The body of a program's wmain: `run(argc, argv, out, err)` with UTF-8 arguments and streams.
template <class Run>
int runWithUtf8(int argc, wchar_t** argv, Run run) {
    Utf8Arguments args(argc, argv);
    Utf8ConsoleBuffer outBuffer(STD_OUTPUT_HANDLE);
    Utf8ConsoleBuffer errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const int status = run(args.argc(), args.argv(), out, err);
    out.flush();
    err.flush();
    return status;
}

} // namespace bw::win32
