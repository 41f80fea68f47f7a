// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinfo.h"

#include "boxwright/version.h"
#include "packager/phone/packagefacts.h"
#include "packager/phone/verdict.h"
#include "packager/programs/sis6/sisinfo.h"
#include "packager/programs/sis9/sisinfo.h"
#include "packager/programs/sisinfo_extract.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string_view>

namespace bw::sis {

using namespace decoded;

namespace {

// Runs the command line tool: it reads the arguments, opens the package, picks the path for its
// generation, lists and checks the package, and extracts it on request. Both paths keep one order:
// listing, problems, verdict, phone section, then extraction. A damaged package stops after its
// problems, so the later steps see sound packages only. The exit status is passed back as a return
// value through each step, with a failed extraction outranking a phone's refusal. Text from the
// package is quoted by quoteText, which the listings share.
constexpr const char* kVersion = "sisinfo (Boxwright) " BW_VERSION;

// Decodes one UTF-8 sequence at `i`; an invalid byte stands for itself.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. A stray
    // continuation byte, 0x80 to 0xBF, counts as a byte on its own.
    std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the string is not read past it. Its lead byte is taken
    // alone.
    if (i + extra >= s.size()) {
        extra = 0;
    }
    // The mask drops the length bits of the lead byte. For C3 A9 it is 0x1F, which leaves 3, and
    // the loop makes 3 * 64 + 0x29 = 233.
    std::uint32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Moves past the lead byte alone, so the bytes after it are decoded afresh. Each path
            // through this function advances `i` by at least one, and the loop in quoteText relies
            // on that to end.
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    i += extra + 1;
    return cp;
}

void printUsage(std::ostream& out) {
    out << "Usage: sisinfo [--date YYYY-MM-DD] [--phone] [-x DIR [-o]] FILE.sis\n"
           "Lists an installation package and checks it. A legacy (pre-9) package: UID4, the\n"
           "checksum, that every pointer and length lies inside the file, and that every file\n"
           "body inflates to its original length. A Symbian OS 9 package: the UID checksum, both\n"
           "CRCs, that every field lies inside its parent, every file's size and SHA-1, every\n"
           "signature against its certificate. Then, under \"On a phone:\", what a phone's\n"
           "installer makes of a sound package: what it refuses, what it asks the user, and\n"
           "notes, each with the phone's own message where known and what to do (signing,\n"
           "certificate dates, UID, SID and vendor ID ranges, capabilities, data caging,\n"
           "executable names, the package type, the phones each generation installs on).\n"
           "  --date YYYY-MM-DD  judge the certificates by this date (default: today, UTC)\n"
           "  --phone    exit with 3 when a phone refuses the package\n"
           "  -x DIR     also extract the files below DIR (destination paths without the drive);\n"
           "             nothing is written outside DIR, no link inside it is followed, and a\n"
           "             body shared by several lines is written once\n"
           "  -o         with -x: replace files that exist (never the package being read)\n"
           "  --help     show this text\n"
           "  --version  show the version\n"
           "Exit status: 0 when the package is sound, whatever a phone would make of it; 1 when\n"
           "it is damaged or on error; with --phone, 3 when it is sound and a phone refuses it.\n";
}

// Returns the exit status so that callers can report and set it in one statement. The usage text
// goes to the error stream here, and to the output for --help.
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
    bool phone = false; // exit 3 when a phone refuses the package
    std::optional<phone::Date> date;
};

// The status of a sound package that a phone refuses, with --phone.
constexpr int kPhoneRefuses = 3;

