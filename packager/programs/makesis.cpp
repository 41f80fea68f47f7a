// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/makesis.h"

#include "boxwright/version.h"
#include "packager/programs/sis6/makesis.h"
#include "packager/programs/sis9/makesis.h"
#include "packager/script/sis9/parser.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>

namespace bw::sis {
namespace {

namespace fs = std::filesystem;

// A script this large is no hand- or wizard-written package script.
constexpr std::uintmax_t kMaxScriptSize = std::uintmax_t{64} * 1024 * 1024;

// Joined by the preprocessor's literal concatenation, so BW_VERSION has to be a string literal.
constexpr const char* kVersion = "makesis (Boxwright) " BW_VERSION;

// Printed on standard request by --help and after every command line error, so a new option in
// makesisMain needs its line here.
constexpr const char* kUsage =
    "usage: makesis [-h] [-v] [-s] [-d DIR] [-t TIME] [--sis6|--sis9] PKGFILE [SISFILE]\n"
    "  -h         show a summary of the package script syntax\n"
    "  -v         verbose: list every file with its sizes\n"
    "  -s         write a stub package (no file data, for files already on the phone)\n"
    "  -d DIR     also look for relative source files in DIR (-dDIR works too)\n"
    "  -t TIME    the creation time of a Symbian OS 9 package in UTC: Y,M,D,h,m,s in\n"
    "             hexadecimal, the month from 0 (-tTIME works too; default:\n"
    "             SOURCE_DATE_EPOCH when set, else now)\n"
    "  --sis9     build a Symbian OS 9 package whatever the script's lines\n"
    "  --sis6     build a package for the releases before Symbian OS 9\n"
    "             (default: the generation the script's lines are for; release 6 when\n"
    "             none says)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "PKGFILE must end in .pkg; SISFILE (default: PKGFILE with .sis) must end in .sis.\n";

// The answer to -h, which differs from --help: this covers the script language, not the command
// line.
constexpr const char* kSyntax =
    "Package script syntax (one statement may span lines; ';' starts a comment):\n"
    "  &EN,FR,...                         languages, two-letter codes or numbers (default EN)\n"
    "  #{\"name\",...},(uid),major,minor,build[,IU][,SH][,NC][,TYPE=SA|SY|SO|SC|SP|SU]\n"
    "                                     the header, one name per language\n"
    "  (uid),major,minor,build,{\"name\",...}  a dependency on another component\n"
    "  \"source\"-\"destination\"[,TYPE[,DETAILS]]  a file; TYPE is one of\n"
    "       FF  install the file (default)\n"
    "       FT  show the text while installing; TC, TS, TA or TE choose the buttons\n"
    "       FR  install and run it; RI, RR or RB, then RS and/or RW (RR and RB need RW)\n"
    "       FN  no data: a file the application creates, removed on uninstall\n"
    "       FM  open it by its MIME type: FM,\"type/subtype\"[,RS][,RW]\n"
    "  {\"src-en\" \"src-fr\" ...}-\"destination\"[,TYPE...]  one source per language\n"
    "  @\"component.sis\",(uid)               embed another package\n"
    "  {@\"en.sis\" @\"fr.sis\" ...},(uid)       embed one package per language\n"
    "  !({\"option\",...},{\"option\",...})     options the user may choose\n"
    "  +(key=value,...)                   capabilities\n"
    "  *\"key\",\"cert\"[,KEY=\"password\"]     a signature: read, but the package is written\n"
    "                                     unsigned (with a warning)\n"
    "  IF condition ... ELSEIF condition ... ELSE ... ENDIF\n"
    "       conditions: EXISTS(\"file\"), DEVCAP(n), APPCAP(n,n), NOT c, c AND c, c OR c,\n"
    "       (c), and comparisons = <> > < >= <= of variables (MachineUid, Language,\n"
    "       optionN, ...), numbers and strings\n"
    "  \"text\"<13><10>\"more\"                 <n> adds the character with code n\n"
    "Source files are looked for as written, then in -d DIR, then beside the script.\n"
    "Symbian OS 9 scripts (built when a line only they have appears, or with --sis9):\n"
    "  %{\"vendor\",...}  and  :\"unique vendor\"     both required\n"
    "  #{\"name\",...},(uid),major,minor,build[,SH][,NC][,NR][,RU][,TYPE=SA|SP|PU|PA|PP]\n"
    "  [uid],major,minor,build,{\"name\",...}  a phone the package is for (one line each)\n"
    "  (uid),major,minor,build[~major,minor,build],{\"name\",...}  a package it needs\n"
    "  +(key=value,...)  properties;  =\"file\",\"mime/type\",\"target\"  the logo\n"
    "  file options in any order: FF, FT with TC|TS|TA|TE, FR with RI|RR|RB, RS, RW, FN,\n"
    "       FM,\"type/subtype\"; conditions add PACKAGE(uid) and APPPROP(uid,key)\n"
    "  Capabilities come from each executable's header; sign the package with signsis.\n";

// Compares the end of the path with `ext`, folding only the path's ASCII capitals, so `ext` must
// be given in lower case. "APP.PKG" matches ".pkg", but a bare ".pkg" does not, because something
// must stand before the extension.
bool hasExtension(const std::string& path, std::string_view ext) {
    if (path.size() <= ext.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = path[path.size() - ext.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

} // namespace

// Loads and decodes the script, settles the generation, then passes the text to that generation's
// builder. `progress` may be null, and every use of it is guarded or passes the null on. Failures
// found here add one line to `diagnostics` and return false. A true result does not mean the list
// is empty, since warnings travel in it too.
bool buildPackage(const BuildOptions& options, std::vector<std::string>& diagnostics,
                  std::ostream* progress) {
    const fs::path pkgPath = pathFromUtf8(options.pkgPath);
    // Works on a copy of the path, so pkgPath itself keeps its extension: "app.pkg" gives
    // "app.sis" beside the script.
    fs::path sisPath = options.sisPath.empty() ? fs::path(pkgPath).replace_extension(".sis")
                                               : pathFromUtf8(options.sisPath);
    const std::string pkgName = printable(options.pkgPath);
    if (progress)
        *progress << "Processing " << pkgName << "...\n";

    std::error_code ec;
    const std::uintmax_t size = fs::file_size(pkgPath, ec);
    std::ifstream in(pkgPath, std::ios::binary);
    // `ec` has to be tested before `size` is used, because file_size returns the largest possible
    // value on failure.
    if (ec || !in) {
        diagnostics.push_back(pkgName +
                              " : error: cannot open file, check filename and access rights");
        return false;
    }
    // Checked before the buffer below is allocated, so the file's size cannot demand unlimited
    // memory.
    if (size > kMaxScriptSize) {
        diagnostics.push_back(pkgName + " : error: cannot read file: larger than 64 MiB");
        return false;
    }
    std::u16string text;
    {
        // The raw bytes live only in this inner block and are released before parsing; from here
        // on the decoded text is all that is needed.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Catches a read that fails or a file that became shorter after its size was taken. An
        // empty script passes, as zero bytes were asked for and zero arrived.
        if (static_cast<std::uintmax_t>(in.gcount()) != size) {
            diagnostics.push_back(pkgName + " : error: cannot read file");
            return false;
        }
        text = decodeText(bytes);
    }

    ParseSettings settings;
    settings.pkgName = options.pkgPath;
    // Made absolute first because a bare "app.pkg" has an empty parent path; this way the
    // directory is the current one.
    settings.pkgDir = fs::absolute(pkgPath, ec).parent_path();
    settings.searchDir = pathFromUtf8(options.searchDir);
    PackageGeneration generation = options.generation;
    // Detection runs only when the caller forced neither generation. Any answer other than
    // Symbian9 falls to release 6.
    if (generation == PackageGeneration::Detect)
        generation = sis9::detectGeneration(text).generation == sis9::Generation::Symbian9
                         ? PackageGeneration::Symbian9
                         : PackageGeneration::Release6;
    if (generation == PackageGeneration::Symbian9) {
        std::string timeError;
        // Only defaultCreationTime can fill timeError, so a bad time given in the options gets the
        // general wording below. The time is not consulted at all for a release-6 package.
        const auto created = options.creationTime.empty() ? defaultCreationTime(timeError)
                                                          : parseCreationTime(options.creationTime);
        if (!created) {
            diagnostics.push_back(
                pkgName + " : error: " + (timeError.empty() ? "invalid creation time" : timeError));
            return false;
        }
        // The builder gets the progress stream only when verbose, while the "Processing" and
        // "Created" lines appear whenever there is a stream.
        if (!buildSis9Package(text, settings, *created, sisPath, pkgName, diagnostics,
                              options.verbose ? progress : nullptr, options.stub))
            return false;
        if (progress)
            *progress << "Created " << printable(pathText(sisPath)) << "\n";
        return true;
    }

    // The text can be moved away because the Symbian OS 9 branch has already returned and nothing
    // below reads it.
    if (!buildRelease6Package(std::move(text), settings, options.stub, sisPath, pkgName,
                              diagnostics, options.verbose ? progress : nullptr))
        return false;
    if (progress)
        *progress << "Created " << printable(pathText(sisPath)) << "\n";
    return true;
}

std::string writeFault(const std::string& pkgName, int line, const std::string& error) {
    const std::string where = line > 0 ? pkgName + "(" + std::to_string(line) + ")" : pkgName;
    return where + " : error: " + printable(error);
}

// Parses the arguments from left to right, then checks the file names, then builds. --help,
// --version and -h return 0 as soon as they are met, so later arguments are not examined, but a
// bad one earlier has already ended the run. The result is 0 for a package built and 1 for a usage
// error or a failed build.
int makesisMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    BuildOptions options;
    std::vector<std::string> files;
    const auto usageError = [&](const std::string& message) {
        err << "makesis: " << message << "\n" << kUsage;
        return 1;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument count as file names, as does everything after "--",
        // which lets a name begin with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            out << kUsage;
            return 0;
        } else if (arg == "--version") {
            out << kVersion << "\n";
            return 0;
        } else if (arg == "-h" || arg == "-H") {
            out << kSyntax;
            return 0;
        } else if (arg == "--sis9") {
            // --sis9 and --sis6 set the same field, so the last one given wins.
            options.generation = PackageGeneration::Symbian9;
        } else if (arg == "--sis6") {
            options.generation = PackageGeneration::Release6;
        } else if (arg[1] == 't' || arg[1] == 'T') {
            // The value is the rest of the argument, or else the next argument, which ++i consumes
            // so that it is not taken for a file name. It is validated here even if the package
            // turns out to be release 6.
            options.creationTime = arg.size() > 2 ? arg.substr(2) : i + 1 < argc ? argv[++i] : "";
            if (!parseCreationTime(options.creationTime))
                return usageError("-t needs a time YYYY,M,D,h,m,s in hexadecimal, the month "
                                  "from 0 (read '" +
                                  printable(options.creationTime) + "')");
        } else if (arg == "-v" || arg == "-V") {
            // Matched as a whole argument, so flags cannot be run together: "-vs" ends up as an
            // unknown flag.
            options.verbose = true;
        } else if (arg == "-s" || arg == "-S") {
            options.stub = true;
        } else if (arg[1] == 'd' || arg[1] == 'D') {
            // Takes "-dDIR" or "-d DIR". A repeated -d replaces the earlier directory instead of
            // adding one.
            if (arg.size() > 2) {
                options.searchDir = arg.substr(2);
            } else if (i + 1 < argc) {
                options.searchDir = argv[++i];
            } else {
                return usageError("-d needs a directory");
            }
        } else {
            // Misspelt long options land here too, since their second character is a dash and the
            // single-letter tests above do not match it.
            return usageError("unknown flag " + arg);
        }
    }
    if (files.empty())
        return usageError("no source file specified");
    if (files.size() > 2)
        return usageError("wrong number of arguments");
    if (!hasExtension(files[0], ".pkg"))
        return usageError("invalid source file " + files[0] + " (it must end in .pkg)");
    // sisPath stays empty when only one file is named, which tells buildPackage to derive the
    // output name itself.
    options.pkgPath = files[0];
    if (files.size() == 2) {
        if (!hasExtension(files[1], ".sis"))
            return usageError("invalid destination file " + files[1] + " (it must end in .sis)");
        options.sisPath = files[1];
    }
    std::vector<std::string> diagnostics;
    const bool ok = buildPackage(options, diagnostics, &out);
    // Printed whether or not the build succeeded, because a successful one can still leave
    // warnings. Progress goes to `out` and these go to `err`.
    for (const std::string& d : diagnostics)
        err << d << "\n";
    return ok ? 0 : 1;
}

} // namespace bw::sis
