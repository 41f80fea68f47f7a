// SPDX-License-Identifier: GPL-3.0-or-later
// The package around the controller: header, Contents, checksums, the compressed controller
// and the data section; then the checks that need all of them.
#include "packager/sis9/reader.h"

#include "packager/format/crc.h"
#include "packager/sis9/reader_controller.h"
#include "packager/sis9/sha1.h"
#include "text/printable.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <zlib.h>

namespace bw::sis9 {

using namespace bw::sis;

using namespace detail;

namespace {

// Decodes a package and checks its parts against each other. PackageReader::run tells a stub from
// a full package by the first word, then reads the header, the checksums, the data section's
// layout and the inflated controller, and last compares each described file with its stored data.
// A structural fault ends the reading with `decoded` unset; a mismatch is added to `problems` and
// the checks go on, and `findings` do not affect `ok`. The free functions below the class stream
// one stored file, walk the file descriptions and find a description's data; the reader uses them
// as well.
constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr std::uint32_t kStored = 0, kDeflate = 1;
// Four 32-bit words: three UIDs and their checksum.
constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint32_t kOperationNull = 8;
constexpr std::uint32_t kHashSha1 = 1;
constexpr std::uint8_t kTypePreinstalledApp = 3;
constexpr std::uint8_t kTypePreinstalledPatch = 4;

// The stored bytes of a Compressed field through `sink`, inflated, checked against the size
// it declares.
std::string inflateStored(ByteSource& source, const StoredFile& f, const DataSink& sink,
                          const std::string& where) {
    // Faults are returned as text and an empty string means success. The sink has received bytes
    // before most faults can be found, so a caller must discard its output when the text is not
    // empty.
    const auto at = [&](std::uint64_t offset, const std::string& what) {
        return where + " " + hex(offset) + ": " + what;
    };
    std::vector<std::uint8_t> in(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, f.bodySize)));
    if (f.algorithm == kStored) {
        // Without compression both sizes must agree, so this is settled before any byte reaches
        // the sink.
        if (f.bodySize != f.uncompressed) {
            return at(f.offset, "stored " + std::to_string(f.bodySize) + " bytes, declared " +
                                    std::to_string(f.uncompressed));
        }
        for (std::uint64_t done = 0; done < f.bodySize;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, f.bodySize - done));
            if (!source.read(f.bodyOffset + done, in.data(), n)) {
                return at(f.bodyOffset + done, "cannot read the stored bytes");
            }
            if (!sink(in.data(), n)) {
                return at(f.offset, "output refused");
            }
            done += n;
        }
        return {};
    }
    if (f.algorithm != kDeflate) {
        return at(f.offset, "compression " + std::to_string(f.algorithm) + " is unknown");
    }
    // Refuses an impossible size before any inflating. Dividing avoids the overflow that bodySize
    // times the ratio could cause, and the + 1 leaves room for very short bodies: from 10 stored
    // bytes, anything below 12 times the ratio passes.
    if (f.uncompressed / kMaxInflateRatio > f.bodySize + 1) {
        return at(f.offset, "declares " + std::to_string(f.uncompressed) + " bytes from " +
                                std::to_string(f.bodySize) + ", more than deflate can give");
    }
    // inflateInit reads the allocator and input fields, so they must be zeroed first.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return at(f.offset, "zlib cannot start");
    }
    std::vector<std::uint8_t> out(kChunk);
    std::uint64_t read = 0, produced = 0;
    std::string problem;
    int status = Z_OK;
    while (problem.empty() && status != Z_STREAM_END) {
        // Refilled only when zlib has used up all input: next_in points into `in`, and reading
        // earlier would overwrite bytes not yet consumed.
        if (z.avail_in == 0) {
            if (read == f.bodySize) {
                // Faults from here on leave the loop by break or by its condition instead of
                // returning, so that inflateEnd below still frees the zlib state.
                problem = at(f.bodyOffset + read, "the zlib stream ends early");
                break;
            }
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, f.bodySize - read));
            if (!source.read(f.bodyOffset + read, in.data(), n)) {
                problem = at(f.bodyOffset + read, "cannot read the stored bytes");
                break;
            }
            read += n;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        // Any other status counts as broken, including a request for a preset dictionary.
        if (status != Z_OK && status != Z_STREAM_END) {
            problem = at(f.offset, "a broken zlib stream");
            break;
        }
        const std::size_t got = out.size() - z.avail_out;
        produced += got;
        // Tested before the sink is called, so the sink never gets more than the declared number
        // of bytes, however far the stream would inflate.
        if (produced > f.uncompressed) {
            problem = at(f.offset, "inflates to more than the " + std::to_string(f.uncompressed) +
                                       " bytes declared");
        } else if (got > 0 && !sink(out.data(), got)) {
            problem = at(f.offset, "output refused");
        }
    }
    // Input zlib did not use plus input never read. If the stream ends after 96 of 100 stored
    // bytes, avail_in is 4 and nothing is unread, so 4 bytes are reported.
    const std::uint64_t left = z.avail_in + (f.bodySize - read);
    inflateEnd(&z);
    if (problem.empty() && produced != f.uncompressed) {
        problem = at(f.offset, "inflates to " + std::to_string(produced) + " bytes, declared " +
                                   std::to_string(f.uncompressed));
    }
    if (problem.empty() && left != 0) {
        problem = at(f.offset, std::to_string(left) + " bytes after the zlib stream");
    }
    return problem;
}

