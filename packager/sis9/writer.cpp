// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/writer.h"

#include "packager/format/crc.h"
#include "packager/format/temporary_file.h"
#include "packager/sis9/payloads.h"
#include "packager/sis9/writer_check.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <ostream>

namespace bw::sis9 {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHashSha1 = 1;
constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kDeflated = 1;

Bytes u32Body(std::uint32_t value) {
    Bytes b;
    appendU32(b, value);
    return b;
}

Bytes versionField(const Version& v) {
    Bytes b;
    appendU32(b, static_cast<std::uint32_t>(v.major));
    appendU32(b, static_cast<std::uint32_t>(v.minor));
    appendU32(b, static_cast<std::uint32_t>(v.build));
    return field(FieldType::Version, b);
}

Bytes stringArray(const std::vector<std::u16string>& texts) {
    Bytes body = arrayBody(FieldType::String);
    for (const std::u16string& t : texts) {
        Bytes s = stringField(t);
        appendElement(body, Bytes(s.begin() + 8,
                                  s.end() - static_cast<std::ptrdiff_t>(paddingFor(t.size() * 2))));
    }
    return field(FieldType::Array, body);
}

Bytes dateTimeField(const DateTime& t) {
    Bytes date;
    appendU16(date, t.year);
    appendU8(date, t.month);
    appendU8(date, t.day);
    const Bytes time{t.hour, t.minute, t.second};
    Bytes body = field(FieldType::Date, date);
    appendBytes(body, field(FieldType::Time, time));
    return field(FieldType::DateTime, body);
}

Bytes dependencyBody(const Dependency& d) {
    Bytes body = field(FieldType::Uid, u32Body(d.uid));
    Bytes range = versionField(d.from);
    if (d.hasTo)
        appendBytes(range, versionField(d.to));
    appendBytes(body, field(FieldType::VersionRange, range));
    appendBytes(body, stringArray(d.names));
    return body;
}

Bytes expressionField(const Expression& e) {
    Bytes body;
    appendU32(body, static_cast<std::uint32_t>(e.op));
    appendU32(body, static_cast<std::uint32_t>(e.value));
    if (e.op == ExprOp::String || e.op == ExprOp::Exists)
        appendBytes(body, stringField(e.text));
    for (const Expression& a : e.args)
        appendBytes(body, expressionField(a));
    return field(FieldType::Expression, body);
}

class ControllerWriter {
public:
    ControllerWriter(const std::vector<StoredFile>& files, std::vector<EmbeddedData>& embedded)
        : m_files(files), m_embedded(embedded) {}

    Bytes fileBody(const FileEntry& f) {
        Bytes body = stringField(f.target);
        appendBytes(body, stringField(f.mime));
        const bool hasData = !f.hostPath.empty();
        const StoredFile* stored = hasData ? &m_files.at(f.dataIndex) : nullptr;
        if (stored && !stored->capabilities.empty())
            appendBytes(body, field(FieldType::Capabilities, stored->capabilities));
        Bytes hash;
        appendU32(hash, kHashSha1);
        appendBytes(hash,
                    field(FieldType::Blob,
                          stored ? Bytes(stored->hash.begin(), stored->hash.end()) : Bytes()));
        appendBytes(body, field(FieldType::Hash, hash));
        appendU32(body, f.operation);
        appendU32(body, f.options);
        appendU64(body, stored ? stored->stored : 0);
        appendU64(body, stored ? stored->original : 0);
        appendU32(body, hasData ? f.dataIndex : 0);
        return body;
    }

