// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/payloads.h"
#include "packager/sis9/writer.h"
#include "text/encoding.h"

#include <zlib.h>

// What the writer needs of a package it embeds: the controller whole, and where each data unit
// lies, so that the units are copied as they are.
namespace bw::sis9 {
namespace {

using bw::sis::le32;
using bw::sis::pathText;

// Data units in one embedded package: more are no real package.
constexpr std::size_t kMaxUnits = 4096;

// Reads a finished package so that another can embed it, yielding the inflated controller, the
// offset of its data index, and the place and size of the data units in the file. readEmbedded
// walks the outer fields with a Walker over the file; controllerFrom unpacks the controller, walks
// it with a second Walker over memory and has Nesting descend through its blocks. A Header carries
// the bounds of one field, which become the limits for the fields inside it. A failure travels up
// as false, with its text in the string the Walker was given.
struct Header {
    std::uint32_t type = 0;
    std::uint64_t body = 0;   // where the body starts
    std::uint64_t length = 0; // of the body
    std::uint64_t end = 0;    // after the padding
};

// Holds references only, so the source and the error string must outlive it. A later fault
// replaces the text of an earlier one.
class Walker {
public:
    Walker(bw::sis::ByteSource& source, std::string& error) : m_source(source), m_error(error) {}

    // The field at `at`, which must lie inside [at, limit). With `typed` false it is an array
    // element: no type word.
    bool field(std::uint64_t at, std::uint64_t limit, bool typed, Header& out) {
        std::uint8_t word[4];
        if (typed) {
            if (!readAt(at, word, 4, limit))
                return false;
            out.type = le32(word);
            at += 4;
        }
        if (!readAt(at, word, 4, limit))
            return false;
        std::uint64_t length = le32(word);
        at += 4;
        // The top bit marks a length of two words: the low 31 bits come first, the next word
        // supplies the bits above them. The words 0x80000005 and 1 give 5 + 0x80000000 =
        // 2147483653.
        if (length & 0x80000000u) {
            if (!readAt(at, word, 4, limit))
                return false;
            length = (length & 0x7FFFFFFFu) | (std::uint64_t{le32(word)} << 31);
            at += 4;
        }
        out.body = at;
        out.length = length;
        // The reads above left `at` no greater than `limit`, so the subtraction cannot wrap, while
        // adding a huge length to `at` first could.
        if (length > limit - at)
            return fault(at, "a field runs past its parent");
        out.end = at + length + paddingFor(length);
        if (out.end > limit)
            return fault(at, "a field's padding runs past its parent");
        return true;
    }

    bool readAt(std::uint64_t at, std::uint8_t* into, std::size_t count, std::uint64_t limit) {
        // The order matters: `at > limit` has to be ruled out before `limit - at` is computed on
        // unsigned values, and the source is asked only for bytes inside the limit.
        if (at > limit || count > limit - at || !m_source.read(at, into, count))
            return fault(at, "the package ends inside a field");
        return true;
    }

    // The result is false in every case, so that a caller can record the fault and fail in one
    // return statement.
    bool fault(std::uint64_t at, const std::string& message) {
        m_error = message + " (at offset " + bw::sis::hex(at) + ")";
        return false;
    }

private:
    bw::sis::ByteSource& m_source;
    std::string& m_error;
};

// Walks the blocks of a controller down to the controllers they embed, so that no package is
// embedded deeper than the installer takes, nor holds fields nested deeper than kMaxFieldDepth.
class Nesting {
public:
    explicit Nesting(Walker& walk) : m_walk(walk) {}

    // `embedded` counts the controllers around this one, itself included.
    bool controller(std::uint64_t at, std::uint64_t end, int depth, int embedded) {
        if (embedded > kMaxEmbedding)
            return m_walk.fault(at, "packages are embedded deeper than " +
                                        std::to_string(kMaxEmbedding) + " levels");
        // Children of other types pass unexamined. Only an InstallBlock is followed, one field
        // level further down.
        return children(at, end, depth, [&](const Header& child) {
            return child.type != static_cast<std::uint32_t>(FieldType::InstallBlock) ||
                   block(child, depth + 1, embedded);
        });
    }

private:
    template <typename Each>
    bool children(std::uint64_t at, std::uint64_t end, int depth, Each&& each) {
        // Checked before anything is read, which also bounds the recursion on a crafted or damaged
        // nesting of blocks.
        if (depth > kMaxFieldDepth)
            return m_walk.fault(at, "fields nest deeper than " + std::to_string(kMaxFieldDepth) +
                                        " levels");
        // Each header takes at least eight bytes, so `at` moves forward even over empty fields and
        // the loop ends.
        while (at < end) {
            Header child;
            if (!m_walk.field(at, end, true, child) || !each(child))
                return false;
            at = child.end;
        }
        return true;
    }