// Reads a Compressed field's head into `f`.
bool compressedHead(Walker& w, const Field& field, StoredFile& f) {
    // The head is a 4-byte algorithm and an 8-byte plain size, so a length of 112 leaves 100
    // stored bytes. Without this test a shorter field would wrap bodySize around.
    if (field.length < 12) {
        return w.fail(field.offset, "Compressed of " + std::to_string(field.length) + " bytes");
    }
    f.offset = field.offset;
    f.bodyOffset = field.body + 12;
    f.bodySize = field.length - 12;
    // The algorithm is taken as it stands; inflateStored refuses an unknown one when the bytes are
    // needed.
    return w.u32(field.body, f.algorithm) && w.u64(field.body + 4, f.uncompressed);
}

// The CRC of the bytes [from, to) of the source.
bool crcOf(ByteSource& source, std::uint64_t from, std::uint64_t to, std::uint16_t& crc) {
    // `from` must not be greater than `to`, or the difference wraps. An empty range gives a CRC of
    // 0.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - from)));
    crc = 0;
    for (std::uint64_t pos = from; pos < to;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - pos));
        if (!source.read(pos, buffer.data(), n)) {
            return false;
        }
        // The CRC so far is passed back in, so the result does not depend on the chunk size.
        crc = crc16(buffer.data(), n, crc);
        pos += n;
    }
    return true;
}

class PackageReader {
public:
    PackageReader(ByteSource& source, ReadResult& r)
        : m_source(source), m_r(r), m_w(source, "offset") {}

    void run();

private:
    bool header();
    bool contents();
    bool stub();
    bool data(const Field& f);
    bool controller(const StoredFile& stored);
    // The result of inflating and hashing one stored file. `digest` means something only while
    // `fault` is empty.
    struct Body {
        std::array<std::uint8_t, 20> digest{};
        std::string fault;
    };
    const Body& body(const StoredFile& s);
    void checkFile(const Controller& c, const FileDescription& d);
    // Notes a mismatch without stopping. A fault given to m_w.fail instead makes the calling step
    // return false and ends the reading.
    void problem(const std::string& what) { m_r.problems.push_back(what); }

    ByteSource& m_source;
    ReadResult& m_r;
    Walker m_w;
    std::map<std::uint64_t, Body> m_bodies; // by the offset of the stored file
};

bool PackageReader::header() {
    Package& p = m_r.package;
    p.size = m_source.size();
    std::uint8_t h[kHeaderSize];
    if (p.size < kHeaderSize || !m_source.read(0, h, kHeaderSize)) {
        return m_w.fail(0, "too short for the header (" + std::to_string(p.size) + " bytes)");
    }
    p.uid1 = le32(h);
    p.uid2 = le32(h + 4);
    p.uid3 = le32(h + 8);
    p.uid4 = le32(h + 12);
    // A wrong UID1 ends the reading, while a wrong UID checksum below is only noted, since the
    // rest can still be decoded.
    if (p.uid1 != kUid1) {
        return m_w.fail(0, "UID1 " + hex(p.uid1, 8) + " is not that of a Symbian OS 9 package");
    }
    p.computedUid4 = uidChecksum(p.uid1, p.uid2, p.uid3);
    if (p.computedUid4 != p.uid4) {
        problem(m_w.at(12, "UID checksum " + hex(p.uid4, 8) + ", the UIDs give " +
                               hex(p.computedUid4, 8)));
    }
    return true;
}