// False when there is nothing to read: help, version, or a usage error (`status` says which).
bool parseArguments(int argc, char** argv, std::ostream& out, std::ostream& err, Arguments& args,
                    int& status) {
    // Turned off by "--", after which a package whose name begins with a dash can be given.
    bool options = true;
    // The loop returns early for help and version with status 0. The other early returns take
    // theirs from usageError.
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
        } else if (options && a == "--phone") {
            args.phone = true;
        } else if (options && (a == "--date" || a.rfind("--date=", 0) == 0)) {
            if (args.date) {
                status = usageError(err, "--date given twice");
                return false;
            }
            // Longer than 6 characters means the "--date=" form, whose value starts at index 7.
            // Exactly 6 is the bare "--date", which takes the next argument and steps `i` over it
            // so that it is not read as the package. With no argument left the text stays empty.
            std::string text = a.size() > 6 ? a.substr(7) : "";
            if (a.size() == 6 && i + 1 < argc) {
                text = argv[++i] != nullptr ? argv[i] : "";
            }
            args.date = phone::parseDate(text);
            if (!args.date) {
                status = usageError(
                    err, "--date needs a day of the calendar as YYYY-MM-DD, not \"" + text + "\"");
                return false;
            }
        } else if (options && a.rfind("-x", 0) == 0) {
            if (args.extract) {
                status = usageError(err, "-x given twice");
                return false;
            }
            // Both "-xDIR" and "-x DIR" are accepted. Since any argument that begins with "-x"
            // lands here, this branch must come before the one for unknown options.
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
            // The length test lets a lone "-" through to be taken as a file name.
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
    // Tested after the loop because the options may come in any order: "-o -x DIR" is valid.
    if (args.overwrite && !args.extract) {
        status = usageError(err, "-o needs -x");
        return false;
    }
    return true;
}

// Hands the identity and path of the open package to the extraction, so that -o cannot replace the
// file still being read.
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
    // A single problem makes the status 1, even when other files were written and have been
    // reported above.
    return extracted.problems.empty() ? 0 : 1;
}

// The problems of a package, and whether extraction may go on.
bool reportProblems(bool ok, const std::vector<std::string>& problems, const Arguments& args,
                    std::ostream& err) {
    // Problems go to the error stream, each with the package's name. `ok` is returned as it came
    // in, and the callers stop when it is false, which is what makes the "nothing extracted" line
    // true.
    for (const std::string& problem : problems) {
        err << printable(args.file) << ": error: " << problem << "\n";
    }
    if (!ok && args.extract) {
        err << printable(args.file) << ": nothing extracted: the package is damaged\n";
    }
    return ok;
}

// The "On a phone:" section; the status so far, or kPhoneRefuses with --phone when a phone
// refuses the package.
int printPhone(const phone::InstallInput& input, const Arguments& args, std::ostream& out) {
    // One date serves both the check and the printed section, so they cannot disagree when the day
    // changes in between.
    const phone::Date date = args.date ? *args.date : phone::today();
    const std::vector<phone::Finding> findings = phone::checkInstall(input, date);
    phone::printVerdict(findings, date, out);
    // The section is printed in any case. Only with --phone does a refusal change the status to 3;
    // otherwise it is 0.
    return args.phone && phone::refuses(findings) ? kPhoneRefuses : 0;
}

// The extraction's status wins over the phone's verdict: a failed extraction is an error.
int worst(int extraction, int phoneStatus) {
    return extraction != 0 ? extraction : phoneStatus;
}

