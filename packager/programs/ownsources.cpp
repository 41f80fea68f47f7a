// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/ownsources.h"

#include "fileio/readfile.h"
#include "text/encoding.h"
#include "text/printable.h"

namespace bw::sis {

namespace {

// Collects the host files a package is built from and produces the error when the output would
// replace one of them. The sourcesOf functions flatten a package model into path-and-line pairs;
// for nested install blocks the walk recurses into each branch, because a file counts as a source
// whatever its condition says. outputOverSource then compares file identities with that list, so
// it helps only if called before the output is written.
void addBlock(const sis9::InstallBlock& block, std::vector<NamedSource>& sources) {
    for (const sis9::FileEntry& file : block.files) {
        if (!file.hostPath.empty()) {
            sources.push_back({file.hostPath, file.line});
        }
    }
    for (const sis9::EmbeddedPackage& embedded : block.embedded) {
        sources.push_back({embedded.hostPath, embedded.line});
    }
    for (const sis9::IfBlock& branch : block.ifs) {
        addBlock(branch.body, sources);
        for (const sis9::ElseIfBlock& other : branch.elseIfs) {
            addBlock(other.body, sources);
        }
    }
}

} // namespace

// Sources written on one script line all carry that line's number; those with an empty host path
// name no file and are left out.
std::vector<NamedSource> sourcesOf(const Package& package) {
    std::vector<NamedSource> sources;
    for (const PackageLine& line : package.lines) {
        for (const FileSource& source : line.sources) {
            if (!source.hostPath.empty()) {
                sources.push_back({source.hostPath, line.line});
            }
        }
    }
    return sources;
}

std::vector<NamedSource> sourcesOf(const sis9::Package& package) {
    std::vector<NamedSource> sources;
    if (package.hasLogo && !package.logo.hostPath.empty()) {
        sources.push_back({package.logo.hostPath, package.logo.line});
    }
    addBlock(package.root, sources);
    return sources;
}

std::string outputOverSource(const std::filesystem::path& output,
                             const std::filesystem::path& script,
                             const std::vector<NamedSource>& sources, const std::string& pkgName) {
    const auto target = fileio::identityOf(output);
    // An output without an identity is taken as not existing yet. Past this point `target` holds a
    // value, so a script or source that has no identity cannot compare equal to it.
    if (!target) {
        return {}; // a new file replaces nothing
    }
    const std::string shown = printable(pathText(output));
    if (fileio::identityOf(script) == target) {
        return pkgName + " : error: " + shown +
               " is this package script: the package would be written over it";
    }
    // The first match in list order supplies the line number when several lines name the same
    // file.
    for (const NamedSource& source : sources) {
        if (fileio::identityOf(source.path) == target) {
            return pkgName + "(" + std::to_string(source.line) + ") : error: " + shown +
                   " is the source file of this line: the package would be written over what it "
                   "is built from; name another output";
        }
    }
    return {};
}

} // namespace bw::sis