bool PackageReader::contents() {
    Package& p = m_r.package;
    // The package must be one Contents field right after the header. Bytes behind it are noted as
    // a problem but do not stop the decoding.
    Span top{kHeaderSize, p.size};
    Field contents, f;
    if (!m_w.expect(top, FieldType::Contents, contents)) {
        return false;
    }
    if (!top.atEnd()) {
        problem(m_w.at(top.pos,
                       std::to_string(top.end - top.pos) + " bytes after the package's Contents"));
    }
    Span s{contents.body, contents.end()};
    bool present = false;
    // Reads one optional 16-bit checksum. When it is absent `into` stays empty, which run() treats
    // as nothing to compare, unlike a checksum of 0.
    const auto checksum = [&](FieldType type, std::optional<std::uint16_t>& into) {
        if (!m_w.optional(s, type, f, present)) {
            return false;
        }
        if (present) {
            std::uint16_t v = 0;
            if (!m_w.scalar(f, 2) || !m_w.u16(f.body, v)) {
                return false;
            }
            into = v;
        }
        return true;
    };
    // All these reads advance the same span `s`, so the order of the calls is the order the fields
    // must have: controller checksum, data checksum, Compressed, Data.
    if (!checksum(FieldType::ControllerChecksum, p.controllerChecksum) ||
        !checksum(FieldType::DataChecksum, p.dataChecksum)) {
        return false;
    }
    StoredFile stored;
    if (!m_w.expect(s, FieldType::Compressed, f) || !compressedHead(m_w, f, stored)) {
        return false;
    }
    // The range runs from the field's own offset to that of the next one, so the CRC covers the
    // field's head as well as its body.
    if (!crcOf(m_source, f.offset, f.next, p.computedControllerChecksum)) {
        return m_w.fail(f.offset, "cannot read the controller");
    }
    Field dataField;
    if (!m_w.expect(s, FieldType::Data, dataField) || !data(dataField)) {
        return false;
    }
    if (!crcOf(m_source, dataField.offset, dataField.next, p.computedDataChecksum)) {
        return m_w.fail(dataField.offset, "cannot read the data section");
    }
    Field extra;
    if (m_w.next(s, extra)) {
        return m_w.fail(extra.offset, "unexpected " + typeName(extra.type) + " in Contents");
    }
    // No further field may mean the end of the span or a fault while reading, and failed() tells
    // the two apart.
    return !m_w.failed() && controller(stored);
}

// Walks Data, an array of DataUnit, an array of FileData, and the Compressed field in each. Only
// heads and positions are recorded; the file bytes are inflated later, in body().
bool PackageReader::data(const Field& f) {
    Package& p = m_r.package;
    Span s{f.body, f.end()};
    Field units;
    return m_w.enter(f) && m_w.expect(s, FieldType::Array, units) &&
           m_w.array(units, FieldType::DataUnit, [&](const Field& unit) {
               // Entries are appended in file order, before their content is read, so that their
               // positions match the indices storedFile looks up.
               p.dataUnits.emplace_back();
               Span us{unit.body, unit.end()};
               Field files;
               return m_w.expect(us, FieldType::Array, files) &&
                      m_w.array(files, FieldType::FileData, [&](const Field& file) {
                          Span fs{file.body, file.end()};
                          Field compressed;
                          p.dataUnits.back().emplace_back();
                          return m_w.expect(fs, FieldType::Compressed, compressed) &&
                                 compressedHead(m_w, compressed, p.dataUnits.back().back());
                      });
           });
}

bool PackageReader::controller(const StoredFile& stored) {
    Package& p = m_r.package;
    p.controllerAlgorithm = stored.algorithm;
    p.controllerStored = stored.bodySize;
    p.controllerSize = stored.uncompressed;
    // Checked before inflating. As inflateStored stops at the declared size, this also limits how
    // far `plain` can grow.
    if (stored.uncompressed > kMaxControllerBytes) {
        return m_w.fail(stored.offset, "a controller of " + std::to_string(stored.uncompressed) +
                                           " bytes, more than the " +
                                           std::to_string(kMaxControllerBytes) + " allowed");
    }
    // The plain controller grows as it is inflated: nothing is set aside for what it declares.
    std::vector<std::uint8_t> plain;
    const std::string problemText = inflateStored(
        m_source, stored,
        [&](const std::uint8_t* d, std::size_t n) {
            plain.insert(plain.end(), d, d + n);
            return true;
        },
        "offset");
    if (!problemText.empty()) {
        // The text already starts with its own offset, which is cut off up to the first colon and
        // space: "offset N: output refused" leaves "output refused", and fail() is given the
        // offset separately.
        return m_w.fail(stored.offset, problemText.substr(problemText.find(": ") + 2));
    }
    MemoryByteSource plainSource(plain);
    Walker cw(plainSource, "controller offset");
    Span s{0, plain.size()};
    Field f;
    if (!cw.expect(s, FieldType::Controller, f) || !decodeController(cw, f, 1, p.controller)) {
        // Offsets in this fault count within the inflated controller, hence a walker of its own;
        // the outer fault adds where the compressed controller lies in the package.
        m_w.fail(stored.offset, "in the controller: " + cw.fault());
        return false;
    }
    if (!s.atEnd()) {
        return m_w.fail(stored.offset, "the controller is followed by " +
                                           std::to_string(s.end - s.pos) + " more bytes");
    }
    // Set only when the whole controller has decoded with nothing after it.
    p.plainController = std::move(plain);
    return true;
}