    Bytes blockField(const InstallBlock& block) {
        Bytes files = arrayBody(FieldType::FileDescription);
        for (const FileEntry& f : block.files)
            appendElement(files, fileBody(f));
        Bytes controllers = arrayBody(FieldType::Controller);
        for (const EmbeddedPackage& e : block.embedded) {
            const Bytes& c = m_embedded.at(m_next++).controller;
            appendElement(controllers,
                          Bytes(c.begin() + 8,
                                c.end() - static_cast<std::ptrdiff_t>(paddingFor(c.size() - 8))));
            (void)e;
        }
        Bytes ifs = arrayBody(FieldType::If);
        for (const IfBlock& i : block.ifs) {
            Bytes body = expressionField(i.condition);
            appendBytes(body, blockField(i.body));
            Bytes elseIfs = arrayBody(FieldType::ElseIf);
            for (const ElseIfBlock& e : i.elseIfs) {
                Bytes branch = expressionField(e.condition);
                appendBytes(branch, blockField(e.body));
                appendElement(elseIfs, branch);
            }
            appendBytes(body, field(FieldType::Array, elseIfs));
            appendElement(ifs, body);
        }
        Bytes body = field(FieldType::Array, files);
        appendBytes(body, field(FieldType::Array, controllers));
        appendBytes(body, field(FieldType::Array, ifs));
        return field(FieldType::InstallBlock, body);
    }

    Bytes controller(const Package& p) {
        Bytes info = field(FieldType::Uid, u32Body(p.uid));
        appendBytes(info, stringField(p.uniqueVendor));
        appendBytes(info, stringArray(p.names));
        appendBytes(info, stringArray(p.vendors));
        appendBytes(info, versionField(p.version));
        appendBytes(info, dateTimeField(p.created));
        appendU8(info, static_cast<std::uint8_t>(p.type));
        appendU8(info, p.flags);
        Bytes body = field(FieldType::Info, info);

        Bytes options = arrayBody(FieldType::SupportedOption);
        for (const auto& texts : p.options)
            appendElement(options, stringArray(texts));
        appendBytes(body, field(FieldType::SupportedOptions, field(FieldType::Array, options)));

        Bytes languages = arrayBody(FieldType::Language);
        for (const std::uint32_t code : p.languages)
            appendElement(languages, u32Body(code));
        appendBytes(body, field(FieldType::SupportedLanguages, field(FieldType::Array, languages)));

        Bytes targets = arrayBody(FieldType::Dependency);
        for (const Dependency& d : p.targetDevices)
            appendElement(targets, dependencyBody(d));
        Bytes dependencies = arrayBody(FieldType::Dependency);
        for (const Dependency& d : p.dependencies)
            appendElement(dependencies, dependencyBody(d));
        Bytes prerequisites = field(FieldType::Array, targets);
        appendBytes(prerequisites, field(FieldType::Array, dependencies));
        appendBytes(body, field(FieldType::Prerequisites, prerequisites));

        Bytes properties = arrayBody(FieldType::Property);
        for (const Property& prop : p.properties) {
            Bytes pair;
            appendU32(pair, static_cast<std::uint32_t>(prop.key));
            appendU32(pair, static_cast<std::uint32_t>(prop.value));
            appendElement(properties, pair);
        }
        appendBytes(body, field(FieldType::Properties, field(FieldType::Array, properties)));

        if (p.hasLogo)
            appendBytes(
                body, field(FieldType::Logo, field(FieldType::FileDescription, fileBody(p.logo))));
        appendBytes(body, blockField(p.root));
        appendBytes(body, field(FieldType::DataIndex, u32Body(0)));
        return field(FieldType::Controller, body);
    }

private:
    const std::vector<StoredFile>& m_files;
    std::vector<EmbeddedData>& m_embedded;
    std::size_t m_next = 0; // embedded packages in the order the blocks are written
};

void collect(const InstallBlock& block, std::vector<const FileEntry*>& files,
             std::vector<const EmbeddedPackage*>& embedded) {
    for (const FileEntry& f : block.files)
        if (!f.hostPath.empty())
            files.at(f.dataIndex) = &f;
    for (const EmbeddedPackage& e : block.embedded)
        embedded.push_back(&e);
    for (const IfBlock& i : block.ifs) {
        collect(i.body, files, embedded);
        for (const ElseIfBlock& e : i.elseIfs)
            collect(e.body, files, embedded);
    }
}

Bytes compressedField(const Bytes& plain, bool compress) {
    Bytes deflated;
    const bool useDeflated =
        compress && deflateAll(plain, deflated) && deflated.size() < plain.size();
    const Bytes& stored = useDeflated ? deflated : plain;
    Bytes body;
    appendU32(body, useDeflated ? kDeflated : kStored);
    appendU64(body, plain.size());
    appendBytes(body, stored);
    return field(FieldType::Compressed, body);
}

// Bytes of an array element whose body has `length` bytes.
std::uint64_t elementSize(std::uint64_t length) {
    return fieldSize(length) - 4;
}

// The bare controller, as it is, and nothing else.
WriteResult writeStub(const Bytes& controller, const fs::path& sisPath) {
    WriteResult result;
    bw::sis::TemporaryFile file(sisPath);
    if (!file.open(result.error) ||
        !file.write(controller.data(), controller.size(), result.error) ||
        !file.finish({}, result.error) || !file.renameOverTarget(result.error))
        return result;
    result.ok = true;
    return result;
}

} // namespace

