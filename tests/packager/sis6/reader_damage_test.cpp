// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged packages: every fault gets a message with its offset, never a crash or a hang.
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

// Changes package bytes one fault at a time and checks that readPackage refuses them with the
// expected offset and words. Two tables do this: one patches fixed offsets in a stored reference
// package, the other builds small packages with HandPackage so that the fault lies in the record
// structure. Patches to covered bytes spoil the checksum, so it has to be redone afterwards unless
// the checksum is itself the fault. Further tests hold the opposite edge, changes that must still
// be accepted, and cut two sound packages at each possible length.
ByteVector reference() {
    // The offsets in ReferenceTable are positions in this exact file: 274 bytes (0x112), one
    // record from 0x66 up to 0x96, and 54 bytes of compressed data from 0xDC to the end. A
    // different file would need them all worked out again.
    return readBytes(std::string(BW_TEST_DATA) + "/makesis-2.0/test.sis");
}

bool startsWithOffset(const std::string& error) {
    // Only upper-case hex digits match, and the colon and space must follow, so the form of the
    // message is checked as well as its presence.
    return std::regex_search(error, std::regex("^offset 0x[0-9A-F]+: "));
}

// The offset an error names, as written ("0x86"), or "" when it names none.
std::string offsetOf(const std::string& error) {
    std::smatch m;
    return std::regex_search(error, m, std::regex("^offset (0x[0-9A-F]+): ")) ? m[1].str() : "";
}

// A package with a bit of everything the decoder walks through: options, nested conditions,
// a multi-language file, a requisite, capabilities.
ByteVector rich() {
    HandPackage p;
    // Two languages mean that each list of names, option texts and requisite names below carries
    // two entries, in this same order.
    p.language(2);
    p.language(1);
    p.name("Nom");
    p.name("Name");
    const auto dest = p.text("!:\\a.rsc");
    const auto b1 = p.body(bytesOf("french resource"));
    const auto b2 = p.body(bytesOf("english resource"));
    // Records are stored in reverse install order, so the block is added from its ENDIF back to
    // its IF. Adding the IF first would make the reader meet the ENDIF before any IF.
    p.plain(RecordType::EndIf);
    // One body per language, French first as declared above; both share a single source and
    // destination.
    p.file(FileType::File, 0, p.text("a.r01"), dest, {b1, b2});
    p.plain(RecordType::Else);
    p.file(FileType::Text, kTextSkip, p.text("t.txt"), p.text(""), {p.body(bytesOf("text"))});
    // Reads as: attribute 0x2001 equals 1, and c:\x does not exist. It covers nodes with two
    // operands, with one, and with a string.
    p.condition(RecordType::If,
                HandPackage::node(
                    ExprType::And,
                    {HandPackage::node(ExprType::Equal,
                                       {HandPackage::attribute(0x2001), HandPackage::number(1)}),
                     HandPackage::node(ExprType::Not, {HandPackage::node(ExprType::Exists,
                                                                         {p.string("c:\\x")})})}));
    // Stored after the IF, so in install order the options come before the condition block and
    // stay outside it.
    p.options({{p.text("Aide"), p.text("Help")}});
    p.requisite(0x101F6F88, 0, 0, 0, {p.text("S60"), p.text("S60")});
    p.capability(1, 2);
    return p.finish();
}

// A pointer of 0xFFFFFFF0 with a length of 0x20: a sum of 0x10 in 32 bits.
void wrapped(ByteVector& b, std::size_t pointerField, std::size_t lengthField) {
    // The length is even, so a UTF-16 name damaged this way does not stop at the odd-length check
    // instead of the bounds check.
    put32(b, pointerField, 0xFFFFFFF0);
    put32(b, lengthField, 0x20);
}

