// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/phone/packagefacts.h"

#include "packager/phone/packagefile.h"
#include "packager/phone/verdict.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <ostream>

namespace bw::phone {

namespace {

// Turns a package that has been read, of either generation, into the neutral InstallInput that
// checkInstall judges. For Symbian OS 9, describeController copies a controller's header fields,
// grades its signatures and hands the install blocks to Sis9Files, which comes back to
// describeController for each embedded package. The release-6 overload walks the flat record list
// instead. Both read executable headers back out of the stored data, so the byte source must stay
// open while a package is described. describePackageFile picks the reader for a path, and the
// check and the signer's warning build on it.
constexpr std::uint32_t kOperationNull = 8;

// The first bytes of a stored file, enough for an image header; fewer when the file is
// shorter or cannot be read.
template <class Stream>
std::vector<std::uint8_t> head(const Stream& stream) {
    std::vector<std::uint8_t> bytes;
    stream([&](const std::uint8_t* data, std::size_t size) {
        // The copy is clamped to what is still missing, so the vector never passes
        // kImageHeaderBytes and the subtraction cannot wrap below zero, however large the chunks
        // are.
        bytes.insert(bytes.end(), data, data + std::min(size, kImageHeaderBytes - bytes.size()));
        return bytes.size() < kImageHeaderBytes; // stop once the header is in
    });
    // How the stream ended is not looked at: a failed or short read just leaves fewer bytes, which
    // readImageFacts turns down as too short.
    return bytes;
}

// Joins the capability words, low word first, into one mask: {0x2000, 0x1} becomes 0x100002000.
// Words past the second are dropped, because shifting a 64-bit value by 64 is undefined. No list
// at all gives an empty mask.
std::uint64_t capabilityMask(const std::optional<std::vector<std::uint32_t>>& words) {
    std::uint64_t mask = 0;
    if (words) {
        for (std::size_t i = 0; i < words->size() && i < 2; ++i) {
            mask |= std::uint64_t{(*words)[i]} << (32 * i);
        }
    }
    return mask;
}

// Declared ahead because the two recurse into each other: Sis9Files::block describes embedded
// controllers, and describeController runs a Sis9Files.
InstallInput describeController(sis::ByteSource& source, const sis9::Package& p,
                                const sis9::Controller& c);

// Walks one controller's install blocks and appends to one InstallInput. Each embedded package
// gets a walker of its own, so condition numbers start again at 1 there and need only be unique
// within one input.
class Sis9Files {
public:
    Sis9Files(sis::ByteSource& source, const sis9::Package& p, InstallInput& in)
        : m_source(source), m_p(p), m_in(in) {}

    void controller(const sis9::Controller& c) {
        if (c.logo) {
            file(c, *c.logo);
        }
        block(c, c.install);
    }

private:
    void file(const sis9::Controller& c, const sis9::FileDescription& d) {
        InstallFile f;
        f.target = d.target;
        f.capabilities = capabilityMask(d.capabilities);
        f.branches = m_branches;
        const sis9::StoredFile* stored = sis9::storedFile(m_p, c, d);
        // The test for null here is what allows `stored` to be dereferenced below. A null
        // operation counts as having no data even if a stored file is found.
        f.hasData = d.operation != kOperationNull && stored != nullptr;
        f.createdByProgram = d.operation == kOperationNull;
        // A file shorter than the header cannot be an image, so its data is not streamed at all.
        if (f.hasData && d.uncompressedLength >= kImageHeaderBytes) {
            const std::vector<std::uint8_t> bytes =
                head([&](const sis::DataSink& sink) { sis9::streamFile(m_source, *stored, sink); });
            f.image = readImageFacts(bytes.data(), bytes.size());
        }
        m_in.files.push_back(std::move(f));
    }

    void block(const sis9::Controller& c, const sis9::InstallBlock& b) {
        for (const sis9::FileDescription& d : b.files) {
            file(c, d);
        }
        for (const sis9::Controller& e : b.embedded) {
            m_in.embedded.push_back(describeController(m_source, m_p, e));
        }
        for (const sis9::IfBlock& i : b.ifs) {
            // The number is kept in a local because conditions nested in the arms advance the
            // counter. With an outer IF numbered 1 and another inside its first arm numbered 2, a
            // file in the inner IF has branches {1,0},{2,0}, and one in the outer's first ELSEIF
            // has {1,1}.
            const std::uint32_t condition = ++m_conditions;
            arm(c, i.block, {condition, 0});
            for (std::size_t k = 0; k < i.elseIfs.size(); ++k) {
                arm(c, i.elseIfs[k].block, {condition, static_cast<std::uint32_t>(k + 1)});
            }
        }
    }

    // Push and pop must stay paired around the walk, since file() copies the whole stack as the
    // file's branches.
    void arm(const sis9::Controller& c, const sis9::InstallBlock& b, Branch branch) {
        m_branches.push_back(branch);
        block(c, b);
        m_branches.pop_back();
    }

