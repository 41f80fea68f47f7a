// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis6/reader.h"

#include <algorithm>

namespace bw::sis {

using namespace decoded;

namespace {

// Walks two decoded packages side by side and appends one line for each difference to a list the
// caller owns. The composite steps extend a dotted path as they descend and hand single values to
// number(), or to pointer() where the value is a position in the file. The walk does not stop at a
// difference, and its order is fixed, so the lines come out in the same order on each run.
// comparePackages drives it with a single Comparer and returns the list.
class Comparer {
public:
    // Both references are kept, so the options and the list must outlive the Comparer.
    Comparer(const CompareOptions& options, std::vector<std::string>& out)
        : m_options(options), m_out(out) {}

    // Taking 64-bit values lets one function serve the integer fields, flags and enum casts. Equal
    // values add nothing, and counts are printed in hex like the rest.
    void number(const std::string& path, std::uint64_t a, std::uint64_t b) {
        if (a != b) {
            m_out.push_back(path + ": " + hex(a) + " vs " + hex(b));
        }
    }
    // Positions change when the same content is laid out differently, so they can be left out as a
    // group.
    void pointer(const std::string& path, std::uint64_t a, std::uint64_t b) {
        if (m_options.pointers) {
            number(path, a, b);
        }
    }
    // The stored length is compared even where the decoded text agrees: "abc" takes 3 bytes in a
    // narrow package and 6 as UTF-16LE, which gives a length line but no text line. The texts go
    // into the message unescaped.
    void text(const std::string& path, const Text& a, const Text& b) {
        number(path + ".length", a.length, b.length);
        pointer(path + ".pointer", a.pointer, b.pointer);
        if (a.utf8 != b.utf8) {
            m_out.push_back(path + ": \"" + a.utf8 + "\" vs \"" + b.utf8 + "\"");
        }
    }
    // Compares the common part of two lists after noting a difference in their sizes.
    template <typename List, typename F>
    void list(const std::string& path, const List& a, const List& b, F each) {
        // Elements are paired by index, with no search for a match. Lists of 3 and 5 give a size
        // line of 3 against 5, then comparisons of elements 0 to 2; one element inserted at the
        // front shifts each pair after it.
        number(path + ".size", a.size(), b.size());
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            // For OptionTexts the subscript builds a temporary, so `each` must not keep a
            // reference to its arguments.
            each(path + "[" + std::to_string(i) + "]", a[i], b[i]);
        }
    }
    void condition(const std::string& path, const Condition& a, const Condition& b) {
        number(path + ".type", static_cast<std::uint32_t>(a.type),
               static_cast<std::uint32_t>(b.type));
        pointer(path + ".offset", a.offset, b.offset);
        number(path + ".value", a.value, b.value);
        text(path + ".text", a.text, b.text);
        // Recurses only into operands both sides have, so a subtree present on one side shows up
        // as a size difference alone. A node without operands ends the recursion.
        list(path + ".operands", a.operands, b.operands,
             [this](const std::string& p, const Condition& x, const Condition& y) {
                 condition(p, x, y);
             });
    }
    void record(const std::string& path, const Record& a, const Record& b);
    void header(const Header& a, const Header& b);

private:
    const CompareOptions& m_options;
    std::vector<std::string>& m_out;
};

// The file, options and condition fields are compared whatever the record type. A group left at
// its defaults on both sides adds no lines.
void Comparer::record(const std::string& path, const Record& a, const Record& b) {
    number(path + ".type", static_cast<std::uint32_t>(a.type), static_cast<std::uint32_t>(b.type));
    pointer(path + ".offset", a.offset, b.offset);
    number(path + ".fileType", static_cast<std::uint32_t>(a.fileType),
           static_cast<std::uint32_t>(b.fileType));
    number(path + ".details", a.details, b.details);
    // Drops the source text together with its length and pointer; a different path usually changes
    // the length too.
    if (m_options.sources) {
        text(path + ".source", a.source, b.source);
    }
    text(path + ".destination", a.destination, b.destination);
    text(path + ".mime", a.mime, b.mime);
    list(path + ".data", a.data, b.data,
         [this](const std::string& p, const FileData& x, const FileData& y) {
             number(p + ".storedLength", x.storedLength, y.storedLength);
             pointer(p + ".pointer", x.pointer, y.pointer);
             number(p + ".originalLength", x.originalLength, y.originalLength);
         });
    // Two nested lists, option then language, so a path reads "records[2].options[1][0]".
    list(path + ".options", a.options, b.options,
         [this](const std::string& p, const OptionTexts::Option& x, const OptionTexts::Option& y) {
             list(p, x, y,
                  [this](const std::string& q, const Text& s, const Text& t) { text(q, s, t); });
         });
    for (std::size_t w = 0; w < a.selected.size(); ++w) {
        number(path + ".selected[" + std::to_string(w) + "]", a.selected[w], b.selected[w]);
    }
    number(path + ".conditionSize", a.conditionSize, b.conditionSize);
    condition(path + ".condition", a.condition, b.condition);
}

void Comparer::header(const Header& a, const Header& b) {
    // A Header field takes part only if it has a row in one of the two tables or its own call
    // below. The names must match the fields by hand.
    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> values[] = {
        {"uid1", {a.uid1, b.uid1}},
        {"uid2", {a.uid2, b.uid2}},
        {"uid3", {a.uid3, b.uid3}},
        {"uid4", {a.uid4, b.uid4}},
        {"languageCount", {a.languageCount, b.languageCount}},
        {"recordCount", {a.recordCount, b.recordCount}},
        {"requisiteCount", {a.requisiteCount, b.requisiteCount}},
        {"installLanguage", {a.installLanguage, b.installLanguage}},
        {"installFiles", {a.installFiles, b.installFiles}},
        {"installDrive", {a.installDrive, b.installDrive}},
        {"capabilityCount", {a.capabilityCount, b.capabilityCount}},
        {"installerVersion", {a.installerVersion, b.installerVersion}},
        {"options", {a.options, b.options}},
        {"type", {a.type, b.type}},
        {"major", {a.major, b.major}},
        {"minor", {a.minor, b.minor}},
        {"build", {a.build, b.build}},
        {"installedSpace", {a.installedSpace, b.installedSpace}},
        {"maxInstalledSpace", {a.maxInstalledSpace, b.maxInstalledSpace}},
    };
    for (const auto& [name, v] : values) {
        number(std::string("header.") + name, v.first, v.second);
    }
    // Kept apart from the values above so that these go through pointer() and obey its option.
    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> pointers[] = {
        {"languagesPtr", {a.languagesPtr, b.languagesPtr}},
        {"recordsPtr", {a.recordsPtr, b.recordsPtr}},
        {"requisitesPtr", {a.requisitesPtr, b.requisitesPtr}},
        {"certificatesPtr", {a.certificatesPtr, b.certificatesPtr}},
        {"namesPtr", {a.namesPtr, b.namesPtr}},
        {"signaturePtr", {a.signaturePtr, b.signaturePtr}},
        {"capabilitiesPtr", {a.capabilitiesPtr, b.capabilitiesPtr}},
    };
    for (const auto& [name, v] : pointers) {
        pointer(std::string("header.") + name, v.first, v.second);
    }
    // The checksum covers the file's bytes, so a difference ignored elsewhere, such as a moved
    // pointer, can still surface here unless this option is off as well.
    if (m_options.checksums) {
        number("header.checksum", a.checksum, b.checksum);
    }
}

} // namespace

