// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sis6/sisinfo.h"

#include "packager/programs/sisinfo.h"
#include "text/printable.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <string_view>
#include <tuple>

namespace bw::sis {

using namespace decoded;

namespace {

// Renders a decoded release-6 package as readable text, close to the notation of package scripts.
// printPackage writes the header fields and lists, then walks the records backwards and hands each
// to printRecord with a nesting depth; conditions go through describeCondition, which recurses
// over the expression tree. Values without a known name are shown as numbers or "?" instead of
// stopping the listing. printVerdict adds the closing line and does no checking of its own.
std::string number(std::uint32_t value) {
    return value < 0x10000 ? std::to_string(value) : hex(value, 8);
}

// The fixed table is searched first. Otherwise an id 1 to 0xFFF above kAttrOptionBase becomes an
// option number, so base + 3 gives "option3"; the base itself is outside that range and prints as
// a plain attribute, since options count from 1.
std::string attributeName(std::uint32_t id) {
    for (const AttributeName& a : kAttributeNames) {
        if (a.id == id) {
            return a.name;
        }
    }
    if (id > kAttrOptionBase && id < kAttrOptionBase + 0x1000) {
        return "option" + std::to_string(id - kAttrOptionBase);
    }
    return "attribute(" + hex(id, 4) + ")";
}

const char* operatorText(ExprType t) {
    switch (t) {
    case ExprType::Equal:
        return "=";
    case ExprType::NotEqual:
        return "<>";
    case ExprType::Greater:
        return ">";
    case ExprType::Less:
        return "<";
    case ExprType::GreaterEqual:
        return ">=";
    case ExprType::LessEqual:
        return "<=";
    case ExprType::And:
        return "AND";
    case ExprType::Or:
        return "OR";
    default:
        return "?";
    }
}

// Keeps the grouping of the tree visible in flat text: an OR node under an AND prints as "(a OR b)
// AND c", which would read differently without the parentheses. Leaves, NOT and the function-like
// nodes need none.
std::string operand(const Condition& c) {
    const std::string text = describeCondition(c);
    return isBinaryNode(c.type) ? "(" + text + ")" : text;
}

// For the function-like nodes, whose own parentheses already enclose the operand, so none are
// added here. A missing operand shows as "?" and the vector is not read out of range.
std::string operandOrMissing(const Condition& c, std::size_t i) {
    return i < c.operands.size() ? describeCondition(c.operands[i]) : "?";
}

// Minor numbers have at least two digits: 5 becomes "05" and 10 stays "10", so major 1 with minor
// 5 reads "1.05" and can't be mistaken for 1.50.
std::string minorText(std::uint16_t minor) {
    return minor < 10 ? "0" + std::to_string(minor) : std::to_string(minor);
}

std::string version(std::uint16_t major, std::uint16_t minor, std::uint32_t build) {
    return std::to_string(major) + "." + minorText(minor) + ", build " + std::to_string(build);
}

// The type is the index into the table, so the order of the names is part of the format: 0 is SA
// and 7 is MIDlet. From 8 on, the number itself is shown.
std::string typeName(std::uint16_t type) {
    static const char* const kNames[] = {"SA (application)",
                                         "SY (system component)",
                                         "SO (optional component)",
                                         "SC (configuration)",
                                         "SP (patch)",
                                         "SU (upgrade)",
                                         "MIDlet suite",
                                         "MIDlet"};
    return type < std::size(kNames) ? kNames[type] : "unknown (" + std::to_string(type) + ")";
}

std::string optionNames(std::uint16_t options) {
    struct Flag {
        std::uint16_t bit;
        const char* name;
    };
    static const Flag kFlags[] = {{kOptUnicode, "IU"},
                                  {kOptDistributable, "ID"},
                                  {kOptCompareToMajor, "compare-to-major"},
                                  {kOptNoCompress, "NC"},
                                  {kOptShutdownApps, "SH"}};
    std::string text = hex(options, 4);
    // Each recognised bit is cleared from `rest`, so what remains after the loop is exactly the
    // bits without a name.
    std::uint16_t rest = options;
    for (const Flag& f : kFlags) {
        if ((options & f.bit) != 0) {
            text += " " + std::string(f.name);
            rest = static_cast<std::uint16_t>(rest & ~f.bit);
        }
    }
    if (rest != 0) {
        text += " unknown " + hex(rest, 4);
    }
    return text;
}

std::string driveText(std::uint16_t drive) {
    if (drive == 0) {
        return "none";
    }
    // Printable ASCII is shown as a character, so 0x43 gives 'C'; other values would garble the
    // listing and are shown in hex.
    if (drive >= 0x20 && drive < 0x7F) {
        return std::string("'") + static_cast<char>(drive) + "'";
    }
    return hex(drive, 4);
}

// Splits a details word into the comma-separated keywords of a run or MIME line. With `withKind`
// the low byte is a choice from kKinds, not a set of flags, so 0 also yields a keyword, ",RI";
// without it a zero word yields an empty string.
std::string runDetails(std::uint32_t details, bool withKind) {
    static const char* const kKinds[] = {"RI", "RR", "RB"};
    std::string text;
    std::uint32_t rest = details;
    if (withKind) {
        const std::uint32_t kind = details & 0xFF;
        // A kind of 3 or more stays in `rest`, which makes the details number appear below.
        if (kind < 3) {
            text += std::string(",") + kKinds[kind];
            rest &= ~0xFFu;
        }
    }
    if ((details & kRunSendEnd) != 0) {
        text += ",RS";
        rest &= ~kRunSendEnd;
    }
    if ((details & kRunWaitEnd) != 0) {
        text += ",RW";
        rest &= ~kRunWaitEnd;
    }
    // `rest` only decides whether something was left unexplained; the number printed is the whole
    // word, including bits already named.
    if (rest != 0) {
        text += ",details " + hex(details, 4);
    }
    return text;
}

// `texts` holds one text per language: a list of Text, or an option's texts.
template <typename Texts>
std::string namesLine(const Package& p, const Texts& texts) {
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            line += ", ";
        }
        // Texts are matched to languages by position. A text beyond the end of the language list
        // gets language 0, so it is still listed.
        const std::uint16_t lang = i < p.languages.size() ? p.languages[i] : 0;
        line += languageLabel(lang) + " " + quoteText(texts[i].utf8);
    }
    return line;
}