    // The elements of an array field of `type`.
    template <typename Each>
    bool elements(const Header& array, FieldType type, int depth, Each&& each) {
        std::uint8_t word[4];
        const std::uint64_t end = array.body + array.length;
        if (!m_walk.readAt(array.body, word, 4, end))
            return false;
        // An array of another element type is no fault. That lets block() offer the same array
        // first as controllers and then as conditions, with at most one of the two calls finding
        // elements to visit.
        if (le32(word) != static_cast<std::uint32_t>(type))
            return true;
        if (depth > kMaxFieldDepth)
            return m_walk.fault(array.body, "fields nest deeper than " +
                                                std::to_string(kMaxFieldDepth) + " levels");
        for (std::uint64_t at = array.body + 4; at < end;) {
            Header element;
            if (!m_walk.field(at, end, false, element) || !each(element))
                return false;
            at = element.end;
        }
        return true;
    }

    // The levels add up as array, then element: with the block's children at `depth`, those of an
    // embedded controller are at depth + 2. Only a controller raises `embedded`; a condition
    // leaves it alone, since its block still belongs to the same package.
    bool block(const Header& installBlock, int depth, int embedded) {
        return children(installBlock.body, installBlock.body + installBlock.length, depth,
                        [&](const Header& array) {
                            if (array.type != static_cast<std::uint32_t>(FieldType::Array))
                                return true;
                            return elements(array, FieldType::Controller, depth + 1,
                                            [&](const Header& c) {
                                                return controller(c.body, c.body + c.length,
                                                                  depth + 2, embedded + 1);
                                            }) &&
                                   elements(array, FieldType::If, depth + 1,
                                            [&](const Header& branch) {
                                                return branches(branch, depth + 2, embedded);
                                            });
                        });
    }

    // An If or an ElseIf: its block, and the ElseIfs of an If.
    bool branches(const Header& branch, int depth, int embedded) {
        // An ElseIf goes through this same function, so its block is searched for embedded
        // controllers just as that of the If is.
        return children(branch.body, branch.body + branch.length, depth, [&](const Header& c) {
            if (c.type == static_cast<std::uint32_t>(FieldType::InstallBlock))
                return block(c, depth + 1, embedded);
            if (c.type == static_cast<std::uint32_t>(FieldType::Array))
                return elements(c, FieldType::ElseIf, depth + 1,
                                [&](const Header& e) { return branches(e, depth + 2, embedded); });
            return true;
        });
    }

