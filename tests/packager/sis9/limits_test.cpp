// SPDX-License-Identifier: GPL-3.0-or-later
// The Symbian OS 9 reader at the edges of its limits, on packages built field by field here.
#include "packager/sis9/limits.h"
#include "tests/packager/sis9_hand.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace bw::sis;
namespace sis9 = bw::sis9;
using namespace bw::sis9::handtest;

// `levels` controllers, each embedding the next.
Bytes nested(int levels) {
    // One level is a single controller with nothing embedded, so the loop adds levels - 1 around
    // it. The embedding limit therefore counts the outermost controller too.
    Bytes inner = controller(kUid, installBlock({}, {}));
    for (int k = 1; k < levels; ++k) {
        inner = controller(kUid, installBlock({inner}, {}));
    }
    return package(kUid, inner);
}

// NOT NOT ... 0, `depth` expressions deep.
Bytes deepExpression(int depth) {
    // The innermost expression holds the value 0 and counts as depth 1. Each pass makes the
    // expression so far the operand of a new one, so depth 3 gives NOT NOT 0.
    Bytes e = field(T::Expression, cat({word(16), word(0)}));
    for (int k = 1; k < depth; ++k) {
        e = field(T::Expression, cat({word(9), word(0), e}));
    }
    return e;
}

// `depth` IF blocks, each inside the one before; the innermost has `condition`.
Bytes nestedIfs(int depth, const Bytes& condition = deepExpression(1)) {
    Bytes block = installBlock({}, {});
    for (int k = 0; k < depth; ++k) {
        // Blocks are built from the inside out, so the first pass makes the innermost IF. The
        // others get a condition of depth 1, which keeps the two limits independent of each other.
        const Bytes& c = k == 0 ? condition : deepExpression(1);
        // An IF is its condition, its block and its list of ELSEIF branches, in that order; the
        // list is written even when it is empty. The inner block gets its field header here,
        // whereas the outermost one is handed to controller() as it is.
        block = installBlock({}, {cat({c, field(T::InstallBlock, block), array(T::ElseIf, {})})});
    }
    return package(kUid, controller(kUid, block));
}

// An IF whose condition is `depth` expressions deep.
Bytes deepCondition(int depth) {
    return nestedIfs(1, deepExpression(depth));
}

TEST(Sis9Limits, BuiltPackageIsSound) {
    // The other tests damage or extend this smallest package, so their failures mean something
    // only while it reads as sound.
    const sis9::ReadResult r = read(nested(1));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.package.controller.uid, kUid);
    // With no checksum field in front, the controller's Compressed field follows the Contents
    // header directly, at 0x18. The tests that patch bytes by offset depend on this.
    EXPECT_FALSE(r.package.controllerChecksum.has_value());
}

TEST(Sis9Limits, LimitsHoldAtTheirEdges) {
    struct Row {
        const char* name;
        Bytes bytes;
        bool ok;
        const char* message;
    };
    // Each limit is tried at its exact value and one past it. The packages are built from the
    // constants but the messages spell the numbers out, so a changed limit needs its text changed
    // here too.
    const Row rows[] = {
        {"embedding at the limit", nested(sis9::kMaxEmbedding), true, ""},
        {"embedding past it", nested(sis9::kMaxEmbedding + 1), false,
         "packages embedded more than 8 levels deep"},
        {"IF blocks at the limit", nestedIfs(sis9::kMaxConditionDepth), true, ""},
        {"IF blocks past it", nestedIfs(sis9::kMaxConditionDepth + 1), false,
         "conditions nested more than 64 deep"},
        // The deepest nesting the limits allow together, for the stack of every system.
        {"IF blocks around a deep condition",
         nestedIfs(sis9::kMaxConditionDepth, deepExpression(sis9::kMaxExpressionDepth)), true, ""},
        {"condition at the limit", deepCondition(sis9::kMaxExpressionDepth), true, ""},
        {"condition past it", deepCondition(sis9::kMaxExpressionDepth + 1), false,
         "expressions nested more than 200 deep"},
    };
    for (const Row& row : rows) {
        const sis9::ReadResult r = read(row.bytes);
        EXPECT_EQ(r.ok, row.ok) << row.name << ": " << r.error;
        // An empty message is found in every string, so the accepted rows pass this line without a
        // special case.
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
        if (!row.ok) {
            // rfind with position 0 can match only at the start, which makes it a test for a
            // prefix.
            EXPECT_EQ(r.error.rfind("offset 0x", 0), 0u) << row.name << ": " << r.error;
        }
    }
}

