/*
 * Unpacks the file bodies of a decoded package into a folder on the host. extractFiles walks the
 * records and, for each body, gets a relative path from extractionPath, makes it unique among the
 * names of this run, and hands it to writeFile, which streams the data through a temporary file. A
 * failure concerns one file: it is added to the result's problems and the walk goes on.
 * extractionPath refuses a destination rather than repairing it, apart from dropping the drive and
 * empty or "." components.
 */
#include "packager/sisinfo_extract.h"

#include "packager/sisinfo.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

namespace bw::sis {

using namespace decoded;

namespace {

// Tests the part before the first dot, in upper case, because Windows treats "con.txt" like CON.
// COM and LPT count with exactly one digit after them, so "com1.log" matches and "COM10" does not.
bool reservedDeviceName(const std::string& component) {
    std::string stem = component.substr(0, component.find('.'));
    for (char& c : stem) {
        // toupper is undefined for negative values, which bytes above 0x7F would be where char is
        // signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* n : kNames) {
        if (stem == n) {
            return true;
        }
    }
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// "dir/name.ext" with `tag` before the extension of the last component.
std::string withTag(const std::string& path, const std::string& tag) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot in a folder name or at the start of the file name is no extension: in "a.b/c" start is
    // 4 and dot is 1, so the tag goes to the end.
    if (dot == std::string::npos || dot <= start) {
        dot = path.size();
    }
    return path.substr(0, dot) + tag + path.substr(dot);
}

// char8_t tells std::filesystem that the bytes are UTF-8; a plain char string would be read in the
// platform's own narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path hostPath(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Streams one body into `target` through a temporary file beside it.
std::string writeFile(ByteSource& source, const Package& package, const FileData& data,
                      const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        return target.parent_path().string() + ": " + ec.message();
    }
    std::filesystem::path temp;
    for (int k = 0;; ++k) {
        temp = target.parent_path() / (".sisinfo-" + std::to_string(k) + ".part");
        if (!std::filesystem::exists(temp, ec)) {
            break;
        }
    }
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) {
        return temp.string() + ": " + std::generic_category().message(errno);
    }
    std::string writeError;
    const std::string problem =
        streamFileData(source, package, data, [&](const std::uint8_t* bytes, std::size_t size) {
            file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
            if (!file) {
                writeError = temp.string() + ": " + std::generic_category().message(errno);
                return false;
            }
            return true;
        });
    // Closing flushes what is still buffered, so a full disk may show only here.
    file.close();
    if (problem.empty() && !file) {
        writeError = temp.string() + ": " + std::generic_category().message(errno);
    }
    // A write error is reported in preference to what streamFileData returned after the callback
    // stopped it.
    if (!problem.empty() || !writeError.empty()) {
        std::filesystem::remove(temp, ec);
        return writeError.empty() ? problem : writeError;
    }
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return target.string() + ": " + ec.message();
    }
    return {};
}

std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string extractionPath(const std::string& destination, std::string& why) {
    std::string rest = destination;
    // "!:\system\a.app" loses its "!:" here and comes out as "system/a.app", as the empty
    // component before the first separator is skipped below.
    if (rest.size() >= 2 && rest[1] == ':' &&
        (std::isalpha(static_cast<unsigned char>(rest[0])) || rest[0] == '!')) {
        rest.erase(0, 2);
    }
    std::string path;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            why = "it has a \"..\" component";
            return {};
        }
        for (const char c : part) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || std::strchr("<>:\"|?*", c) != nullptr) {
                why = u < 0x20 || u == 0x7F ? "it holds a control character"
                      : c == ':'            ? "it names a second drive or a stream"
                                            : std::string("it holds the character ") + c;
                return {};
            }
        }
        // Windows drops trailing dots and spaces, so "a." and "a" would be the same file there.
        if (part.back() == '.' || part.back() == ' ') {
            why = "a component ends in a dot or a space";
            return {};
        }
        if (reservedDeviceName(part)) {
            why = "\"" + part + "\" is a reserved device name";
            return {};
        }
        path += (path.empty() ? "" : "/") + part;
    }
    if (path.empty()) {
        why = "it names no file";
    }
    return path;
}

ExtractResult extractFiles(ByteSource& source, const Package& package,
                           const std::filesystem::path& folder) {
    ExtractResult result;
    if (package.stub) {
        return result;
    }
    std::set<std::string> used; // lower case: phone and host file systems may ignore case
    // The records are stored last line first, so walking them backwards gives install order.
    for (auto it = package.records.rbegin(); it != package.records.rend(); ++it) {
        const Record& r = *it;
        if ((r.type != RecordType::File && r.type != RecordType::MultiLanguageFile) ||
            r.fileType == FileType::Null) {
            continue;
        }
        std::string why;
        std::string path;
        if (!r.destination.utf8.empty()) {
            path = extractionPath(r.destination.utf8, why);
            if (path.empty()) {
                result.problems.push_back("offset " + hex(r.offset) + ": destination " +
                                          quoteText(r.destination.utf8) + " not extracted: " + why);
                continue;
            }
        } else {
            const std::string base = baseName(r.source.utf8);
            path = base.find_first_of("\\/") == std::string::npos ? extractionPath(base, why) : "";
            // An unusable source name does not cost the file: it is named after its record's
            // offset instead.
            if (path.empty()) {
                path = "file-at-" + hex(r.offset);
            }
        }
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            std::string name = path;
            if (r.type == RecordType::MultiLanguageFile) {
                // Variant v is paired with language v; a variant beyond the language list gets
                // code 0.
                const std::uint16_t lang = v < package.languages.size() ? package.languages[v] : 0;
                name = withTag(path, "." + languageLabel(lang));
            }
            std::string unique = name;
            // The tag is put into `name` each time, not into the last try: after "a.txt" and
            // "A~2.txt", a further "A.txt" becomes "A~3.txt".
            for (int k = 2; used.count(lowerAscii(unique)) != 0; ++k) {
                unique = withTag(name, "~" + std::to_string(k));
            }
            // Reserved even if the write below fails, so later names do not depend on its outcome.
            used.insert(lowerAscii(unique));
            const std::string problem =
                writeFile(source, package, r.data[v], folder / hostPath(unique));
            if (problem.empty()) {
                result.written.push_back(unique);
            } else {
                result.problems.push_back(problem);
            }
        }
    }
    return result;
}

} // namespace bw::sis