    Walker& m_walk;
};

bool controllerFrom(Walker& walk, bw::sis::ByteSource& source, const Header& compressed,
                    EmbeddedData& out) {
    std::uint8_t head[12];
    // The body opens with a 12-byte prefix: the algorithm word, then the plain size as two words,
    // low one first. The length test also keeps `compressed.length - 12` below from wrapping.
    if (compressed.length < 12 || !walk.readAt(compressed.body, head, 12, compressed.end))
        return walk.fault(compressed.body, "the controller is damaged");
    const std::uint32_t algorithm = le32(head);
    const std::uint64_t plain = le32(head + 4) | (std::uint64_t{le32(head + 8)} << 32);
    const std::uint64_t stored = compressed.length - 12;
    // Both sizes come from the file and are about to size buffers, so they are bounded before
    // either allocation. The stored form may exceed the plain limit by an eighth, as data that
    // does not compress can grow a little.
    if (plain > kMaxControllerBytes || stored > kMaxControllerBytes + kMaxControllerBytes / 8)
        return walk.fault(compressed.body, "the controller is larger than a package may have");
    Bytes bytes(static_cast<std::size_t>(stored));
    if (!source.read(compressed.body + 12, bytes.data(), bytes.size()))
        return walk.fault(compressed.body, "the package ends inside the controller");
    if (algorithm == 1) {
        Bytes inflated(static_cast<std::size_t>(plain));
        uLongf size = static_cast<uLongf>(plain);
        // uncompress takes the buffer's room in `size` and returns the count it wrote. A stream
        // that ends short of the declared size is refused along with a broken one.
        if (uncompress(inflated.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) !=
                Z_OK ||
            size != plain)
            return walk.fault(compressed.body, "the controller does not inflate");
        bytes = std::move(inflated);
    } else if (algorithm != 0 || stored != plain) {
        return walk.fault(compressed.body, "the controller is stored in an unknown way");
    }

    bw::sis::MemoryByteSource memory(bytes);
    // The inner walk has its own error string, whose offsets count from the start of the plain
    // controller. The outer fault wraps that text and adds the offset in the file, so one message
    // can show both.
    std::string error;
    Walker inner(memory, error);
    Header controller;
    if (!inner.field(0, bytes.size(), true, controller) ||
        controller.type != static_cast<std::uint32_t>(FieldType::Controller))
        return walk.fault(compressed.body, "the compressed part holds no controller" +
                                               (error.empty() ? "" : ": " + error));
    bytes.resize(static_cast<std::size_t>(fieldSize(controller.length)), 0);
    // The DataIndex is the controller's last child.
    std::uint64_t at = controller.body;
    const std::uint64_t end = controller.body + controller.length;
    Header child;
    bool found = false;
    // `found` is set anew for each child, so it tells about the last one only: a DataIndex
    // followed by another field counts as missing. `child` keeps that last header for use after
    // the loop.
    while (at < end) {
        if (!inner.field(at, end, true, child))
            return walk.fault(compressed.body, "the controller is damaged: " + error);
        found = child.type == static_cast<std::uint32_t>(FieldType::DataIndex) && child.length == 4;
        at = child.end;
    }
    if (!found)
        return walk.fault(compressed.body, "the controller has no data index");
    // This package embeds the controller: one level more. The embedding package's own blocks
    // and conditions nest well within half the field depth, so the embedded one gets the rest.
    if (!Nesting(inner).controller(controller.body, end, 1 + kMaxFieldDepth / 2, 2))
        return walk.fault(compressed.body, "the controller is damaged: " + error);
    // `out` is filled only once every check has passed. The offset counts from the start of the
    // plain controller field and points at the four bytes of the index value.
    out.dataIndexAt = static_cast<std::size_t>(child.body);
    out.controller = std::move(bytes);
    return true;
}

} // namespace

// Units are appended to `out` as they are met, so after a failure it may be partly filled and
// should not be used.
bool readEmbedded(const std::filesystem::path& path, std::uint32_t uid, EmbeddedData& out,
                  std::string& error) {
    std::string openError;
    bw::sis::FileByteSource source(path, openError);
    if (!source.isOpen()) {
        error = "failed to read file: " + openError;
        return false;
    }
    std::uint8_t head[16];
    if (source.size() < 16 || !source.read(0, head, 16) || le32(head) != kUid1) {
        error = "the embedded file is no Symbian OS 9 package: " + pathText(path);
        return false;
    }
    // The package's own UID is the third word of the file header, at offset 8.
    if (le32(head + 8) != uid) {
        error = "UID in the embedded SIS file is not the same as the UID given in the package "
                "file.";
        return false;
    }
    std::string fault;
    Walker walk(source, fault);
    // Reads `fault` at the moment it is called, so walk.fault() or a failing walk has to come
    // first.
    const auto failed = [&] {
        error = "the embedded package is damaged: " + pathText(path) + ": " + fault;
        return false;
    };
    Header contents;
    if (!walk.field(16, source.size(), true, contents))
        return failed();
    if (contents.type != static_cast<std::uint32_t>(FieldType::Contents)) {
        walk.fault(16, "no contents field");
        return failed();
    }
    bool haveController = false;
    bool haveData = false;
    const std::uint64_t end = contents.body + contents.length;
    for (std::uint64_t at = contents.body; at < end;) {
        Header child;
        if (!walk.field(at, end, true, child))
            return failed();
        // The first Compressed and the first Data field are used, in whichever order they come.
        // Other children are skipped by their headers, which must still lie within the contents.
        if (child.type == static_cast<std::uint32_t>(FieldType::Compressed) && !haveController) {
            if (!controllerFrom(walk, source, child, out))
                return failed();
            haveController = true;
        } else if (child.type == static_cast<std::uint32_t>(FieldType::Data) && !haveData) {
            // The array is expected as the first field in the data body; its leading word names
            // the type that all its elements share.
            Header array;
            std::uint8_t word[4];
            if (!walk.field(child.body, child.body + child.length, true, array))
                return failed();
            const std::uint64_t arrayEnd = array.body + array.length;
            if (array.type != static_cast<std::uint32_t>(FieldType::Array) ||
                !walk.readAt(array.body, word, 4, arrayEnd) ||
                le32(word) != static_cast<std::uint32_t>(FieldType::DataUnit)) {
                walk.fault(child.body, "the data holds no array of data units");
                return failed();
            }
            for (std::uint64_t u = array.body + 4; u < arrayEnd;) {
                Header unit;
                if (!walk.field(u, arrayEnd, false, unit))
                    return failed();
                // Tested before the append, so 4096 units are accepted and the next one is
                // refused.
                if (out.units.size() == kMaxUnits) {
                    walk.fault(u, "more data units than a package may have");
                    return failed();
                }
                // The range runs from the unit's length word to the end of its padding, so it can
                // be copied as a whole array element. A unit at 104 with a one-word length of 12
                // and no padding ends at 120 and is recorded as {104, 16}.
                out.units.push_back({u, unit.end - u});
                u = unit.end;
            }
            haveData = true;
        }
        at = child.end;
    }
    // An empty array of units still counts as data. When both parts are absent, the controller is
    // the one reported.
    if (!haveController || !haveData) {
        walk.fault(16, haveController ? "no data" : "no controller");
        return failed();
    }
    return true;
}

} // namespace bw::sis9