// References into a std::map stay valid when more entries are added, so returning one is fine
// while the reader lives.
const PackageReader::Body& PackageReader::body(const StoredFile& s) {
    const auto found = m_bodies.find(s.offset);
    if (found != m_bodies.end()) {
        return found->second;
    }
    // The entry is made before the checks, so a failed file is remembered too and not inflated
    // again for the next description.
    Body& b = m_bodies[s.offset];
    // This limit holds for the checks made here; streamFile does not apply it to its callers.
    if (s.uncompressed > kMaxFileBytes) {
        b.fault = m_w.at(s.offset, std::to_string(s.uncompressed) + " bytes, more than the " +
                                       std::to_string(kMaxFileBytes) + " allowed");
        return b;
    }
    Sha1 sha;
    b.fault = streamFile(m_source, s, [&](const std::uint8_t* p, std::size_t n) {
        sha.update(p, n);
        return true;
    });
    b.digest = sha.finish();
    return b;
}

void PackageReader::checkFile(const Controller& c, const FileDescription& d) {
    const std::string where =
        "controller offset " + hex(d.offset) + ": file \"" + printable(d.target) + "\"";
    // Such a description is neither checked nor counted.
    if (d.operation == kOperationNull) {
        return;
    }
    const StoredFile* s = storedFile(m_r.package, c, d);
    // Preinstalled packages, and stubs, describe files that are on the medium already: no data
    // is the rule.
    if (s == nullptr && (m_r.package.stub || c.installType == kTypePreinstalledApp ||
                         c.installType == kTypePreinstalledPatch)) {
        ++m_r.filesPreinstalled;
        return;
    }
    if (s == nullptr) {
        problem(where + ": no data (unit " + std::to_string(c.dataIndex) + ", file " +
                std::to_string(d.index) + ")");
        return;
    }
    // Comparing sizes first means a file with the wrong size is reported without being inflated.
    if (s->uncompressed != d.uncompressedLength || s->bodySize != d.storedLength) {
        problem(where + ": " + std::to_string(d.storedLength) + " stored and " +
                std::to_string(d.uncompressedLength) + " plain bytes, the data holds " +
                std::to_string(s->bodySize) + " and " + std::to_string(s->uncompressed) +
                " (offset " + hex(s->offset) + ")");
        return;
    }
    // Many descriptions may name one stored file: it is inflated once.
    const Body& b = body(*s);
    // The fault comes first because the digest of a file that did not inflate fully says nothing.
    if (!b.fault.empty()) {
        problem(b.fault);
    } else if (d.hashAlgorithm != kHashSha1) {
        problem(where + ": hash algorithm " + std::to_string(d.hashAlgorithm) + " is unknown");
    } else if (!std::equal(d.hash.begin(), d.hash.end(), b.digest.begin(), b.digest.end())) {
        problem(
            m_w.at(s->offset, "the SHA-1 of the data of \"" + printable(d.target) +
                                  "\" is not the one its description holds (controller offset " +
                                  hex(d.offset) + ")"));
    } else {
        ++m_r.filesChecked;
    }
}

// The whole file is the plain controller.
bool PackageReader::stub() {
    Package& p = m_r.package;
    p.size = m_source.size();
    p.stub = true;
    // Describes the whole file as one uncompressed body, with equal sizes so that the size test in
    // inflateStored holds. controller() can then treat it like any other.
    StoredFile whole;
    whole.algorithm = 0;
    whole.uncompressed = p.size;
    whole.bodySize = p.size;
    if (!controller(whole)) {
        return false;
    }
    // A stub has no header, so these values are derived and not read. With uid3 taken from the
    // controller, the UID comparison in run() cannot fail for a stub.
    p.uid1 = kUid1;
    p.uid3 = p.controller.uid;
    p.uid4 = p.computedUid4 = uidChecksum(p.uid1, p.uid2, p.uid3);
    return true;
}