// A signature pointer at `at`, the checksum taken up to it, as a signed package has it.
void signedAt(ByteVector& b, std::uint32_t at) {
    // The pointer is written before the copy is taken because it lies in the bytes the checksum
    // covers. `at` must not exceed b.size(), or the range for the copy would run past the end.
    put32(b, 0x44, at);
    ByteVector covered(b.begin(), b.begin() + at);
    fixChecksum(covered);
    // Just the two checksum bytes at 0x10 come back from the shortened copy; everything from `at`
    // onwards stays as it was in b.
    std::copy(covered.begin() + 0x10, covered.begin() + 0x12, b.begin() + 0x10);
}

// One row of ReferenceTable. The offset must equal the one in the message as text, so it is
// written without leading zeros and in upper case, while `words` need only occur somewhere in the
// message.
struct Damage {
    const char* name;
    std::function<void(ByteVector&)> damage;
    bool fixChecksum; // else the checksum is left as it was, to show the checksum fault
    const char* offset;
    const char* words;
};

TEST(ReaderDamage, ReferenceTable) {
    // A bad name is reported at its length field even when its pointer was changed: damage at 0x76
    // is expected at 0x72. File data is the other way round: a wrong stored length at 0x82 is
    // expected at the pointer, 0x86. For example, 0x37 bytes from 0xDC end at 0x113, one past the
    // file's 0x112.
    const Damage cases[] = {
        {"uid2 of no package", [](ByteVector& b) { put32(b, 4, 0x12345678); }, true, "0x4", "UID2"},
        {"uid3 wrong", [](ByteVector& b) { put32(b, 8, 0x10000418); }, true, "0x8", "UID3"},
        {"uid4 wrong", [](ByteVector& b) { put32(b, 0xC, 0xD9D4C91B); }, true, "0xC", "UID4"},
        {"no languages", [](ByteVector& b) { put16(b, 0x12, 0); }, true, "0x12", "no languages"},
        {"languages too many", [](ByteVector& b) { put16(b, 0x12, 0xFFFF); }, true, "0x12",
         "65535 languages"},
        {"records too many", [](ByteVector& b) { put16(b, 0x14, 0xFFFF); }, true, "0x14",
         "65535 records"},
        {"one record more than stored", [](ByteVector& b) { put16(b, 0x14, 2); }, true, "0x96",
         "unknown record type 8"},
        {"requisites too many", [](ByteVector& b) { put16(b, 0x16, 0x1000); }, true, "0x16",
         "4096 requisites"},
        {"capabilities too many", [](ByteVector& b) { put16(b, 0x1E, 0x100); }, true, "0x1E",
         "256 capabilities"},
        {"languages pointer outside", [](ByteVector& b) { put32(b, 0x30, 0xFFFFFFFF); }, true,
         "0x30", "outside"},
        {"records pointer outside", [](ByteVector& b) { put32(b, 0x34, 0x10000); }, true, "0x34",
         "outside"},
        {"names pointer outside", [](ByteVector& b) { put32(b, 0x40, 0x200); }, true, "0x40",
         "outside"},
        {"signature pointer outside", [](ByteVector& b) { put32(b, 0x44, 0x5000); }, true, "0x44",
         "signature"},
        {"unknown record type", [](ByteVector& b) { put32(b, 0x66, 9); }, true, "0x66",
         "unknown record type 9"},
        {"source pointer outside", [](ByteVector& b) { put32(b, 0x76, 0x1000); }, true, "0x72",
         "source name"},
        {"destination length huge", [](ByteVector& b) { put32(b, 0x7A, 0x7FFFFFFE); }, true, "0x7A",
         "destination name"},
        {"odd UTF-16 length", [](ByteVector& b) { put32(b, 0x72, 0x1F); }, true, "0x72", "odd"},
        {"data pointer outside", [](ByteVector& b) { put32(b, 0x86, 0x1000); }, true, "0x86",
         "outside"},
        {"stored length past the end", [](ByteVector& b) { put32(b, 0x82, 0x37); }, true, "0x86",
         "outside"},
        {"original length too short", [](ByteVector& b) { put32(b, 0x8A, 67); }, true, "0xDC",
         "more than its original length of 67"},
        {"original length too long", [](ByteVector& b) { put32(b, 0x8A, 69); }, true, "0xDC",
         "inflates to 68 bytes, not its original length of 69"},
        {"compressed data damaged",
         [](ByteVector& b) {
             // The data starts at 0xDC with the two-byte zlib header, which is left alone, so the
             // fault arises in the deflate stream behind it. The offset expected is 0xE4, eight
             // bytes into the data, not its start.
             b[0xDE] ^= 0xFF;
             b[0xDF] ^= 0xFF;
         },
         true, "0xE4", "damaged"},
        {"zlib stream cut short", [](ByteVector& b) { put32(b, 0x82, 50); }, true, "0x10E",
         "ends before its zlib stream"},
        {"uncompressed lengths differ", [](ByteVector& b) { put16(b, 0x24, 0x0009); }, true, "0x82",
         "differs from the original length"},
        {"checksum wrong", [](ByteVector& b) { b[0xA0] ^= 0x01; }, false, "0x10", "checksum"},
        // Pointer and length sums that wrap at 32 bits land inside the file only when they are
        // added in 32 bits.
        {"data pointer and length wrap", [](ByteVector& b) { wrapped(b, 0x86, 0x82); }, true,
         "0x86", "outside"},
        {"source pointer and length wrap", [](ByteVector& b) { wrapped(b, 0x76, 0x72); }, true,
         "0x72", "outside"},
        {"destination pointer and length wrap", [](ByteVector& b) { wrapped(b, 0x7E, 0x7A); }, true,
         "0x7A", "outside"},
        {"languages pointer wraps with its count",
         [](ByteVector& b) {
             // Eight codes of two bytes take 0x10 bytes, and 0xFFFFFFF8 + 0x10 is 8 in 32 bits. A
             // wrapped sum would therefore look like a block that ends inside the file.
             put16(b, 0x12, 8);
             put32(b, 0x30, 0xFFFFFFF8);
         },
         true, "0x30", "outside"},
        // Pointers into the header would read its fields as names, codes or data.
        {"languages pointer into the header", [](ByteVector& b) { put32(b, 0x30, 0x10); }, true,
         "0x30", "inside the 100-byte header"},
        {"records pointer into the header", [](ByteVector& b) { put32(b, 0x34, 0x60); }, true,
         "0x34", "inside the 100-byte header"},
        {"names pointer into the header", [](ByteVector& b) { put32(b, 0x40, 0x20); }, true, "0x40",
         "inside the 100-byte header"},
        {"source name in the header", [](ByteVector& b) { put32(b, 0x76, 0x0); }, true, "0x72",
         "inside the 100-byte header"},
        {"file data in the header", [](ByteVector& b) { put32(b, 0x86, 0x63); }, true, "0x86",
         "inside the 100-byte header"},
        {"capabilities in the header",
         [](ByteVector& b) {
             // The count is set along with the pointer so that there is a block to look for; a
             // pointer to an empty block need not be refused, as the empty source name in
             // EdgesThatAreSound shows.
             put16(b, 0x1E, 1);
             put32(b, 0x48, 0x10);
         },
         true, "0x48", "inside the 100-byte header"},
        // The checksum stops at a signature: nothing the package uses may lie after it.
        {"strings after the signature pointer", [](ByteVector& b) { signedAt(b, 0x96); }, true,
         "0x72", "source name (32 bytes at 0x9E) runs past the signature pointer 0x96"},
        {"file data past the signature pointer", [](ByteVector& b) { signedAt(b, 0x111); }, true,
         "0x86", "signature pointer 0x111"},
        {"signature pointer inside the header", [](ByteVector& b) { put32(b, 0x44, 0x63); }, true,
         "0x44", "signature pointer 0x63"},
        {"signature pointer one past the end", [](ByteVector& b) { put32(b, 0x44, 275); }, true,
         "0x44", "signature pointer 0x113"},
    };
    for (const Damage& c : cases) {
        ByteVector bytes = reference();
        // Each case starts from a fresh copy, proved sound first, so a refusal below can come only
        // from that case's damage.
        ASSERT_TRUE(readPackage(bytes).ok);
        c.damage(bytes);
        if (c.fixChecksum) {
            // Without this the stale checksum would be a second fault in the package, and the
            // message might name 0x10 instead of the damaged field.
            fixChecksum(bytes);
        }
        const ReadResult r = readPackage(bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(offsetOf(r.error), c.offset) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << c.name << ": " << r.error;
    }
}

// The edges that stay sound: a signature pointer at the very end, data that ends at the last
// byte, and a signed package whose checksum stops at its signature.
TEST(ReaderDamage, EdgesThatAreSound) {
    // 274 is the size of the reference file, so a signature pointer there is the last one
    // accepted; ReferenceTable has 275 refused. Each change leaves a valid checksum itself, since
    // the loop below does not redo it.
    const std::pair<const char*, std::function<void(ByteVector&)>> cases[] = {
        {"signature pointer at the end", [](ByteVector& b) { signedAt(b, 274); }},
        {"signature appended after the data",
         [](ByteVector& b) {
             // The four bytes land at 274, just where the signature pointer is then set, so the
             // checksum covers the original package and not them.
             b.insert(b.end(), {'s', 'i', 'g', 'n'});
             signedAt(b, 274);
         }},
        {"empty source name pointing into the header",
         [](ByteVector& b) {
             // With length 0 no byte is read through the pointer, so pointing at 0 is accepted.
             // ReferenceTable sets the same pointer but keeps the length of 32, and that is
             // refused.
             put32(b, 0x72, 0);
             put32(b, 0x76, 0);
             fixChecksum(b);
         }},
    };
    for (const auto& [name, change] : cases) {
        ByteVector bytes = reference();
        change(bytes);
        const ReadResult r = readPackage(bytes);
        EXPECT_TRUE(r.ok) << name << ": " << r.error;
    }
}

// Faults in the order and nesting of records, in condition trees, and in sizes that would cost far
// more memory than the file.
TEST(ReaderDamage, StructureTable) {
    using H = HandPackage;
    struct Case {
        const char* name;
        std::function<void(HandPackage&)> build;
        const char* offset;
        const char* words;
        // Runs on the finished bytes, for values that HandPackage would not write by itself; rows
        // without it go to the reader as built.
        std::function<void(ByteVector&)> patch = nullptr; // damage after layout
    };
    // With no texts or bodies added, the first record sits at 0x6C. An ENDIF takes 4 bytes, so the
    // next record is at 0x70, and the expression of an IF there starts at 0x78, after its type and
    // size.
    const Case cases[] = {
        {"unknown condition node",
         [](H& p) {
             p.plain(RecordType::EndIf);
             p.condition(RecordType::If, H::node(static_cast<ExprType>(15)));
         },
         "0x78", "unknown condition node type 15"},
        {"condition shorter than its size",
         [](H& p) {
             p.plain(RecordType::EndIf);
             auto e = H::number(1);
             // The number node takes 12 bytes, from 0x78 to 0x84. The four added bytes count in
             // the stated size but belong to no node, so the fault is placed where the tree ends.
             e.resize(e.size() + 4);
             p.condition(RecordType::If, e);
         },
         "0x84", "4 bytes before its stated size"},
        {"condition operand missing",
         [](H& p) {
             p.plain(RecordType::EndIf);
             // AND takes 4 bytes at 0x78 and its single operand 12 more, so the second operand is
             // looked for at 0x88, where the expression is already over.
             p.condition(RecordType::If, H::node(ExprType::And, {H::number(1)}));
         },
         "0x88", "runs past its stated size"},
        {"condition nested too deep",
         [](H& p) {
             ByteVector e = H::number(1);
             // Each NOT adds 4 bytes in front. The limit is 200 levels, so the reader must stop at
             // the node below 201 NOTs, at 0x78 + 201 * 4 = 0x39C, long before the innermost
             // number.
             for (int i = 0; i < 5000; ++i)
                 e = H::node(ExprType::Not, {e});
             p.plain(RecordType::EndIf);
             p.condition(RecordType::If, e);
         },
         "0x39C", "nests deeper than"},
        {"else without if", [](H& p) { p.plain(RecordType::Else); }, "0x6C", "ELSE without IF"},
        {"endif without if", [](H& p) { p.plain(RecordType::EndIf); }, "0x6C", "ENDIF without IF"},
        {"if without endif", [](H& p) { p.condition(RecordType::If, H::number(1)); }, "0x6C",
         "IF without ENDIF"},
        {"elseif after else",
         [](H& p) {
             // Read backwards, as it installs, this is IF, ELSE, ELSEIF, ENDIF. The ELSEIF is the
             // second record stored, hence 0x70.
             p.plain(RecordType::EndIf);
             p.condition(RecordType::ElseIf, H::number(1));
             p.plain(RecordType::Else);
             p.condition(RecordType::If, H::number(1));
         },
         "0x70", "ELSEIF after ELSE"},
        {"options too many", [](H& p) { p.options({{p.text("a")}}); }, "0x72", "268435456 options",
         [](ByteVector& b) {
             // The count of the only record: 8 + 8 * 0x10000000 bytes cannot follow it.
             put32(b, b[off::kRecordsPtr] + (b[off::kRecordsPtr + 1] << 8) + 4u, 0x10000000);
         }},
        {"strings shared to blow up",
         [](H& p) {
             // Each use counts 6000 bytes in UTF-16 although the text is stored once. The source
             // and destination of the first record already make 12000, more than the file of about
             // 6.5 KB plus the 4096 allowed, so the fault is at that record's destination length.
             const auto big = p.text(std::string(3000, 'x'));
             for (int i = 0; i < 8; ++i)
                 p.file(FileType::Null, 0, big, big, {H::Body{}});
         },
         "0x17F0", "strings are shared"},
        {"body inflates far beyond its original length",
         [](H& p) {
             auto b = p.body(ByteVector(1 << 20, 'z'));
             // The record claims 100 bytes for data that inflates to 1 MiB. The offset is that of
             // the data, which here directly follows the 100-byte header.
             b.original = 100;
             p.file(FileType::File, 0, p.text("z"), p.text("c:\\z"), {b});
         },
         "0x64", "more than its original length of 100"},
    };
    for (const Case& c : cases) {
        HandPackage p;
        c.build(p);
        ByteVector bytes = p.finish();
        if (c.patch) {
            c.patch(bytes);
            // The patch changed bytes after finish() had set the checksum, so it must be set
            // again.
            fixChecksum(bytes);
        }
        const ReadResult r = readPackage(bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(offsetOf(r.error), c.offset) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << c.name << ": " << r.error;
    }
}

// TruncatedAtEveryLength depends on this: if the whole package were refused, its prefixes would
// fail for a reason other than the cut.
TEST(ReaderDamage, HandBuiltRichPackageIsSound) {
    const ReadResult r = readPackage(rich());
    EXPECT_TRUE(r.ok) << r.error;
}

// Every prefix of a package is damaged: each one must give an error with an offset.
TEST(ReaderDamage, TruncatedAtEveryLength) {
    const ByteVector packages[] = {reference(), rich()};
    for (const ByteVector& full : packages) {
        // Starts with an empty file and stops one byte short of the full size, since the whole
        // package is sound.
        for (std::size_t n = 0; n < full.size(); ++n) {
            // The prefix gets a buffer of its own, so a read past the cut leaves that buffer
            // instead of quietly finding the remaining bytes.
            const ByteVector cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            const ReadResult r = readPackage(cut);
            EXPECT_FALSE(r.ok) << n;
            // Which field is hit first changes with the length, so only the form of the message is
            // checked.
            EXPECT_TRUE(startsWithOffset(r.error)) << n << ": " << r.error;
        }
    }
}

} // namespace