// A package whose language array has `count` elements.
Bytes withLanguages(std::size_t count) {
    Bytes body = controller(kUid, installBlock({}, {}));
    const Bytes own = field(T::SupportedLanguages, array(T::Language, {word(1)}));
    const Bytes many =
        field(T::SupportedLanguages, array(T::Language, std::vector<Bytes>(count, word(1))));
    // The one-language field is located by its exact bytes. The search has to succeed before the
    // erase below, so controller() must go on writing exactly this field with language 1.
    const auto where = std::search(body.begin(), body.end(), own.begin(), own.end());
    // The position is kept as a number because the erase and the insert invalidate iterators into
    // the body.
    const auto start = where - body.begin();
    body.erase(where, where + static_cast<std::ptrdiff_t>(own.size()));
    body.insert(body.begin() + start, many.begin(), many.end());
    // The exchange is made before package() wraps the body, so the headers around it are built for
    // its new size.
    return package(kUid, body);
}

TEST(Sis9Limits, ArrayElementsAtTheirLimit) {
    const sis9::ReadResult at = read(withLanguages(sis9::kMaxArrayElements));
    EXPECT_TRUE(at.ok) << at.error;
    // The count is checked as well as the verdict, so a reader that silently dropped elements at
    // the limit would fail.
    EXPECT_EQ(at.package.controller.languages.size(), sis9::kMaxArrayElements);
    const sis9::ReadResult past = read(withLanguages(sis9::kMaxArrayElements + 1));
    EXPECT_FALSE(past.ok);
    EXPECT_NE(past.error.find("more than 65536 elements"), std::string::npos) << past.error;
}

TEST(Sis9Limits, UnknownFieldsAreSkippedByLength) {
    // Thirteen bytes are not a multiple of four, so the skip has to cover the three padding bytes
    // too. A reader that stepped over the bare length would look for the next field at the wrong
    // place.
    const Bytes unknown = field(static_cast<T>(99), Bytes(13, 0xAB));
    const sis9::ReadResult r = read(package(kUid, controller(kUid, installBlock({}, {}), unknown)));
    EXPECT_TRUE(r.ok) << r.error;
}

TEST(Sis9Limits, LongLengthFormIsRead) {
    Bytes bytes = nested(1);
    // The Contents length (at 0x14) in the 63-bit form: 31 bits, then the next 32.
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size() - 0x18);
    // The first 0x14 bytes are the 16-byte UID header and the Contents type word. The longer
    // length moves the body from 0x18 to 0x1C.
    Bytes longForm(bytes.begin(), bytes.begin() + 0x14);
    // The top bit marks the long form, so the length itself has to fit in the 31 bits below it.
    sis9::appendU32(longForm, 0x80000000u | length);
    sis9::appendU32(longForm, 0);
    longForm.insert(longForm.end(), bytes.begin() + 0x18, bytes.end());
    EXPECT_TRUE(read(longForm).ok) << read(longForm).error;
    // The same form declaring 2^31 bytes more than there are.
    longForm[0x18] = 1;
    const sis9::ReadResult r = read(longForm);
    EXPECT_FALSE(r.ok);
    // The high word counts units of 2147483648, to which the real length is added. The digits
    // looked for stay the same while that length is below 352, since 2147483648 + 352 gives
    // 2147484000.
    EXPECT_NE(r.error.find("offset 0x10: Contents of 2147483"), std::string::npos) << r.error;
}

