// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinfo_extract.h"

#include "fileio/targetfolder.h"
#include "packager/programs/sisinfo.h"
#include "text/encoding.h"
#include "text/phonename.h"
#include "text/printable.h"

#include <cctype>
#include <iterator>
#include <limits>
#include <map>
#include <set>

namespace bw::sis {

using namespace decoded;

namespace {

// The stored byte ranges of the bodies planned so far, with the planned file each goes to. A
// body is written once.
class ExtractedBodies {
public:
    // The planned file that shares stored bytes with `data`, or null.
    const std::size_t* overlapping(const FileData& data) const {
        // Zero-length ranges are left out both here and in add, so empty files never count as
        // repeats of one another.
        if (data.storedLength == 0) {
            return nullptr; // an empty body shares nothing
        }
        // The sum is made in 64 bits, so a start near the top of a narrower range cannot wrap
        // round to a small end.
        const std::uint64_t start = data.pointer;
        const std::uint64_t end = start + data.storedLength;
        // Two neighbours are enough to look at, because the claims never overlap: the first claim
        // starting after `start`, and the last one starting at or before it. With a claim of 100
        // to 150 (end excluded), a body at 90 of length 20 meets the first test (100 < 110), one
        // at 140 meets the second (150 > 140), and one at 150 meets neither.
        auto it = m_claims.upper_bound(start);
        if (it != m_claims.end() && it->first < end) {
            return &it->second.file;
        }
        if (it != m_claims.begin() && std::prev(it)->second.end > start) {
            return &std::prev(it)->second.file;
        }
        return nullptr;
    }
    // Call this only after overlapping has returned null for the same data. Otherwise a claim with
    // the same start would be replaced, or ranges would overlap and the two-neighbour search would
    // miss some.
    void add(const FileData& data, std::size_t file) {
        if (data.storedLength != 0) {
            m_claims[data.pointer] = {data.pointer + std::uint64_t{data.storedLength}, file};
        }
    }

private:
    struct Claim {
        std::uint64_t end = 0;
        std::size_t file = 0;
    };
    std::map<std::uint64_t, Claim> m_claims; // by start; the ranges never overlap
};

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which UTF-8 bytes become where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// "dir/name.ext" with `tag` before the extension of the last component.
std::string withTag(const std::string& path, const std::string& tag) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot in a folder name, or one that opens the last component, starts no extension, so the
    // tag goes at the end: "a.b/name" with "~2" gives "a.b/name~2", and ".rc" gives ".rc~2".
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
    // Drops a drive letter or the "!:" drive, so "C:\System\a.txt" goes on as "\System\a.txt". The
    // empty component before the leading separator is skipped below, which makes the result
    // relative.
    if (rest.size() >= 2 && rest[1] == ':' &&
        (std::isalpha(static_cast<unsigned char>(rest[0])) || rest[0] == '!')) {
        rest.erase(0, 2);
    }
    std::string path;
    std::size_t start = 0;
    // The bound is <= so that the last component is handled too: its end is set to rest.size(),
    // and start then becomes one more than that, which ends the loop.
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
        // Only the first drive was removed above, so "C:D:\x" still has a colon here. On Windows a
        // colon inside a name would also select an alternate data stream.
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
    // The length is judged on the destination as given, drive included, and not on the shortened
    // host path.
    if (std::string refused = phone::lengthRefusal(destination); !refused.empty()) {
        why = refused;
        return {};
    }
    return path;
}

ExtractPlan planExtraction(const Package& package) {
    ExtractPlan plan;
    if (package.stub) {
        return plan;
    }
    std::set<std::string> used; // lower case: phone and host file systems may ignore case
    ExtractedBodies bodies;
    // Records are walked from last to first, which yields the install order that the header
    // promises for the written files. The order also decides which of several lines sharing a body
    // gets to write it, and which one keeps a name without a "~2".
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
                plan.problems.push_back("offset " + hex(r.offset) + ": destination " +
                                        quoteText(r.destination.utf8) + " not extracted: " + why);
                continue;
            }
        } else {
            // Without a destination, a base name that is refused is no problem to report: `why` is
            // dropped and the record's offset makes the name, as in "file-at-" followed by the hex
            // offset.
            const std::string base = baseName(r.source.utf8);
            path = base.find_first_of("\\/") == std::string::npos ? extractionPath(base, why) : "";
            if (path.empty()) {
                path = "file-at-" + hex(r.offset);
            }
        }
        // In a multi-language record, body v belongs to the package's language v. Where there are
        // more bodies than languages, the code 0 is used for the label.
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            std::string name = path;
            if (r.type == RecordType::MultiLanguageFile) {
                const std::uint16_t lang = v < package.languages.size() ? package.languages[v] : 0;
                name = withTag(path, "." + languageLabel(lang));
            }
            std::string unique = name;
            // Each try starts from `name` and not from the last try, so the tags do not pile up:
            // "a.txt", "a~2.txt", "a~3.txt".
            for (int k = 2; used.count(lowerAscii(unique)) != 0; ++k) {
                unique = withTag(name, "~" + std::to_string(k));
            }
            const FileData& data = r.data[v];
            // A body is written once: records that share its bytes would multiply the output.
            if (const std::size_t* first = bodies.overlapping(data)) {
                plan.repeats.push_back({unique, *first});
                continue;
            }
            // A name is taken only once its body is planned, so a repeat leaves its name free for
            // a later line. The index given to bodies.add is that of the element pushed next, so
            // add must come before push_back.
            used.insert(lowerAscii(unique));
            bodies.add(data, plan.files.size());
            plan.files.push_back({unique, &data});
            // Counts the unpacked length, since that is what lands on disk, not the stored one.
            plan.bytes += data.originalLength;
        }
    }
    return plan;
}

