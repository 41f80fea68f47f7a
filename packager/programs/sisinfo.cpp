// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinfo.h"

#include "boxwright/version.h"
#include "packager/programs/sis9/sisinfo.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <set>
#include <string_view>
#include <tuple>

namespace bw::sis {

using namespace decoded;

namespace {

constexpr const char* kVersion = "sisinfo (Boxwright) " BW_VERSION;

// Decodes one UTF-8 sequence at `i`; an invalid byte stands for itself.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (i + extra >= s.size()) {
        extra = 0;
    }
    std::uint32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    i += extra + 1;
    return cp;
}

std::string number(std::uint32_t value) {
    return value < 0x10000 ? std::to_string(value) : hex(value, 8);
}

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

std::string operand(const Condition& c) {
    const std::string text = describeCondition(c);
    return isBinaryNode(c.type) ? "(" + text + ")" : text;
}

std::string operandOrMissing(const Condition& c, std::size_t i) {
    return i < c.operands.size() ? describeCondition(c.operands[i]) : "?";
}

std::string minorText(std::uint16_t minor) {
    return minor < 10 ? "0" + std::to_string(minor) : std::to_string(minor);
}

std::string version(std::uint16_t major, std::uint16_t minor, std::uint32_t build) {
    return std::to_string(major) + "." + minorText(minor) + ", build " + std::to_string(build);
}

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
    if (drive >= 0x20 && drive < 0x7F) {
        return std::string("'") + static_cast<char>(drive) + "'";
    }
    return hex(drive, 4);
}

std::string runDetails(std::uint32_t details, bool withKind) {
    static const char* const kKinds[] = {"RI", "RR", "RB"};
    std::string text;
    std::uint32_t rest = details;
    if (withKind) {
        const std::uint32_t kind = details & 0xFF;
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
        const std::uint16_t lang = i < p.languages.size() ? p.languages[i] : 0;
        line += languageLabel(lang) + " " + quoteText(texts[i].utf8);
    }
    return line;
}

void printRecord(const Package& p, const Record& r, int depth, std::ostream& out) {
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
        const bool noData = std::all_of(r.data.begin(), r.data.end(), [](const FileData& d) {
            return d.storedLength == 0 && d.originalLength == 0;
        });
        if (r.fileType == FileType::Null && noData) {
            break;
        }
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

void printUsage(std::ostream& out) {
    out << "Usage: sisinfo [-x DIR [-o]] FILE.sis\n"
           "Lists an installation package and checks it. A legacy (pre-9) package: UID4, the\n"
           "checksum, that every pointer and length lies inside the file, and that every file\n"
           "body inflates to its original length. A Symbian OS 9 package: the UID checksum, both\n"
           "CRCs, that every field lies inside its parent, every file's size and SHA-1, every\n"
           "signature against its certificate; it also names what a phone will refuse\n"
           "(unsigned, expired, capabilities, data caging).\n"
           "  -x DIR     also extract the files below DIR (destination paths without the drive);\n"
           "             nothing is written outside DIR, no link inside it is followed, and a\n"
           "             body shared by several lines is written once\n"
           "  -o         with -x: replace files that exist (never the package being read)\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "Exit status: 0 when the package is sound, 1 when it is damaged or on error.\n";
}

int usageError(std::ostream& err, const std::string& what) {
    err << "sisinfo: error: " << printable(what) << "\n";
    printUsage(err);
    return 1;
}

struct Arguments {
    std::string file;
    std::string folder;
    bool extract = false;
    bool overwrite = false;
};

// False when there is nothing to read: help, version, or a usage error (`status` says which).
bool parseArguments(int argc, char** argv, std::ostream& out, std::ostream& err, Arguments& args,
                    int& status) {
    bool options = true;
    status = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i] != nullptr ? argv[i] : "";
        if (options && (a == "--help" || a == "-h")) {
            printUsage(out);
            status = 0;
            return false;
        }
        if (options && a == "--version") {
            out << kVersion << "\n";
            status = 0;
            return false;
        }
        if (options && a == "--") {
            options = false;
        } else if (options && a == "-o") {
            args.overwrite = true;
        } else if (options && a.rfind("-x", 0) == 0) {
            if (args.extract) {
                status = usageError(err, "-x given twice");
                return false;
            }
            if (a.size() > 2) {
                args.folder = a.substr(2);
            } else if (i + 1 < argc) {
                args.folder = argv[++i];
            }
            if (args.folder.empty()) {
                status = usageError(err, "-x needs a folder");
                return false;
            }
            args.extract = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            status = usageError(err, "unknown option " + a);
            return false;
        } else if (!args.file.empty()) {
            status = usageError(err, "more than one package given (" + args.file + ", " + a + ")");
            return false;
        } else {
            args.file = a;
        }
    }
    if (args.file.empty()) {
        status = usageError(err, "no package given");
        return false;
    }
    if (args.overwrite && !args.extract) {
        status = usageError(err, "-o needs -x");
        return false;
    }
    return true;
}

