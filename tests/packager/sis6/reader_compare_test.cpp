// SPDX-License-Identifier: GPL-3.0-or-later
// comparePackages names the field in which two decoded packages differ.
#include "packager/programs/makesis.h"
#include "packager/sis6/reader.h"
#include "tests/packager/reader_bytes.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using namespace bw::sis;
using namespace bw::sis::readertest;

const std::string kReference = std::string(BW_TEST_DATA) + "/makesis-2.0/";

TEST(ReaderCompare, NamesTheChangedField) {
    const ReadResult reference = readPackageFile(kReference + "test.sis");
    ASSERT_TRUE(reference.ok) << reference.error;
    struct Row {
        const char* name;
        std::function<void(decoded::Package&)> change;
        CompareOptions options;
        const char* difference; // empty: none expected
    };
    const CompareOptions all;
    const CompareOptions noSources{false, true, true};
    const CompareOptions noPointers{true, false, true};
    const Row rows[] = {
        {"same", [](decoded::Package&) {}, all, ""},
        {"uid1", [](decoded::Package& p) { p.header.uid1 = 0x7C; }, all,
         "header.uid1: 0x7B vs 0x7C"},
        {"destination", [](decoded::Package& p) { p.records[0].destination.utf8 = "c:\\x"; }, all,
         "records[0].destination: \"!:\\test.txt\" vs \"c:\\x\""},
        {"original length", [](decoded::Package& p) { p.records[0].data[0].originalLength = 1; },
         all, "records[0].data[0].originalLength: 0x44 vs 0x1"},
        {"extra language", [](decoded::Package& p) { p.languages.push_back(2); }, all,
         "languages.size: 0x1 vs 0x2"},
        {"condition operand",
         [](decoded::Package& p) { p.records[0].condition.operands.emplace_back(); }, all,
         "records[0].condition.operands.size: 0x0 vs 0x1"},
        {"source compared", [](decoded::Package& p) { p.records[0].source.utf8 = "test.txt"; }, all,
         "records[0].source: \"X:\\MKS0\\test.txt\" vs \"test.txt\""},
        {"source ignored", [](decoded::Package& p) { p.records[0].source.utf8 = "test.txt"; },
         noSources, ""},
        {"pointer compared", [](decoded::Package& p) { p.header.recordsPtr = 0x70; }, all,
         "header.recordsPtr: 0x66 vs 0x70"},
        {"pointer ignored", [](decoded::Package& p) { p.header.recordsPtr = 0x70; }, noPointers,
         ""},
    };
    for (const Row& row : rows) {
        decoded::Package changed = reference.package;
        row.change(changed);
        const auto differences = comparePackages(reference.package, changed, row.options);
        if (std::string(row.difference).empty()) {
            EXPECT_TRUE(differences.empty()) << row.name << ": " << differences.front();
        } else {
            ASSERT_EQ(differences.size(), 1u) << row.name;
            EXPECT_EQ(differences[0], row.difference) << row.name;
        }
    }
}

// The builder given the reference pkg writes every field as the SDK's builder did, except the
// source name it records (and so the pointers after it, and the checksum).
TEST(ReaderCompare, BuilderMatchesTheReferencePackage) {
    TempDir dir;
    // The SDK's script wraps its minor version (0x94123), which we refuse: the value the SDK
    // stored is written instead.
    std::ifstream in(kReference + "test.pkg", std::ios::binary);
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t minorAt = script.find("0x94123");
    ASSERT_NE(minorAt, std::string::npos);
    script.replace(minorAt, 7, "0x4123");
    std::ofstream(dir.path() / "test.pkg", std::ios::binary) << script;
    std::filesystem::copy_file(kReference + "test.txt", dir.path() / "test.txt");
    BuildOptions options;
    options.pkgPath = (dir.path() / "test.pkg").string();
    options.sisPath = (dir.path() / "test.sis").string();
    std::vector<std::string> errors;
    ASSERT_TRUE(buildPackage(options, errors)) << (errors.empty() ? "" : errors.front());
    const ReadResult ours = readPackageFile(dir.path() / "test.sis");
    const ReadResult theirs = readPackageFile(kReference + "test.sis");
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_TRUE(theirs.ok) << theirs.error;
    const auto differences = comparePackages(theirs.package, ours.package, {false, false, false});
    for (const std::string& d : differences) {
        ADD_FAILURE() << d;
    }
    EXPECT_EQ(ours.package.records.at(0).source.utf8, "test.txt");
}

} // namespace