std::uintmax_t availableRoom(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path p = folder;
    // The folder may not be there yet: the room is that of the nearest folder above that is.
    while (!p.empty() && !std::filesystem::exists(p, ec) && p != p.parent_path()) {
        p = p.parent_path();
    }
    const std::filesystem::space_info info =
        std::filesystem::space(p.empty() ? std::filesystem::path(".") : p, ec);
    // The largest value makes roomProblem pass, so an unknown amount of room does not block
    // extraction.
    return ec ? std::numeric_limits<std::uintmax_t>::max() : info.available;
}

std::string byteCount(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string roomProblem(const std::filesystem::path& folder, std::uint64_t bytes,
                        std::uintmax_t available) {
    if (bytes <= available) {
        return {};
    }
    return printable(pathText(folder)) + ": not enough room: the files take " + byteCount(bytes) +
           ", and the file system has " + byteCount(available) + " free";
}

ExtractResult writePlan(const ExtractPlan& plan, const PlannedBody& body,
                        const std::filesystem::path& folder, const ExtractOptions& options) {
    ExtractResult result;
    // Problems found while planning are carried over, so they also count as failures at the end,
    // even when every planned file is written.
    result.problems = plan.problems;
    std::string openError;
    fileio::TargetFolder target(folder, ".sisinfo-", openError);
    if (!openError.empty()) {
        result.problems.push_back(openError);
        return result;
    }
    const fileio::ReplaceRules rules{options.overwrite, options.keep, options.keepPath};
    // Runs parallel to plan.files, so that a repeat can look up through its `first` index how the
    // shared body fared.
    std::vector<bool> written(plan.files.size(), false);
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& file = plan.files[i];
        // A failed file does not stop the loop; its problem is recorded and the next file is
        // tried.
        const std::string problem = target.write(
            file.name, [&](const DataSink& sink) { return body(i, sink); }, rules);
        if (problem.empty()) {
            written[i] = true;
            result.written.push_back(file.name);
        } else {
            result.problems.push_back(problem);
        }
    }
    // Must come after the write loop, as the wording depends on whether the first file was really
    // written.
    for (const RepeatedBody& repeat : plan.repeats) {
        result.skipped.push_back(
            printable(repeat.name) + ": its data is that of " +
            printable(plan.files[repeat.first].name) +
            (written[repeat.first] ? ", written once" : ", which could not be written"));
    }
    if (!result.problems.empty()) {
        target.removeMadeFolders();
    }
    return result;
}

ExtractResult extractPlanned(ByteSource& source, const Package& package, const ExtractPlan& plan,
                             const std::filesystem::path& folder, const ExtractOptions& options) {
    return writePlan(
        plan,
        [&](std::size_t i, const DataSink& sink) {
            return streamFileData(source, package, *plan.files[i].data, sink);
        },
        folder, options);
}

ExtractResult extractFiles(ByteSource& source, const Package& package,
                           const std::filesystem::path& folder, const ExtractOptions& options) {
    // The temporary plan lives until the end of this full expression, so the reference passed on
    // stays valid for the whole call.
    return extractPlanned(source, package, planExtraction(package), folder, options);
}

} // namespace bw::sis