void printRecord(const Package& p, const Record& r, int depth, std::ostream& out) {
    // The record's file offset comes first, then two spaces for each open IF. Continuation lines
    // are indented by the full width of this prefix plus two, so they stay under their record at
    // every depth.
    const std::string lead =
        "  " + hex(r.offset, 4) + "  " + std::string(2 * static_cast<std::size_t>(depth), ' ');
    const std::string more = std::string(lead.size() + 2, ' ');
    switch (r.type) {
    case RecordType::File:
    case RecordType::MultiLanguageFile: {
        out << lead << (r.type == RecordType::File ? "FILE " : "LANGUAGE FILE ")
            << describeFileType(r.fileType, r.details);
        if (r.mime.length > 0) {
            out << " MIME " << quoteText(r.mime.utf8);
        }
        out << " " << quoteText(r.source.utf8) << " -> " << quoteText(r.destination.utf8) << "\n";
        // all_of is true for an empty list, so a record without data entries also counts as having
        // no data.
        const bool noData = std::all_of(r.data.begin(), r.data.end(), [](const FileData& d) {
            return d.storedLength == 0 && d.originalLength == 0;
        });
        // Such a record has no sizes worth a line. A Null record that does carry lengths still
        // gets its lines below, so unexpected data is not hidden.
        if (r.fileType == FileType::Null && noData) {
            break;
        }
        // A multi-language record has one data entry per language, in the order of the package's
        // language list, and each line is labelled from that list by index.
        for (std::size_t v = 0; v < r.data.size(); ++v) {
            const FileData& d = r.data[v];
            out << more;
            if (r.type == RecordType::MultiLanguageFile) {
                out << languageLabel(v < p.languages.size() ? p.languages[v] : 0) << ": ";
            }
            out << "stored " << d.storedLength << " bytes at " << hex(d.pointer);
            if (p.layout == Layout::Release6) {
                out << ", original " << d.originalLength;
            }
            out << (p.stub ? " (not in this stub)" : "") << "\n";
        }
        break;
    }
    case RecordType::Options: {
        out << lead << "OPTIONS (" << r.options.size() << ")\n";
        // The record holds the options last first; optionN counts in pkg order.
        for (std::size_t j = r.options.size(); j-- > 0;) {
            // With three options, j runs 2, 1, 0 and the labels come out as option1, option2,
            // option3.
            out << more << "option" << (r.options.size() - j) << ": " << namesLine(p, r.options[j])
                << "\n";
        }
        break;
    }
    case RecordType::If:
        out << lead << "IF " << describeCondition(r.condition) << "\n";
        break;
    case RecordType::ElseIf:
        out << lead << "ELSEIF " << describeCondition(r.condition) << "\n";
        break;
    case RecordType::Else:
        out << lead << "ELSE\n";
        break;
    case RecordType::EndIf:
        out << lead << "ENDIF\n";
        break;
    }
}

} // namespace