void PackageReader::run() {
    Package& p = m_r.package;
    std::uint8_t first[4];
    const bool isStub = m_source.size() >= 4 && m_source.read(0, first, 4) &&
                        le32(first) == static_cast<std::uint32_t>(FieldType::Controller);
    // The condition reads as: for a stub, stub() failed; otherwise header() or contents() failed.
    // contents() runs only after a good header.
    if (isStub ? !stub() : !header() || !contents()) {
        m_r.error = m_w.fault();
        return;
    }
    // From here on the package counts as decoded; mismatches found below clear only `ok`.
    m_r.decoded = true;
    // The checksum is optional in the format and the installer does not hold the package to
    // it; the controller itself is still read and checked field by field.
    if (p.controllerChecksum && *p.controllerChecksum != p.computedControllerChecksum) {
        m_r.findings.push_back("offset 0x10: ControllerChecksum " + hex(*p.controllerChecksum, 4) +
                               ", the controller gives " + hex(p.computedControllerChecksum, 4) +
                               "; the phone does not check it");
    }
    if (p.dataChecksum && *p.dataChecksum != p.computedDataChecksum) {
        problem("offset 0x10: DataChecksum " + hex(*p.dataChecksum, 4) + ", the data gives " +
                hex(p.computedDataChecksum, 4));
    }
    if (p.controller.uid != p.uid3) {
        problem("offset 0x8: UID3 " + hex(p.uid3, 8) + ", the controller names " +
                hex(p.controller.uid, 8));
    }
    // Embedded controllers are included, and each description comes with the controller that owns
    // it, whose data index is needed to find the data.
    forEachFile(p.controller, true,
                [&](const Controller& c, const FileDescription& d) { checkFile(c, d); });
    m_r.ok = m_r.problems.empty();
    // `error` repeats the first problem; the full list stays in `problems`.
    if (!m_r.ok) {
        m_r.error = m_r.problems.front();
    }
}

} // namespace

// Looks at the first four bytes only, so a yes does not mean that readPackage will succeed.
bool isSis9(ByteSource& source) {
    std::uint8_t b[4];
    return source.size() >= 4 && source.read(0, b, 4) &&
           (le32(b) == kUid1 || le32(b) == static_cast<std::uint32_t>(FieldType::Controller));
}

ReadResult readPackage(ByteSource& source) {
    ReadResult r;
    PackageReader(source, r).run();
    return r;
}

// Pieces reach the sink before the sizes are fully checked. The output is good only if the
// returned text is empty, and hashing is left to the caller.
std::string streamFile(ByteSource& source, const StoredFile& file, const DataSink& sink) {
    return inflateStored(source, file, sink, "offset");
}

namespace {

// Declared ahead because the two functions call each other: a block may hold embedded controllers,
// and a controller holds a block.
void visitBlock(const Controller& c, const InstallBlock& b, bool embedded,
                const FileVisitor& visit);

void visitController(const Controller& c, bool embedded, const FileVisitor& visit) {
    // The logo is optional and stands outside the install block, so it needs a visit of its own.
    if (c.logo) {
        visit(c, *c.logo);
    }
    visitBlock(c, c.install, embedded, visit);
}

void visitBlock(const Controller& c, const InstallBlock& b, bool embedded,
                const FileVisitor& visit) {
    for (const FileDescription& d : b.files) {
        visit(c, d);
    }
    if (embedded) {
        // An embedded controller is passed on as the new owner, since its files are looked up
        // through its own data index.
        for (const Controller& e : b.embedded) {
            visitController(e, embedded, visit);
        }
    }
    // No condition is evaluated: the files of every branch are visited, whichever of them a phone
    // would install. The owner stays `c`, because a branch has no data index of its own.
    for (const IfBlock& i : b.ifs) {
        visitBlock(c, i.block, embedded, visit);
        for (const ElseIfBlock& e : i.elseIfs) {
            visitBlock(c, e.block, embedded, visit);
        }
    }
}

} // namespace

void forEachFile(const Controller& controller, bool embedded, const FileVisitor& visit) {
    visitController(controller, embedded, visit);
}

// A data index of 1 and a file index of 0 give dataUnits[1][0]. Null means that either index is
// out of range, as for a stub, which has no data units. The pointer leads into `package` and lasts
// only while its data units are left alone.
const StoredFile* storedFile(const Package& package, const Controller& controller,
                             const FileDescription& file) {
    if (controller.dataIndex >= package.dataUnits.size()) {
        return nullptr;
    }
    const auto& unit = package.dataUnits[controller.dataIndex];
    return file.index < unit.size() ? &unit[file.index] : nullptr;
}

} // namespace bw::sis9
