// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinfo_extract.h"

#include "packager/programs/sisinfo.h"
#include "packager/programs/sisinfo_folder.h"
#include "text/phonename.h"
#include "text/printable.h"

#include <cctype>
#include <iterator>
#include <map>
#include <set>

namespace bw::sis {

using namespace decoded;

namespace {

// The stored byte ranges of the bodies already tried, with the file each went to. A body is
// tried once, whether it could be written or not.
class ExtractedBodies {
public:
    struct Claim {
        std::uint64_t end = 0;
        std::string name;
        bool written = false;
    };

    // The body tried before that shares stored bytes with `data`, or null.
    const Claim* overlapping(const FileData& data) const {
        if (data.storedLength == 0) {
            return nullptr; // an empty body shares nothing
        }
        const std::uint64_t start = data.pointer;
        const std::uint64_t end = start + data.storedLength;
        auto it = m_claims.upper_bound(start);
        if (it != m_claims.end() && it->first < end) {
            return &it->second;
        }
        if (it != m_claims.begin() && std::prev(it)->second.end > start) {
            return &std::prev(it)->second;
        }
        return nullptr;
    }
    void add(const FileData& data, const std::string& name, bool written) {
        if (data.storedLength != 0) {
            m_claims[data.pointer] = {data.pointer + std::uint64_t{data.storedLength}, name,
                                      written};
        }
    }

private:
    std::map<std::uint64_t, Claim> m_claims; // by start; the ranges never overlap
};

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
    if (dot == std::string::npos || dot <= start) {
        dot = path.size();
    }
    return path.substr(0, dot) + tag + path.substr(dot);
}

std::string baseName(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string extractionPath(const std::string& destination, std::string& why) {
    std::string rest = destination;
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
        if (part.find(':') != std::string::npos) {
            why = "it names a second drive or a stream";
            return {};
        }
        if (std::string refused = phone::componentRefusal(part); !refused.empty()) {
            why = refused;
            return {};
        }
        path += (path.empty() ? "" : "/") + part;
    }
    if (path.empty()) {
        why = "it names no file";
        return {};
    }
    if (std::string refused = phone::lengthRefusal(destination); !refused.empty()) {
        why = refused;
        return {};
    }
    return path;
}

ExtractResult extractFiles(ByteSource& source, const Package& package,
                           const std::filesystem::path& folder, const ExtractOptions& options) {
    ExtractResult result;
    if (package.stub) {
        return result;
    }
    std::string openError;
    TargetFolder target(folder, openError);
    if (!openError.empty()) {
        result.problems.push_back(openError);
        return result;
    }
    const ReplaceRules rules{options.overwrite, options.keep, options.keepPath};
    std::set<std::string> used; // lower case: phone and host file systems may ignore case
    ExtractedBodies bodies;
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
            if (path.empty()) {
                path = "file-at-" + hex(r.offset);
            }
        }
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            std::string name = path;
            if (r.type == RecordType::MultiLanguageFile) {
                const std::uint16_t lang = v < package.languages.size() ? package.languages[v] : 0;
                name = withTag(path, "." + languageLabel(lang));
            }
            std::string unique = name;
            for (int k = 2; used.count(lowerAscii(unique)) != 0; ++k) {
                unique = withTag(name, "~" + std::to_string(k));
            }
            const FileData& data = r.data[v];
            // A body is written once: records that share its bytes would multiply the output.
            if (const auto* first = bodies.overlapping(data)) {
                result.skipped.push_back(
                    printable(unique) + ": its data is that of " + printable(first->name) +
                    (first->written ? ", written once" : ", which could not be written"));
                continue;
            }
            used.insert(lowerAscii(unique));
            const std::string problem = target.write(
                unique,
                [&](const DataSink& sink) { return streamFileData(source, package, data, sink); },
                rules);
            bodies.add(data, unique, problem.empty());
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