// Works together with operand(), which calls back here for each child, so the recursion is as deep
// as the expression is nested. A malformed node becomes "?" in its place while the rest of the
// condition is still shown.
std::string describeCondition(const Condition& c) {
    if (isBinaryNode(c.type)) {
        // Both operands are indexed below, so any other count has to leave here.
        if (c.operands.size() != 2) {
            return "?";
        }
        return operand(c.operands[0]) + " " + operatorText(c.type) + " " + operand(c.operands[1]);
    }
    switch (c.type) {
    case ExprType::Exists:
        return "EXISTS(" + operandOrMissing(c, 0) + ")";
    case ExprType::DevCap:
        return "DEVCAP(" + operandOrMissing(c, 0) + ")";
    case ExprType::AppCap:
        return "APPCAP(" + operandOrMissing(c, 0) + ", " + operandOrMissing(c, 1) + ")";
    case ExprType::Not:
        return c.operands.empty() ? "NOT ?" : "NOT " + operand(c.operands[0]);
    case ExprType::String:
        return quoteText(c.text.utf8);
    case ExprType::Attribute:
        return attributeName(c.value);
    case ExprType::Number:
        // Numbers below 0x10000 are shown in decimal and larger ones as eight hex digits, the
        // usual way to write a UID.
        return number(c.value);
    default:
        return "?";
    }
}

std::string describeFileType(FileType type, std::uint32_t details) {
    switch (type) {
    case FileType::File:
        return details == 0 ? "FF" : "FF,details " + hex(details, 4);
    case FileType::Text: {
        static const char* const kDetails[] = {"TC", "TS", "TA", "TE"};
        // Details 0 to 3 select the keyword, so 1 gives "FT,TS"; 4 and above are printed as a
        // number.
        return details < 4 ? std::string("FT,") + kDetails[details]
                           : "FT,details " + hex(details, 4);
    }
    case FileType::Component:
        return "component " + hex(details, 8);
    case FileType::Run:
        return "FR" + runDetails(details, true);
    case FileType::Null:
        return details == 0 ? "FN" : "FN,details " + hex(details, 4);
    // The low byte is not read as a run kind here, so a nonzero one ends up in the details number.
    case FileType::Mime:
        return "FM" + runDetails(details, false);
    }
    // Reached only by values that no case above returned for, since the type is read from a file
    // and may hold any number. Here the details are printed even when zero.
    const auto raw = static_cast<std::uint32_t>(type);
    const char* name = raw == 6    ? "SubSIS"
                       : raw == 7  ? "ContainerSIS"
                       : raw == 8  ? "TextUninstall"
                       : raw == 99 ? "NotInstalled"
                                   : nullptr;
    return (name != nullptr ? std::string(name) : "file type " + std::to_string(raw)) +
           ",details " + hex(details, 4);
}

