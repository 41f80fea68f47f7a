// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction of a Symbian OS 9 package through the same plan and folder rules as release 6.
#include "packager/programs/sis9/sisinfo.h"
#include "packager/programs/sisinfo.h"

#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace bw::sis9 {

using namespace bw::sis;

namespace {

// Plans which stored bodies a package extracts and under which names, then has writePlan write
// them. Planner walks the controller's files once and fills two lists in step: plan.files with the
// paths and stored with the matching bodies. extractPlanned later joins them by index, so an entry
// added to one list needs its partner in the other. The plan keeps pointers into the package,
// which must stay alive and unchanged until writing is done.
constexpr std::uint32_t kOperationNull = 8;

std::string folded(std::string s) {
    for (char& c : s) {
        // tolower is undefined for negative values other than EOF, so a char above 0x7F has to
        // pass through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

class Planner {
public:
    Planner(const Package& package, ExtractPlan& out) : m_package(package), m_out(out) {}

    void run() {
        forEachFile(m_package.controller, true,
                    [&](const Controller& c, const FileDescription& d) { file(c, d); });
    }

private:
    // A free name: language variants and repeated targets get "~2", "~3" before the extension.
    std::string unique(const std::string& path) {
        std::string name = path;
        // Names are compared without case, so "A.txt" and "a.txt" clash. Each try starts again
        // from `path`: after "c/a.txt" come "c/a~2.txt" and "c/a~3.txt", never "a~2~3".
        for (int k = 2; m_used.count(folded(name)) != 0; ++k) {
            const std::size_t slash = path.rfind('/');
            std::size_t dot = path.rfind('.');
            // A dot before the last slash belongs to a folder. "my.dir/file" therefore becomes
            // "my.dir/file~2", with the number at the end.
            if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
                dot = path.size();
            }
            name = path.substr(0, dot) + "~" + std::to_string(k) + path.substr(dot);
        }
        m_used.insert(folded(name));
        return name;
    }

    void file(const Controller& c, const FileDescription& d) {
        if (d.operation == kOperationNull) {
            return;
        }
        const StoredFile* stored = storedFile(m_package, c, d);
        if (stored == nullptr) {
            return; // the reader has named it already
        }
        std::string why;
        // A file without a target is named after its offset in the controller. `why` is filled for
        // a target that gives no usable path, and that file becomes a problem while the walk goes
        // on.
        std::string path =
            d.target.empty() ? "file-at-" + hex(d.offset) : extractionPath(d.target, why);
        if (path.empty()) {
            m_out.plan.problems.push_back("controller offset " + hex(d.offset) + ": destination " +
                                          quoteText(d.target) + " not extracted: " + why);
            return;
        }
        // The name is reserved before the check for a repeated body, so a repeat has its own name
        // in the report too.
        path = unique(path);
        // A stored file is written once, however many descriptions name it.
        const auto key = std::make_pair(c.dataIndex, d.index);
        if (const auto first = m_bodies.find(key); first != m_bodies.end()) {
            m_out.plan.repeats.push_back({path, first->second});
            return;
        }
        // The size is taken before the push below, so it is the index the new entry will get, and
        // later repeats refer to it.
        m_bodies.emplace(key, m_out.plan.files.size());
        m_out.plan.files.push_back({path, nullptr});
        m_out.stored.push_back(stored);
        // Counted for new bodies alone, so repeats do not inflate the room the plan asks for.
        m_out.plan.bytes += stored->uncompressed;
    }

    const Package& m_package;
    ExtractPlan& m_out;
    std::set<std::string> m_used;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> m_bodies;
};

} // namespace

ExtractPlan planExtraction(const Package& package) {
    ExtractPlan plan;
    Planner(package, plan).run();
    return plan;
}

ExtractResult extractPlanned(ByteSource& source, const ExtractPlan& plan,
                             const std::filesystem::path& folder, const ExtractOptions& options) {
    return writePlan(
        plan.plan,
        [&](std::size_t i, const DataSink& sink) {
            return streamFile(source, *plan.stored[i], sink);
        },
        folder, options);
}

ExtractResult extractFiles(ByteSource& source, const Package& package,
                           const std::filesystem::path& folder, const ExtractOptions& options) {
    // The temporary plan lives until the full expression ends, which covers the whole write.
    return extractPlanned(source, planExtraction(package), folder, options);
}

} // namespace bw::sis9
