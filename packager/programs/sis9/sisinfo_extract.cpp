// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction of a Symbian OS 9 package through the same folder and name rules as release 6.
#include "fileio/targetfolder.h"
#include "packager/programs/sis9/sisinfo.h"
#include "packager/programs/sisinfo.h"
#include "text/printable.h"

#include <cctype>
#include <set>
#include <utility>

namespace bw::sis9 {

using namespace bw::sis;

namespace {

constexpr std::uint32_t kOperationNull = 8;

std::string folded(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

class Extractor {
public:
    Extractor(ByteSource& source, const Package& package, fileio::TargetFolder& target,
              const fileio::ReplaceRules& rules, ExtractResult& result)
        : m_source(source), m_package(package), m_target(target), m_rules(rules), m_result(result) {
    }

    void run() {
        forEachFile(m_package.controller, true,
                    [&](const Controller& c, const FileDescription& d) { file(c, d); });
    }

private:
    // A free name: language variants and repeated targets get "~2", "~3" before the extension.
    std::string unique(const std::string& path) {
        std::string name = path;
        for (int k = 2; m_used.count(folded(name)) != 0; ++k) {
            const std::size_t slash = path.rfind('/');
            std::size_t dot = path.rfind('.');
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
        std::string path =
            d.target.empty() ? "file-at-" + hex(d.offset) : extractionPath(d.target, why);
        if (path.empty()) {
            m_result.problems.push_back("controller offset " + hex(d.offset) + ": destination " +
                                        quoteText(d.target) + " not extracted: " + why);
            return;
        }
        path = unique(path);
        // A stored file is written once, however many descriptions name it.
        const auto key = std::make_pair(c.dataIndex, d.index);
        if (m_bodies.count(key) != 0) {
            m_result.skipped.push_back(printable(path) + ": its data was tried for another file");
            return;
        }
        m_bodies.insert(key);
        const std::string problem = m_target.write(
            path, [&](const DataSink& sink) { return streamFile(m_source, *stored, sink); },
            m_rules);
        if (problem.empty()) {
            m_result.written.push_back(path);
        } else {
            m_result.problems.push_back(problem);
        }
    }

    ByteSource& m_source;
    const Package& m_package;
    fileio::TargetFolder& m_target;
    const fileio::ReplaceRules& m_rules;
    ExtractResult& m_result;
    std::set<std::string> m_used;
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_bodies;
};

} // namespace

ExtractResult extractFiles(ByteSource& source, const Package& package,
                           const std::filesystem::path& folder, const ExtractOptions& options) {
    ExtractResult result;
    std::string openError;
    fileio::TargetFolder target(folder, ".sisinfo-", openError);
    if (!openError.empty()) {
        result.problems.push_back(openError);
        return result;
    }
    const fileio::ReplaceRules rules{options.overwrite, options.keep, options.keepPath};
    Extractor(source, package, target, rules, result).run();
    return result;
}

} // namespace bw::sis9
