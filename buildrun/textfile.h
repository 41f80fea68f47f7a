// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The text files that a build writes and reads, with their failures as values.
namespace bw {

// A failure as the run log records it: a number (the system's error number where the system
// gave one, -1 otherwise) and a description naming what failed, with the path.
struct Failure {
    int number = 0;
    std::string description;
};

// A generated text file: created anew (whatever stood at its name goes, a link itself, never
// its target; the file is then made exclusively, without following a link), every write one text in
// the narrow encoding followed by CR LF, flushed at once so that what was written is on disk
// whatever happens next. The first failure is kept; later writes do nothing and report failure.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Creates the file at `path` anew. False, with failure() set, when it cannot.
    bool create(const std::string& path);
    bool writeLine(std::string_view text);
    // Closes the file; false when the close, or any write before it, failed.
    bool close();

    bool isOpen() const { return m_file != nullptr; }
    bool failed() const { return m_failed; }
    const Failure& failure() const { return m_failure; }

private:
    bool fail(std::string_view what);

    std::FILE* m_file = nullptr;
    std::string m_path;
    bool m_failed = false;
    Failure m_failure;
};

// Writes `bytes` (already in their final encoding and line ends) as the whole file at `path`.
// A file (or link) of that name is removed first and again when the write fails, so that the
// path never names a stale or partial file afterwards; the new file is made exclusively,
// without following a link.
bool writeWholeFile(const std::string& path, std::string_view bytes, Failure& failure);

struct FileText {
    bool ok = false;
    std::string text;
    Failure failure; // when !ok
};

// The bytes of the file at `path`.
FileText readWholeFile(const std::string& path);

// The lines of a text: CR LF, a lone CR and a lone LF each end one; no empty last line for a
// text that ends with a line end.
std::vector<std::string> splitLines(std::string_view text);

} // namespace bw