// The closing line of a sound release-6 package.
void printSummary(const ReadResult& result, std::ostream& out) {
    std::size_t bodies = 0;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> distinct;
    for (const Record& r : result.package.records) {
        if (r.fileType != FileType::Null) {
            bodies += r.data.size();
            for (const FileData& d : r.data) {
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
        out << (result.package.compressed ? "inflate" : "fit") << (bodies == 1 ? "s" : "")
            << " to the original length";
    }
    out << ".\n";
}

ExtractOptions extractOptions(const FileByteSource& source, const Arguments& args) {
    ExtractOptions options;
    options.overwrite = args.overwrite;
    options.keep = source.identity();
    options.keepPath = args.file;
    return options;
}

int reportExtraction(const ExtractResult& extracted, const Arguments& args, std::ostream& out,
                     std::ostream& err) {
    for (const std::string& path : extracted.written) {
        out << "Extracted " << printable(path) << "\n";
    }
    for (const std::string& note : extracted.skipped) {
        out << "Not written again " << note << "\n";
    }
    for (const std::string& problem : extracted.problems) {
        err << printable(args.file) << ": error: " << problem << "\n";
    }
    return extracted.problems.empty() ? 0 : 1;
}

// The problems of a package, and whether extraction may go on.
bool reportProblems(bool ok, const std::vector<std::string>& problems, const Arguments& args,
                    std::ostream& err) {
    for (const std::string& problem : problems) {
        err << printable(args.file) << ": error: " << problem << "\n";
    }
    if (!ok && args.extract) {
        err << printable(args.file) << ": nothing extracted: the package is damaged\n";
    }
    return ok;
}

// Says what the plan writes, before a byte is; false when it does not fit in the room left.
bool announcePlan(const ExtractPlan& plan, const Arguments& args, std::ostream& out,
                  std::ostream& err) {
    const std::filesystem::path target = pathFromUtf8(args.folder);
    out << "Extracting " << plan.files.size() << (plan.files.size() == 1 ? " file, " : " files, ")
        << byteCount(plan.bytes) << ", below " << printable(args.folder) << "\n";
    if (const std::string tight = roomProblem(target, plan.bytes, availableRoom(target));
        !tight.empty()) {
        err << printable(args.file) << ": error: nothing extracted: " << tight << "\n";
        return false;
    }
    return true;
}

int runRelease6(FileByteSource& source, const Arguments& args, std::ostream& out,
                std::ostream& err) {
    const ReadResult result = readPackage(source);
    if (result.decoded) {
        printPackage(result.package, out);
    }
    if (!reportProblems(result.ok, result.problems, args, err)) {
        return 1;
    }
    printSummary(result, out);
    if (!args.extract) {
        return 0;
    }
    if (result.package.stub) {
        out << "Nothing to extract: a stub holds no file data.\n";
        return 0;
    }
    const std::filesystem::path target = pathFromUtf8(args.folder);
    const ExtractPlan plan = planExtraction(result.package);
    if (!announcePlan(plan, args, out, err)) {
        return 1;
    }
    const ExtractResult extracted =
        extractPlanned(source, result.package, plan, target, extractOptions(source, args));
    return reportExtraction(extracted, args, out, err);
}

int runSis9(FileByteSource& source, const Arguments& args, std::ostream& out, std::ostream& err) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    sis9::ReadResult result = sis9::readPackage(source, now);
    sis9::verifySignatures(result);
    if (result.decoded) {
        sis9::printPackage(result.package, out);
    }
    if (!reportProblems(result.ok,
                        result.decoded ? result.problems : std::vector<std::string>{result.error},
                        args, err)) {
        return 1;
    }
    sis9::printVerdict(result, out);
    if (!args.extract) {
        return 0;
    }
    const sis9::ExtractPlan plan = sis9::planExtraction(result.package);
    if (!announcePlan(plan.plan, args, out, err)) {
        return 1;
    }
    const ExtractResult extracted =
        sis9::extractPlanned(source, plan, pathFromUtf8(args.folder), extractOptions(source, args));
    return reportExtraction(extracted, args, out, err);
}

} // namespace

std::string quoteText(const std::string& utf8) {
    std::string out;
    bool open = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const std::uint32_t cp = nextCodePoint(utf8, i);
        // What the terminal would hide or act on (controls, bidirectional overrides) is
        // written as a pkg escape, as are the quotes.
        const std::string_view one(utf8.data() + start, i - start);
        const bool escape = cp == '"' || printable(one) != one;
        if (escape) {
            if (open) {
                out += '"';
                open = false;
            }
            out += "<" + std::to_string(cp) + ">";
        } else {
            if (!open) {
                out += '"';
                open = true;
            }
            out.append(utf8, start, i - start);
        }
    }
    if (open) {
        out += '"';
    }
    return out.empty() ? "\"\"" : out;
}

std::string describeCondition(const Condition& c) {
    if (isBinaryNode(c.type)) {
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
        return details < 4 ? std::string("FT,") + kDetails[details]
                           : "FT,details " + hex(details, 4);
    }
    case FileType::Component:
        return "component " + hex(details, 8);
    case FileType::Run:
        return "FR" + runDetails(details, true);
    case FileType::Null:
        return details == 0 ? "FN" : "FN,details " + hex(details, 4);
    case FileType::Mime:
        return "FM" + runDetails(details, false);
    }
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
    for (auto it = p.records.rbegin(); it != p.records.rend(); ++it) {
        if (it->type == RecordType::EndIf && depth > 0) {
            --depth;
        }
        const bool branch = it->type == RecordType::ElseIf || it->type == RecordType::Else;
        printRecord(p, *it, branch && depth > 0 ? depth - 1 : depth, out);
        if (it->type == RecordType::If) {
            ++depth;
        }
    }
}

int sisinfoMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Arguments args;
    int status = 0;
    if (!parseArguments(argc, argv, out, err, args, status)) {
        return status;
    }
    std::string openError;
    FileByteSource source(pathFromUtf8(args.file), openError);
    if (!source.isOpen()) {
        err << "sisinfo: error: " << printable(openError) << "\n";
        return 1;
    }
    // The first UID tells the generation apart.
    return sis9::isSis9(source) ? runSis9(source, args, out, err)
                                : runRelease6(source, args, out, err);
}

} // namespace bw::sis