    sis::ByteSource& m_source;
    const sis9::Package& m_p;
    InstallInput& m_in;
    std::vector<Branch> m_branches;
    std::uint32_t m_conditions = 0;
};

InstallInput describeController(sis::ByteSource& source, const sis9::Package& p,
                                const sis9::Controller& c) {
    InstallInput in;
    in.generation = Generation::Sis9;
    in.uid = c.uid;
    in.type = c.installType;
    in.flags = c.installFlags;
    in.vendor = c.uniqueVendor;
    for (const sis9::Dependency& d : c.platforms) {
        in.platforms.push_back(d.uid);
    }
    for (const sis9::Dependency& d : c.packages) {
        in.dependencies.push_back(d.uid);
    }
    // Any chain at all makes the package at least self-signed. The loop can only raise that to
    // Chain, so one chain that qualifies is enough, whatever the others hold.
    in.signing = c.chains.empty() ? Signing::Unsigned : Signing::SelfSigned;
    for (const sis9::SignatureChain& chain : c.chains) {
        for (const sis9::Certificate& cert : chain.certificates) {
            if (cert.error.empty()) {
                in.certificates.push_back({cert.subject, cert.notBefore, cert.notAfter});
            }
        }
        // A chain that leads beyond its signer may end in a root the phone holds; an
        // unreadable certificate vouches for nothing.
        const bool readable =
            !chain.certificates.empty() &&
            std::all_of(chain.certificates.begin(), chain.certificates.end(),
                        [](const sis9::Certificate& x) { return x.error.empty(); });
        // `readable` also rules out an empty list, which makes index 0 valid. A lone certificate
        // whose subject equals its issuer stays SelfSigned; a lone one issued by another name
        // counts as Chain.
        if (readable && (chain.certificates.size() > 1 ||
                         chain.certificates[0].subject != chain.certificates[0].issuer)) {
            in.signing = Signing::Chain;
        }
    }
    Sis9Files(source, p, in).controller(c);
    return in;
}

} // namespace

InstallInput describePackage(sis::ByteSource& source, const sis9::Package& p) {
    return describeController(source, p, p.controller);
}

std::optional<InstallInput> describePackageFile(const std::filesystem::path& path) {
    std::string error;
    sis::FileByteSource source(path, error);
    if (!source.isOpen()) {
        return std::nullopt;
    }
    // The format is decided from the content, not from the file's extension. Either reader failing
    // gives nothing, and its error text is dropped.
    if (sis9::isSis9(source)) {
        const sis9::ReadResult r = sis9::readPackage(source);
        return r.ok ? std::optional(describePackage(source, r.package)) : std::nullopt;
    }
    const sis::ReadResult r = sis::readPackage(source);
    return r.ok ? std::optional(describePackage(source, r.package)) : std::nullopt;
}

std::optional<std::vector<Finding>> checkPackageFile(const std::filesystem::path& path,
                                                     const Date& date) {
    const std::optional<InstallInput> input = describePackageFile(path);
    return input ? std::optional(checkInstall(*input, date)) : std::nullopt;
}

void warnAfterSigning(const std::filesystem::path& output, std::ostream& err) {
    const auto findings = checkPackageFile(output, today());
    // A package that cannot be read back produces no warning here.
    if (findings) {
        const std::string lead =
            "signsis: warning: " + sis::printable(sis::pathText(output)) + ": ";
        for (const std::string& line : refusalLines(*findings, lead)) {
            err << line << "\n";
        }
    }
}

InstallInput describePackage(sis::ByteSource& source, const sis::decoded::Package& p) {
    InstallInput in;
    in.generation = Generation::Release6;
    in.uid = p.header.uid1;
    // Stored last first: the files in the order they install.
    for (auto it = p.records.rbegin(); it != p.records.rend(); ++it) {
        const sis::decoded::Record& r = *it;
        const bool file =
            r.type == sis::RecordType::File || r.type == sis::RecordType::MultiLanguageFile;
        // Text and component records are passed over, and `embedded` stays empty for this
        // generation, as do the branches of each file.
        if (!file || r.fileType == sis::FileType::Text || r.fileType == sis::FileType::Component) {
            continue;
        }
        InstallFile f;
        f.target = r.destination.utf8;
        // Also guards the front() calls below. Of a file with one version per language, only the
        // first version's header is examined.
        f.hasData = !r.data.empty() && !p.stub;
        f.createdByProgram = r.fileType == sis::FileType::Null;
        if (f.hasData && r.data.front().originalLength >= kImageHeaderBytes) {
            const std::vector<std::uint8_t> bytes = head([&](const sis::DataSink& sink) {
                sis::streamFileData(source, p, r.data.front(), sink);
            });
            f.image = readImageFacts(bytes.data(), bytes.size());
        }
        in.files.push_back(std::move(f));
    }
    return in;
}

} // namespace bw::phone
