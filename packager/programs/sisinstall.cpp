// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinstall.h"

#include "boxwright/version.h"
#include "packager/install/installer.h"
#include "packager/install/phonestate.h"
#include "packager/install/textlines.h"
#include "packager/programs/sis9/sisinfo.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <ostream>
#include <string>
#include <vector>

namespace bw::sis {

namespace {

// Turns a command line into one action on a phone folder: laying it out, listing its packages,
// uninstalling one, or installing packages in turn. Arguments are first collected as plain text,
// then checked for conflicts, and only then turned into a profile, a date and answers. Laying out
// and listing need no more than the folder and perhaps a profile, so they finish before the
// session is built; uninstalling and installing share that session. The installer's outcome
// supplies both the lines to print and the exit code.
constexpr const char* kVersion = "sisinstall (Boxwright) " BW_VERSION;

constexpr const char* kUsage =
    "usage: sisinstall --phone DIR --new [--profile FILE|NAME]\n"
    "       sisinstall --phone DIR [--profile FILE|NAME] [--date YYYY-MM-DD]\n"
    "                  [--answers FILE | --yes] PACKAGE...\n"
    "       sisinstall --phone DIR --list\n"
    "       sisinstall --phone DIR --uninstall UID\n"
    "Installs packages into a folder that stands for a phone, as the phone's installer would,\n"
    "and refuses what the phone refuses; a refused package leaves the folder as it was.\n"
    "  --phone DIR      the phone folder: c/, e/, z/ (the ROM), registry/, profile.txt\n"
    "  --new            lay out an empty phone in DIR\n"
    "  --profile P      the phone: a profile file, or s60-3rd (the default) or s60-2nd\n"
    "  --date D         the phone's date, for the certificates (default today)\n"
    "  --answers FILE   the answers to the installer's questions\n"
    "  --yes            answer every question yes\n"
    "  --list           list the installed packages\n"
    "  --uninstall UID  remove a package and the patches over it\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "Exit status: 0 done, 1 damaged or unreadable package, 2 usage, 3 refused.\n";

// An empty string means that the option was not given, so an empty value, as in `--date ""`,
// counts as absent.
struct Arguments {
    std::string phone, profile, date, answers, uninstall;
    bool make = false, list = false, yes = false;
    std::vector<std::string> packages;
};

bool readFile(const std::string& path, std::string& out) {
    return install::readWholeFile(pathFromUtf8(path), out);
}

std::optional<install::Profile> loadProfile(const std::string& given, std::string& error) {
    // Built-in names are tried first, so a file whose name matches one is not read.
    if (auto builtin = install::builtinProfile(given)) {
        return builtin;
    }
    std::string text;
    if (!readFile(given, text)) {
        error = printable(given) + ": cannot be read, and no built-in profile has this name";
        return std::nullopt;
    }
    install::ProfileResult read = install::parseProfile(text);
    if (!read.profile) {
        error = printable(given) + ": " + read.error;
    }
    // On a parse failure this is empty and `error` has been set above, which is what the caller
    // tests.
    return read.profile;
}

void print(std::ostream& to, const install::Outcome& o) {
    for (const std::string& line : o.lines) {
        to << line << "\n";
    }
}

} // namespace

int sisinstallMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    // Returns the exit code 2, so that callers can report and leave in one statement.
    const auto usage = [&](const std::string& message) {
        err << "sisinstall: " << message << "\n" << kUsage;
        return 2;
    };
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options with a value share one path through a pointer to their field. The next argument
        // is taken whatever it looks like, so `--phone --list` names a folder "--list". A repeated
        // option keeps its last value.
        std::string* value = arg == "--phone"       ? &a.phone
                             : arg == "--profile"   ? &a.profile
                             : arg == "--date"      ? &a.date
                             : arg == "--answers"   ? &a.answers
                             : arg == "--uninstall" ? &a.uninstall
                                                    : nullptr;
        if (value != nullptr) {
            if (i + 1 >= argc) {
                return usage(arg + " needs a value");
            }
            *value = argv[++i];
        } else if (arg == "--new") {
            a.make = true;
        } else if (arg == "--list") {
            a.list = true;
        } else if (arg == "--yes") {
            a.yes = true;
        } else if (arg == "--help") {
            // Leaves at once, so --help and --version work without --phone, but an error in an
            // earlier argument is reported instead.
            out << kUsage;
            return 0;
        } else if (arg == "--version") {
            out << kVersion << "\n";
            // The size test lets a lone "-" through as a package name.
            return 0;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return usage("unknown option " + printable(arg));
        } else {
            a.packages.push_back(arg);
        }
    }
    if (a.phone.empty()) {
        return usage("--phone DIR is required");
    }
    // Counts kinds of action, not packages: three packages give 1, while --list with one package
    // gives 2 and is refused.
    const int actions = (a.make ? 1 : 0) + (a.list ? 1 : 0) + (a.uninstall.empty() ? 0 : 1) +
                        (a.packages.empty() ? 0 : 1);
    if (actions != 1) {
        return usage("give one of --new, --list, --uninstall UID or packages");
    }
    if (a.yes && !a.answers.empty()) {
        return usage("--answers and --yes exclude each other");
    }
    const std::filesystem::path phone = pathFromUtf8(a.phone);
    std::string error;
    std::optional<install::Profile> profile;
    // Loaded before any action runs, so an unreadable profile ends even --list with a usage error,
    // before the phone folder is touched.
    if (!a.profile.empty()) {
        profile = loadProfile(a.profile, error);
        if (!profile) {
            return usage(error);
        }
    }
    if (a.make) {
        const install::Outcome made =
            install::newPhone(phone, profile ? *profile : *install::builtinProfile("s60-3rd"));
        print(made.status == install::Status::Done ? out : err, made);
        // The enum's numeric value is the exit code here and below, so its numbers must agree with
        // the list in kUsage.
        return static_cast<int>(made.status);
    }
    if (a.list) {
        const install::Outcome listed = install::listPackages(phone);
        print(listed.status == install::Status::Done ? out : err, listed);
        return static_cast<int>(listed.status);
    }
    install::Session session;
    session.phone = phone;
    // Without --profile, the phone folder supplies its own profile; one given on the command line
    // takes precedence for this run.
    if (!profile) {
        profile = install::phoneProfile(phone, error);
        if (!profile) {
            return usage(error);
        }
    }
    session.profile = *profile;
    session.date = phone::today();
    if (!a.date.empty()) {
        const auto date = phone::parseDate(a.date);
        if (!date) {
            return usage("--date takes YYYY-MM-DD, not " + printable(a.date));
        }
        session.date = *date;
    }
    session.answers.yes = a.yes;
    if (!a.answers.empty()) {
        std::string text;
        if (!readFile(a.answers, text)) {
            return usage(printable(a.answers) + ": cannot be read");
        }
        install::AnswersResult read = install::parseAnswers(text);
        if (!read.answers) {
            return usage(printable(a.answers) + ": " + read.error);
        }
        // Replaces the whole answers object, including the `yes` set just above. Nothing is lost,
        // because --yes together with --answers was refused earlier.
        session.answers = *read.answers;
    }
    // Signature checking is handed to the installer as a callback. The lambda returns nothing, so
    // what it finds must reach the installer through `r`.
    session.verify = [](sis9::ReadResult& r) { sis9::verifySignatures(r); };
    if (!a.uninstall.empty()) {
        const auto uid = install::parseNumber(a.uninstall);
        if (!uid) {
            return usage("--uninstall takes a UID, not " + printable(a.uninstall));
        }
        const install::Outcome removed = install::uninstallPackage(session, *uid);
        print(removed.status == install::Status::Done ? out : err, removed);
        return static_cast<int>(removed.status);
    }
    // Packages are installed in the order given, all with the same session. If the second of three
    // is refused, the first stays installed, the third is not tried, and the second's status is
    // returned.
    int status = 0;
    for (const std::string& package : a.packages) {
        const install::Outcome done = install::installPackage(session, pathFromUtf8(package));
        print(done.status == install::Status::Done ? out : err, done);
        if (done.status != install::Status::Done) {
            status = static_cast<int>(done.status);
            break; // what follows may need what was refused
        }
    }
    return status;
}

} // namespace bw::sis