// Says what the plan writes, before a byte is; false when it does not fit in the room left.
bool announcePlan(const ExtractPlan& plan, const Arguments& args, std::ostream& out,
                  std::ostream& err) {
    const std::filesystem::path target = pathFromUtf8(args.folder);
    out << "Extracting " << plan.files.size() << (plan.files.size() == 1 ? " file, " : " files, ")
        << byteCount(plan.bytes) << ", below " << printable(args.folder) << "\n";
    // An empty text means that the plan fits. The room is measured for the same path the
    // extraction gets, and the byte count holds a shared body once.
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
    // A damaged package is still listed when it could be decoded, so the errors that follow can be
    // read against the listing.
    if (result.decoded) {
        printPackage(result.package, out);
    }
    if (!reportProblems(result.ok, result.problems, args, err)) {
        return 1;
    }
    printVerdict(result, out);
    const int phoneStatus = printPhone(phone::describePackage(source, result.package), args, out);
    if (!args.extract) {
        return phoneStatus;
    }
    // Being a stub is not an error even with -x: the phone's verdict alone decides the status.
    if (result.package.stub) {
        out << "Nothing to extract: a stub holds no file data.\n";
        return phoneStatus;
    }
    const std::filesystem::path target = pathFromUtf8(args.folder);
    // The plan is complete before anything is written, so a lack of room is found while the folder
    // is still untouched.
    const ExtractPlan plan = planExtraction(result.package);
    if (!announcePlan(plan, args, out, err)) {
        return 1;
    }
    const ExtractResult extracted =
        extractPlanned(source, result.package, plan, target, extractOptions(source, args));
    return worst(reportExtraction(extracted, args, out, err), phoneStatus);
}

int runSis9(FileByteSource& source, const Arguments& args, std::ostream& out, std::ostream& err) {
    sis9::ReadResult result = sis9::readPackage(source);
    // Must come before the listing, which prints each signature's mark, and before the problems
    // are reported, since a bad signature adds to them. It changes the result, which is therefore
    // not const.
    sis9::verifySignatures(result);
    if (result.decoded) {
        sis9::printPackage(result.package, out);
    }
    // A package that could not be decoded is reported through its one error text. A decoded one
    // gives the full list, including the signature faults.
    if (!reportProblems(result.ok,
                        result.decoded ? result.problems : std::vector<std::string>{result.error},
                        args, err)) {
        return 1;
    }
    sis9::printVerdict(result, out);
    const int phoneStatus = printPhone(phone::describePackage(source, result.package), args, out);
    if (!args.extract) {
        return phoneStatus;
    }
    // The plan points into result.package, so `result` has to stay in scope until the extraction
    // below returns.
    const sis9::ExtractPlan plan = sis9::planExtraction(result.package);
    if (!announcePlan(plan.plan, args, out, err)) {
        return 1;
    }
    const ExtractResult extracted =
        sis9::extractPlanned(source, plan, pathFromUtf8(args.folder), extractOptions(source, args));
    return worst(reportExtraction(extracted, args, out, err), phoneStatus);
}

} // namespace

// Writes text as quoted runs with escapes between them, in the manner of pkg strings. The text a"b
// becomes "a"<34>"b": the quote closes the run, its code stands outside, and a new run opens.
std::string quoteText(const std::string& utf8) {
    std::string out;
    bool open = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const std::uint32_t cp = nextCodePoint(utf8, i);
        // What the terminal would hide or act on (controls, bidirectional overrides) is
        // written as a pkg escape, as are the quotes.
        const std::string_view one(utf8.data() + start, i - start);
        // printable changes what must not reach the terminal as it is, so a sequence that comes
        // back different needs an escape. It is asked about one sequence at a time, so ordinary
        // characters beside a control stay readable.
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
    // Empty text would otherwise vanish from the listing, so it shows as an empty pair of quotes.
    return out.empty() ? "\"\"" : out;
}

int sisinfoMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Arguments args;
    int status = 0;
    // False does not mean failure: for help and version the status is 0, so it is returned as
    // parseArguments set it.
    if (!parseArguments(argc, argv, out, err, args, status)) {
        return status;
    }
    std::string openError;
    FileByteSource source(pathFromUtf8(args.file), openError);
    // Tested before the generation is looked up, because that already reads from the source.
    if (!source.isOpen()) {
        err << "sisinfo: error: " << printable(openError) << "\n";
        return 1;
    }
    // The first UID tells the generation apart.
    return sis9::isSis9(source) ? runSis9(source, args, out, err)
                                : runRelease6(source, args, out, err);
}

} // namespace bw::sis