WriteResult writePackage(const Package& package, const fs::path& sisPath, unsigned threads,
                         std::ostream* progress) {
    WriteResult result;
    std::vector<const FileEntry*> files(package.dataFiles, nullptr);
    std::vector<const EmbeddedPackage*> embedded;
    if (package.hasLogo && !package.logo.hostPath.empty())
        files.at(package.logo.dataIndex) = &package.logo;
    for (const FileEntry& logo : package.earlierLogos)
        files.at(logo.dataIndex) = &logo;
    collect(package.root, files, embedded);
    if (std::find(files.begin(), files.end(), nullptr) != files.end()) {
        result.error = "internal error: a data index names no file";
        return result;
    }

    // The embedded packages take the data units after this package's own, in script order.
    std::vector<const EmbeddedPackage*> byLine = embedded;
    std::stable_sort(
        byLine.begin(), byLine.end(),
        [](const EmbeddedPackage* a, const EmbeddedPackage* b) { return a->line < b->line; });
    std::vector<EmbeddedData> children(embedded.size());
    std::vector<EmbeddedData> inScriptOrder(byLine.size());
    std::uint32_t units = 1;
    std::uint64_t childBytes = 0;
    for (std::size_t i = 0; i < byLine.size(); ++i) {
        EmbeddedData& data = inScriptOrder[i];
        if (!readEmbedded(byLine[i]->hostPath, byLine[i]->uid, data, result.error)) {
            result.line = byLine[i]->line;
            return result;
        }
        childBytes += data.controller.size();
        if (childBytes > kMaxControllerBytes) {
            result.error = "the embedded packages' controllers come to more than " +
                           std::to_string(kMaxControllerBytes >> 20) + " MiB";
            result.line = byLine[i]->line;
            return result;
        }
        for (int b = 0; b < 4; ++b)
            data.controller[data.dataIndexAt + b] = static_cast<std::uint8_t>(units >> (8 * b));
        units += static_cast<std::uint32_t>(data.units.size());
    }
    for (std::size_t i = 0; i < embedded.size(); ++i) {
        const auto at = std::find(byLine.begin(), byLine.end(), embedded[i]) - byLine.begin();
        children[i] = inScriptOrder[static_cast<std::size_t>(at)];
    }

    // A stub's descriptions give the plain sizes: nothing of the files is stored.
    StoreResult stored = storeFiles(files, package.compress && !package.stub, threads);
    if (!stored.ok) {
        result.error = stored.error;
        result.line = stored.line;
        return result;
    }
    ControllerWriter writer(stored.files, children);
    const Bytes plain = writer.controller(package);
    if (plain.size() > kMaxControllerBytes) {
        result.error = "the package's controller comes to more than " +
                       std::to_string(kMaxControllerBytes >> 20) + " MiB";
        return result;
    }
    // Whatever the script allows, the reader's limits are the last word: one set for both.
    if (const std::string fault = unreadableController(plain); !fault.empty()) {
        result.error = "the package would hold more than a reader takes (" + fault + ")";
        return result;
    }
    if (package.stub)
        return writeStub(plain, sisPath);
    const Bytes controller = compressedField(plain, package.compress);

    // The data: this package's unit, then the embedded packages' units as they are.
    std::uint64_t fileArray = 4;
    for (const StoredFile& f : stored.files)
        fileArray += elementSize(fieldSize(12 + f.stored));
    std::uint64_t unitArray = 4 + elementSize(fieldSize(fileArray));
    for (const EmbeddedData& child : inScriptOrder)
        for (const EmbeddedData::Unit& u : child.units)
            unitArray += u.size;
    const std::uint64_t data = fieldSize(unitArray);
    const std::uint64_t contents = 12 + 12 + controller.size() + fieldSize(data);

    Bytes prefix = packageHeader(package.uid);
    appendHeader(prefix, FieldType::Contents, contents);
    const std::size_t checksumsAt = prefix.size();
    appendField(prefix, FieldType::ControllerChecksum, u32Body(0).data(), 2);
    appendField(prefix, FieldType::DataChecksum, u32Body(0).data(), 2);
    appendBytes(prefix, controller);

    bw::sis::TemporaryFile file(sisPath);
    if (!file.open(result.error) || !file.write(prefix.data(), prefix.size(), result.error))
        return result;
    std::uint16_t dataCrc = 0;
    const Emit emit = [&](const std::uint8_t* bytes, std::size_t size, std::string& error) {
        dataCrc = bw::sis::crc16(bytes, size, dataCrc);
        return file.write(bytes, size, error);
    };
    Bytes head;
    appendHeader(head, FieldType::Data, data);
    appendHeader(head, FieldType::Array, unitArray);
    appendU32(head, static_cast<std::uint32_t>(FieldType::DataUnit));
    appendLength(head, fieldSize(fileArray));
    appendHeader(head, FieldType::Array, fileArray);
    appendU32(head, static_cast<std::uint32_t>(FieldType::FileData));
    if (!emit(head.data(), head.size(), result.error))
        return result;
    for (std::size_t i = 0; i < stored.files.size(); ++i) {
        const StoredFile& f = stored.files[i];
        Bytes fileHead;
        appendLength(fileHead, fieldSize(12 + f.stored));
        appendHeader(fileHead, FieldType::Compressed, 12 + f.stored);
        appendU32(fileHead, f.deflated ? kDeflated : kStored);
        appendU64(fileHead, f.original);
        const Bytes padding(paddingFor(12 + f.stored), 0);
        if (!emit(fileHead.data(), fileHead.size(), result.error) ||
            !emitStored(*files[i], f, emit, result.error) ||
            !emit(padding.data(), padding.size(), result.error)) {
            result.line = files[i]->line;
            return result;
        }
    }
    for (std::size_t c = 0; c < inScriptOrder.size(); ++c)
        for (const EmbeddedData::Unit& u : inScriptOrder[c].units)
            if (!emitRange(byLine[c]->hostPath, u.offset, u.size, emit, result.error)) {
                result.line = byLine[c]->line;
                return result;
            }

    const std::size_t controllerAt = checksumsAt + 24;
    const std::uint16_t controllerCrc =
        bw::sis::crc16(prefix.data() + controllerAt, prefix.size() - controllerAt);
    prefix[checksumsAt + 8] = static_cast<std::uint8_t>(controllerCrc);
    prefix[checksumsAt + 9] = static_cast<std::uint8_t>(controllerCrc >> 8);
    prefix[checksumsAt + 20] = static_cast<std::uint8_t>(dataCrc);
    prefix[checksumsAt + 21] = static_cast<std::uint8_t>(dataCrc >> 8);
    if (!file.finish(prefix, result.error) || !file.renameOverTarget(result.error))
        return result;
    if (progress)
        for (std::size_t i = 0; i < files.size(); ++i)
            *progress << "  "
                      << bw::sis::printable(bw::sis::pathText(files[i]->hostPath.filename()))
                      << ": " << stored.files[i].original << " bytes, stored in "
                      << stored.files[i].stored << "\n";
    result.ok = true;
    return result;
}

} // namespace bw::sis9