TEST(Sis9Limits, DeclaredSizesAreBoundedBeforeAnyAllocation) {
    struct Row {
        const char* name;
        std::uint32_t algorithm;
        std::uint64_t declared;
        const char* message;
    };
    // Each row meets a different check: the budget for a controller, the most that deflate could
    // expand so few bytes to (about a thousand times their number), and, for stored data, equality
    // with the bytes present.
    const Row rows[] = {
        {"over the controller budget", 0, sis9::kMaxControllerBytes + 1, "more than the"},
        {"more than deflate can give", 1, 1u << 24, "more than deflate can give"},
        {"stored size differs", 0, 12, "declared 12"},
    };
    for (const Row& row : rows) {
        Bytes bytes = nested(1);
        // The Compressed field of the controller is at 0x18: algorithm, then the plain size.
        bytes[0x20] = static_cast<std::uint8_t>(row.algorithm);
        // The plain size is 64 bits wide, lowest byte first, so all eight bytes are replaced and
        // nothing of the old size is left.
        for (int i = 0; i < 8; ++i) {
            bytes[0x24 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(row.declared >> (8 * i));
        }
        const sis9::ReadResult r = read(bytes);
        EXPECT_FALSE(r.ok) << row.name;
        // The offset must be that of the Compressed field's start, not of the size inside it.
        EXPECT_EQ(r.error.rfind("offset 0x18: ", 0), 0u) << row.name << ": " << r.error;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

TEST(Sis9Limits, StoredFileSharedByDescriptionsIsJudgedForEach) {
    // Flipping one bit keeps the hash at its proper length, so the comparison fails and not the
    // parsing.
    Bytes wrong = kAbcHash;
    wrong[0] ^= 1;
    const Bytes good = fileDescription(kAbcHash, 3, 0);
    const Bytes bad = fileDescription(wrong, 3, 0);
    const Bytes missing = fileDescription(kAbcHash, 3, 1);
    struct Row {
        const char* name;
        std::vector<Bytes> files;
        std::size_t checked;
        const char* message;
    };
    // The descriptions in the first three rows point to the same stored file. Both orders of good
    // and bad are tried because a verdict remembered from the first description would be wrong for
    // the second.
    const Row rows[] = {
        {"two good", {good, good}, 2, ""},
        {"good then bad", {good, bad}, 1, "the SHA-1 of the data of \"x\""},
        {"bad then good", {bad, good}, 1, "the SHA-1 of the data of \"x\""},
        {"no such file", {good, missing}, 1, "no data (unit 0, file 1)"},
    };
    for (const Row& row : rows) {
        const sis9::ReadResult r = read(
            package(kUid, controller(kUid, installBlock({}, {}, row.files)), {{'a', 'b', 'c'}}));
        EXPECT_EQ(r.filesChecked, row.checked) << row.name;
        EXPECT_EQ(r.ok, row.checked == row.files.size()) << row.name << ": " << r.error;
        // Each description that fails adds exactly one problem, and the failure of one does not
        // keep the other from being checked.
        EXPECT_EQ(r.problems.size(), row.files.size() - row.checked) << row.name;
        EXPECT_NE(r.error.find(row.message), std::string::npos) << row.name << ": " << r.error;
    }
}

// Preinstalled packages (PA, PP) describe files already on the medium: their files carry no
// data, which is the rule for those types and a fault for the others.
TEST(Sis9Limits, OnlyPreinstalledTypesMayLackData) {
    struct Row {
        const char* name;
        std::uint8_t type;
        bool preinstalled;
    };
    const Row rows[] = {
        {"SA", 0, false}, {"SP", 1, false}, {"PU", 2, false}, {"PA", 3, true}, {"PP", 4, true},
    };
    for (const Row& row : rows) {
        const Bytes files = installBlock({}, {}, {fileDescription(kAbcHash, 3, 0)});
        // This package has descriptions but no data at all, so the lookup of file 0 in unit 0
        // finds nothing for every type; the type alone decides whether that is a problem.
        const sis9::ReadResult r = read(package(kUid, controller(kUid, files, {}, row.type)));
        EXPECT_EQ(r.ok, row.preinstalled) << row.name << ": " << r.error;
        EXPECT_EQ(r.filesPreinstalled, row.preinstalled ? 1u : 0u) << row.name;
        EXPECT_EQ(r.error.find("no data (unit 0, file 0)") != std::string::npos, !row.preinstalled)
            << row.name << ": " << r.error;
        // With data, a preinstalled package's file is checked as any other.
        const sis9::ReadResult stored =
            read(package(kUid, controller(kUid, files, {}, row.type), {{'a', 'b', 'c'}}));
        EXPECT_TRUE(stored.ok) << row.name << ": " << stored.error;
        EXPECT_EQ(stored.filesChecked, 1u) << row.name;
        // One differing byte must fail for the preinstalled types too: lacking data is allowed,
        // wrong data is not.
        const sis9::ReadResult wrong =
            read(package(kUid, controller(kUid, files, {}, row.type), {{'a', 'b', 'd'}}));
        EXPECT_FALSE(wrong.ok) << row.name;
    }
}

} // namespace