void printPackage(const Package& p, std::ostream& out) {
    const Header& h = p.header;
    out << "Package: " << p.size << " bytes, "
        << (p.layout == Layout::Release6 ? "release-6 layout" : "narrow (ER5) layout") << ", "
        << (p.unicode ? "UTF-16" : "8-bit") << " strings, "
        << (p.stub         ? "stub without file data"
            : p.compressed ? "compressed file data"
                           : "uncompressed file data")
        << "\n";
    out << "UIDs: " << hex(h.uid1, 8) << " " << hex(h.uid2, 8) << " " << hex(h.uid3, 8) << ", UID4 "
        << hex(h.uid4, 8) << "\n";
    out << "Checksum: " << hex(h.checksum, 4) << "\n";
    out << "Version: " << version(h.major, h.minor, h.build) << "\n";
    out << "Type: " << typeName(h.type) << "\n";
    out << "Options: " << optionNames(h.options) << "\n";
    out << "Installer version: " << h.installerVersion << "\n";
    out << "Installation: drive " << driveText(h.installDrive) << ", language " << h.installLanguage
        << ", files installed " << h.installFiles << "\n";
    // These two sizes, and the capability and signature pointers further down, are printed for the
    // release-6 layout only.
    if (p.layout == Layout::Release6) {
        out << "Installed space: " << h.installedSpace << ", maximum " << h.maxInstalledSpace
            << " bytes\n";
    }
    out << "Blocks: languages " << hex(h.languagesPtr) << ", records " << hex(h.recordsPtr)
        << ", requisites " << hex(h.requisitesPtr) << ", names " << hex(h.namesPtr);
    if (p.layout == Layout::Release6) {
        out << ", capabilities " << hex(h.capabilitiesPtr);
    }
    out << ", certificates " << hex(h.certificatesPtr);
    if (p.layout == Layout::Release6) {
        out << ", signature " << hex(h.signaturePtr);
    }
    out << "\n";
    out << "Languages (" << p.languages.size() << "):";
    for (std::size_t i = 0; i < p.languages.size(); ++i) {
        out << (i == 0 ? " " : ", ") << languageListed(p.languages[i]);
    }
    out << "\n";
    out << "Names: " << namesLine(p, p.names) << "\n";
    out << "Requisites (" << p.requisites.size() << ")" << (p.requisites.empty() ? "" : ":")
        << "\n";
    for (const Requisite& q : p.requisites) {
        out << "  " << hex(q.uid, 8) << " version " << version(q.major, q.minor, q.build) << ": "
            << namesLine(p, q.names) << "\n";
    }
    out << "Capabilities (" << p.capabilities.size() << ")";
    for (std::size_t i = 0; i < p.capabilities.size(); ++i) {
        out << (i == 0 ? ": " : ", ") << p.capabilities[i].key << "=" << p.capabilities[i].value;
    }
    out << "\n";
    out << "Records in install order (" << p.records.size() << ")" << (p.records.empty() ? "" : ":")
        << "\n";
    int depth = 0;
    // Records are stored last first, so the reverse walk gives install order and meets each IF
    // before its ENDIF.
    for (auto it = p.records.rbegin(); it != p.records.rend(); ++it) {
        // ENDIF steps back before it is printed, so it lines up with its IF. The test for zero
        // keeps an unmatched ENDIF from making the depth negative, which printRecord would turn
        // into an enormous indent when it casts to size_t.
        if (it->type == RecordType::EndIf && depth > 0) {
            --depth;
        }
        // ELSEIF and ELSE print one level out without changing the depth. For IF, file, ELSE,
        // file, ENDIF the depths printed are 0, 1, 0, 1, 0.
        const bool branch = it->type == RecordType::ElseIf || it->type == RecordType::Else;
        printRecord(p, *it, branch && depth > 0 ? depth - 1 : depth, out);
        if (it->type == RecordType::If) {
            ++depth;
        }
    }
}

// The sentence states results and tests nothing, so call this only for a package that has already
// passed those checks.
void printVerdict(const ReadResult& result, std::ostream& out) {
    std::size_t bodies = 0;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> distinct;
    for (const Record& r : result.package.records) {
        if (r.fileType != FileType::Null) {
            bodies += r.data.size();
            for (const FileData& d : r.data) {
                // Two entries are the same body only if pointer, stored length and original length
                // all agree. Three entries of which two share their data give "3 file bodies (2
                // distinct)".
                distinct.insert({d.pointer, d.storedLength, d.originalLength});
            }
        }
    }
    out << "Sound: UID4 and checksum match, every pointer lies inside the file";
    if (!result.package.stub) {
        out << ", " << bodies << (bodies == 1 ? " file body " : " file bodies ");
        if (distinct.size() != bodies) {
            out << "(" << distinct.size() << " distinct) ";
        }
        // The verb takes its "s" from the count: "1 file body inflates" but "2 file bodies
        // inflate".
        out << (result.package.compressed ? "inflate" : "fit") << (bodies == 1 ? "s" : "")
            << " to the original length";
    }
    out << ".\n";
}

} // namespace bw::sis