std::vector<std::string> comparePackages(const Package& a, const Package& b,
                                         const CompareOptions& options) {
    std::vector<std::string> out;
    Comparer c(options, out);
    c.number("layout", static_cast<int>(a.layout), static_cast<int>(b.layout));
    c.number("unicode", a.unicode, b.unicode);
    c.number("compressed", a.compressed, b.compressed);
    c.number("stub", a.stub, b.stub);
    // The file size depends on the layout, so it is dropped along with the pointers.
    c.pointer("size", a.size, b.size);
    c.header(a.header, b.header);
    c.list("languages", a.languages, b.languages,
           [&c](const std::string& p, std::uint16_t x, std::uint16_t y) { c.number(p, x, y); });
    c.list("names", a.names, b.names,
           [&c](const std::string& p, const Text& x, const Text& y) { c.text(p, x, y); });
    c.list("records", a.records, b.records,
           [&c](const std::string& p, const Record& x, const Record& y) { c.record(p, x, y); });
    c.list("requisites", a.requisites, b.requisites,
           [&c](const std::string& p, const Requisite& x, const Requisite& y) {
               c.pointer(p + ".offset", x.offset, y.offset);
               c.number(p + ".uid", x.uid, y.uid);
               c.number(p + ".major", x.major, y.major);
               c.number(p + ".minor", x.minor, y.minor);
               c.number(p + ".build", x.build, y.build);
               c.list(
                   p + ".names", x.names, y.names,
                   [&c](const std::string& q, const Text& s, const Text& t) { c.text(q, s, t); });
           });
    c.list("capabilities", a.capabilities, b.capabilities,
           [&c](const std::string& p, const Capability& x, const Capability& y) {
               c.number(p + ".key", x.key, y.key);
               c.number(p + ".value", x.value, y.value);
           });
    // The same switch as for the stored checksum in header(), so the two are shown or hidden
    // together.
    if (options.checksums) {
        c.number("computedChecksum", a.computedChecksum, b.computedChecksum);
    }
    return out;
}

} // namespace bw::sis
