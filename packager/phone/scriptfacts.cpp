// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/phone/scriptfacts.h"

#include "fileio/readfile.h"
#include "packager/phone/packagefile.h"
#include "text/encoding.h"

#include <array>
#include <string>

namespace bw::phone {

namespace {

// Describes a package from its parsed script and the source files on disk, giving the same
// InstallInput that a finished package would. For Symbian OS 9, describeScript copies the header
// fields and lets Sis9Lines walk the block tree, keeping a stack of the condition arms around the
// current file. Release-6 scripts are a flat list of lines and need no walker. Image headers come
// from the host files, so those must still be in place when this runs.
class Sis9Lines {
public:
    explicit Sis9Lines(InstallInput& in) : m_in(in) {}

    void block(const sis9::InstallBlock& b) {
        for (const sis9::FileEntry& f : b.files) {
            file(f);
        }
        for (const sis9::EmbeddedPackage& e : b.embedded) {
            embedded(e.hostPath);
        }
        for (const sis9::IfBlock& i : b.ifs) {
            // Taken before the arms are walked, because nested conditions advance the counter. The
            // IF body is arm 0 and the ELSEIF bodies follow from 1, the same numbering as for a
            // package that has been read.
            const std::uint32_t condition = ++m_conditions;
            arm(i.body, {condition, 0});
            for (std::size_t k = 0; k < i.elseIfs.size(); ++k) {
                arm(i.elseIfs[k].body, {condition, static_cast<std::uint32_t>(k + 1)});
            }
        }
    }

    void file(const sis9::FileEntry& e) {
        InstallFile f;
        f.target = sis::toUtf8(e.target);
        // An entry without a host path has no bytes to look at, so it gets no image facts.
        f.hasData = !e.hostPath.empty();
        f.createdByProgram = e.operation == sis9::kOpNull;
        f.branches = m_branches;
        if (f.hasData) {
            f.image = readImageFile(e.hostPath);
        }
        m_in.files.push_back(std::move(f));
    }

private:
    // An embedded package is judged as the package file it is; the builder has read it whole
    // already, so one that cannot be read now is left out.
    void embedded(const std::filesystem::path& path) {
        std::optional<InstallInput> package = describePackageFile(path);
        // Only Symbian OS 9 packages are kept; a release-6 file embedded here adds nothing to the
        // input.
        if (package && package->generation == Generation::Sis9) {
            m_in.embedded.push_back(std::move(*package));
        }
    }

    void arm(const sis9::InstallBlock& b, Branch branch) {
        m_branches.push_back(branch);
        block(b);
        m_branches.pop_back();
    }

    InstallInput& m_in;
    std::vector<Branch> m_branches;
    std::uint32_t m_conditions = 0;
};

} // namespace

std::optional<ImageFacts> readImageFile(const std::filesystem::path& path) {
    std::string error;
    fileio::ReadFile file(path, error);
    std::array<std::uint8_t, kImageHeaderBytes> head{};
    // A file under kImageHeaderBytes (0x90, or 144 bytes) is turned away before reading, so
    // readImageFacts sees a full header or is not called.
    if (!file.isOpen() || file.size() < head.size() || !file.readAt(0, head.data(), head.size())) {
        return std::nullopt;
    }
    return readImageFacts(head.data(), head.size());
}

InstallInput describeScript(const sis9::Package& p) {
    InstallInput in;
    in.generation = Generation::Sis9;
    in.uid = p.uid;
    in.type = static_cast<std::uint8_t>(p.type);
    in.flags = p.flags;
    in.vendor = sis::toUtf8(p.uniqueVendor);
    for (const sis9::Dependency& d : p.targetDevices) {
        in.platforms.push_back(d.uid);
    }
    for (const sis9::Dependency& d : p.dependencies) {
        in.dependencies.push_back(d.uid);
    }
    Sis9Lines lines(in);
    // The logo goes in ahead of the block's files, as it does when a built package is described,
    // so findings come in the same order either way.
    if (p.hasLogo) {
        lines.file(p.logo);
    }
    lines.block(p.root);
    return in;
}

InstallInput describeScript(const sis::Package& p) {
    InstallInput in;
    in.generation = Generation::Release6;
    in.uid = p.uid;
    // Script lines are taken front to back, while the description of a read package walks its
    // records backwards; both list the files in install order.
    for (const sis::PackageLine& line : p.lines) {
        const bool file =
            line.kind == sis::RecordType::File || line.kind == sis::RecordType::MultiLanguageFile;
        if (!file || line.fileType == sis::FileType::Text ||
            line.fileType == sis::FileType::Component) {
            continue;
        }
        InstallFile f;
        f.target = sis::toUtf8(line.destination);
        // The emptiness test must come first, as front() on an empty list is undefined. Only the
        // first language's source is examined.
        f.hasData = !line.sources.empty() && !line.sources.front().hostPath.empty();
        f.createdByProgram = line.fileType == sis::FileType::Null;
        if (f.hasData) {
            f.image = readImageFile(line.sources.front().hostPath);
        }
        in.files.push_back(std::move(f));
    }
    return in;
}

} // namespace bw::phone
