// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/signsis.h"

#include "boxwright/version.h"
#include "fileio/fileio.h"
#include "fileio/pathlock.h"
#include "fileio/readfile.h"
#include "fileio/secret.h"
#include "packager/sign/makecert.h"
#include "packager/sign/outputfile.h"
#include "packager/sign/packagecontroller.h"
#include "packager/sign/passphrase.h"
#include "packager/sign/pem.h"
#include "packager/sis9/der.h"
#include "packager/sis9/fields.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace bw::sis {

namespace {

// Runs the signsis command line: signsisMain reads the arguments into flags, a passphrase source
// and a file list, checks that they fit together, and hands over to signing, unsigning, listing or
// certificate making. The package paths share an Opened, which carries the lock, the open input,
// the controller and the layout of its signature chains. Signing and unsigning derive new
// controller bytes from these and pass both to writeOut. Helpers return false with a text in
// `error`; the function that picks the exit code prints it with the "signsis: " prefix. Checks
// come before writing, so a refused run leaves the existing files as they were.
constexpr const char* kVersion = "signsis (Boxwright) " BW_VERSION;

// Goes to `out` for --help and to `err` after a usage error. The defaults named here are plain
// text: a change to kCertificateDefaultBits, for one, has to be repeated in it.
constexpr const char* kUsage =
    "usage: signsis [PASSPHRASE-OPTION] IN OUT CERT KEY [PASSPHRASE]\n"
    "       signsis -u IN [OUT]\n"
    "       signsis -o IN\n"
    "       signsis --make-cert CERT KEY --cn NAME [OPTIONS]\n"
    "Signs a Symbian OS 9 package (.sis, .sisx) with a certificate and its private key\n"
    "(RSA or DSA, PEM or DER, the key plain or protected by a passphrase). A package that is\n"
    "signed already gets a further signature, which covers the earlier ones. A protected key's\n"
    "passphrase is asked on the terminal when none is given.\n"
    "  --passphrase-fd N       read the key's passphrase from the first line of descriptor N\n"
    "  --passphrase-file FILE  read it from the first line of FILE\n"
    "  --passphrase TEXT       give it as TEXT, which other users can read (as PASSPHRASE)\n"
    "  -u             remove the last signature (OUT defaults to IN)\n"
    "  -o             list the signatures and their certificates, and check each signature\n"
    "  --make-cert    make a self-signed certificate CERT and its RSA key KEY:\n"
    "  --cn NAME      the name the phone shows as the supplier (required)\n"
    "  --org NAME     the organisation\n"
    "  --unit NAME    the organisational unit\n"
    "  --country CC   the two-letter country code\n"
    "  --email ADDR   the e-mail address\n"
    "  --days N       the validity in days from now (default 3650)\n"
    "  --valid-from YYYY-MM-DD  the first day of validity (UTC; default today)\n"
    "  --valid-to YYYY-MM-DD    the last day of validity (UTC), in place of --days\n"
    "  --bits N       the RSA key size (default 2048)\n"
    "                 a passphrase given as above protects the key (AES-256)\n"
    "  --der          write the certificate as DER (default PEM)\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

// Follows "is self-signed: " in sign and "warning: " in makeCertificate, so it starts in lower
// case and ends without a newline, which both callers add.
constexpr const char* kSelfSignedWarning =
    "a self-signed package installs only on phones whose\n"
    "  installation setting allows all software, after an untrusted-supplier warning, and only\n"
    "  with user capabilities (LocalServices, NetworkServices, ReadUserData, WriteUserData,\n"
    "  UserEnvironment and, from S60 3rd edition FP2 on, Location)";

// A credential or package file read whole, refused beyond `limit` bytes.
bool readSmallFile(const std::string& name, std::uint64_t limit, Bytes& bytes, std::string& error) {
    const std::filesystem::path path = pathFromUtf8(name);
    std::error_code ec;
    // Tested before the size, which means something only for a regular file. A set `ec` tells a
    // failed query from a path that is there but is, say, a folder.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = printable(name) + ": " + (ec ? ec.message() : "not a regular file");
        return false;
    }
    // The size is compared before the buffer is allocated, so a huge file costs no memory. A file
    // of exactly `limit` bytes passes; one byte more is refused.
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) {
        error = printable(name) + ": " +
                (ec ? ec.message() : "larger than " + std::to_string(limit) + " bytes");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The old contents of `bytes` are replaced, which lets a caller use one buffer for several
    // files. The read asks for exactly `size` bytes: a file that shrank in between fails as a
    // short read, while an empty file succeeds and leaves `bytes` empty.
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = printable(name) + ": cannot be read";
        return false;
    }
    return true;
}

// Whether both names lead to one file (by identity, not by name: links and other spellings
// of a path included).
bool sameFile(const std::string& a, const std::string& b) {
    // `first` is tested on its own because two names that lead nowhere both have an empty identity
    // and would otherwise compare equal. An output that does not exist yet is therefore never the
    // same file as an input.
    const auto first = fileio::identityOf(pathFromUtf8(a));
    return first && first == fileio::identityOf(pathFromUtf8(b));
}

// A package as the commands hold it while they work. Members are destroyed in reverse order, so
// the lock, declared first, is released last, after the source is gone.
struct Opened {
    // Held from before the package is read until its replacement is in place, when the
    // package is written over itself: a second run on it waits, then reads what this one wrote.
    std::unique_ptr<fileio::PathLock> lock;
    // writeSignable reads from it as well as from `package`, so it has to stay open until that
    // call returns; writeOut then resets it.
    std::unique_ptr<FileByteSource> source;
    SignablePackage package;
    // Read from `package.controller` and used together with those same bytes. It does not describe
    // a controller that has had a chain added or removed.
    ControllerLayout layout;
};

// Reads the package `name`. With `waitNote`, for a package written over itself, it is locked
// first, and a wait for another holder is said there.
bool openPackage(const std::string& name, Opened& opened, std::string& error,
                 std::ostream* waitNote = nullptr) {
    if (waitNote != nullptr) {
        const auto note = [&] {
            *waitNote << "signsis: " << printable(name)
                      << ": another program is writing it; waiting until it has\n"
                      << std::flush;
        };
        // The lock is taken before the source is opened, so what is read below is the state the
        // previous holder left. Opening first could read a package that is about to be replaced.
        opened.lock = std::make_unique<fileio::PathLock>(pathFromUtf8(name), error, note);
        if (!opened.lock->held()) {
            error = printable(error);
            return false;
        }
    }
    opened.source = std::make_unique<FileByteSource>(pathFromUtf8(name), error);
    if (!opened.source->isOpen()) {
        error = printable(error);
        return false;
    }
    // The layout is read from the controller that readSignable fills in, so the second call runs
    // only when the first has succeeded.
    if (!readSignable(*opened.source, opened.package, error) ||
        !readControllerLayout(opened.package.controller, opened.layout, error)) {
        error = printable(name) + ": " + error;
        return false;
    }
    // The contents must end exactly where the file ends. A file of 5004 bytes whose contents end
    // at 5000 is refused, with 5000 as the offset reported.
    if (opened.package.contentsEnd != opened.source->size()) {
        error = printable(name) + ": offset " + hex(opened.package.contentsEnd) +
                ": bytes after the package's contents";
        return false;
    }
    return true;
}

// A package that is to be written again: whole, as sisinfo reads it.
bool openSoundPackage(const std::string& name, Opened& opened, std::string& error,
                      std::ostream* waitNote = nullptr) {
    // Opening comes first because the soundness check works on the open source, under the lock if
    // one was asked for. Signing and unsigning go through here; show calls openPackage directly,
    // so a package that fails only this check can still be listed.
    if (!openPackage(name, opened, error, waitNote)) {
        return false;
    }
    if (!packageIsSound(*opened.source, error)) {
        error = printable(name) + ": the package is damaged (" + printable(error) +
                "); sisinfo tells more, and nothing was written";
        return false;
    }
    return true;
}

// A certificate counts as expired only once `notAfter` lies before the current time; in the very
// second of `notAfter` it carries no mark yet.
void printCertificate(const Certificate& c, std::ostream& out) {
    out << "    Subject: " << printable(c.subject) << "\n"
        << "    Issuer: " << printable(c.issuer) << "\n"
        << "    Valid from " << c.notBefore.text() << " to " << c.notAfter.text()
        << (c.notAfter < utcNow() ? " (expired: phones refuse it)" : "") << "\n"
        << "    Key: " << (c.keyType == KeyType::Rsa ? "RSA " : "DSA ") << c.keyBits() << " bits"
        << (c.selfIssued() ? ", self-signed" : "") << "\n";
}

// Lists the chains in stored order and verifies the signatures on the way. The exit code is 0 for
// an unsigned package or when every signature holds, and 1 when one fails or something cannot be
// read.
int show(const std::string& name, std::ostream& out, std::ostream& err) {
    Opened opened;
    std::string error;
    if (!openPackage(name, opened, error)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    const Bytes& controller = opened.package.controller;
    if (opened.layout.chains.empty()) {
        out << printable(name) << ": not signed\n";
        return 0;
    }
    bool allHold = true;
    for (std::size_t i = 0; i < opened.layout.chains.size(); ++i) {
        StoredChain chain;
        // A chain that cannot be read ends the listing with an error, though the chains before it
        // have been printed by then.
        if (!readChain(controller, opened.layout.chains[i], chain, error)) {
            err << "signsis: " << printable(name) << ": " << error << "\n";
            return 1;
        }
        // The covered bytes depend on the position of the chain, so they are worked out anew for
        // each index; a later signature covers the earlier ones too.
        const Bytes covered = signedBytesOfChain(controller, opened.layout, i);
        out << "Signature " << i + 1 << " (over " << covered.size() << " bytes)\n";
        for (const SignatureValue& s : chain.signatures) {
            // The first certificate of a chain is the signer's, so its key does the verifying. The
            // others are only printed.
            const bool holds =
                verifyData(chain.certificates.front(), s, covered.data(), covered.size());
            // Failures are collected instead of ending the loop, so one bad signature does not
            // hide the verdict on the next.
            allHold = allHold && holds;
            out << "  " << printable(algorithmName(s.oid)) << ", " << s.blob.size()
                << " bytes: " << (holds ? "verifies" : "DOES NOT VERIFY") << "\n";
        }
        for (std::size_t k = 0; k < chain.certificates.size(); ++k) {
            out << "  Certificate " << k + 1 << "\n";
            printCertificate(chain.certificates[k], out);
        }
    }
    return allHold ? 0 : 1;
}

// Whether an existing file at `name` is a package, which an output may replace; anything else
// there (a key, a certificate, a text) is someone's data that a mistyped call would destroy.
bool replaceable(const std::string& name, std::string& error) {
    const std::filesystem::path path = pathFromUtf8(name);
    // Without an identity there is no file under this name, and the output simply creates it.
    if (!fileio::identityOf(path)) {
        return true; // nothing there to lose
    }
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    std::uint8_t head[4] = {};
    // The first four bytes, read as a little-endian number, must be the package UID. A file
    // shorter than four bytes, an empty one included, gives a short read and is refused, as is one
    // that cannot be opened.
    if (file && std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
        le32(head) == sis9::kUid1) {
        return true;
    }
    error = printable(name) +
            ": exists and is not a Symbian OS 9 package, which is all that signsis replaces; "
            "remove it or choose another name";
    return false;
}

// The package with a new controller into `name`, which may be the package itself.
int writeOut(Opened& opened, const Bytes& controller, const std::string& name, std::ostream& err) {
    std::string error;
    // Asked before the output is begun, so a refused name is left untouched.
    if (!replaceable(name, error)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    OutputFile out(pathFromUtf8(name));
    if (!writeSignable(*opened.source, opened.package, controller, out, error)) {
        err << "signsis: " << printable(error) << "\n";
        return 1;
    }
    // `name` may be the file that this source still has open, and on Windows an open file can keep
    // another from taking its place, so the source goes before finish. It is null from here on,
    // which makes writeOut a one-time call for an Opened. The lock stays with the caller's Opened
    // until after the replacement.
    opened.source.reset();
    if (!out.finish(error)) {
        err << "signsis: " << printable(error) << "\n";
        return 1;
    }
    return 0;
}

// Takes off one chain per run: a package signed three times keeps two signatures. Without an OUT
// argument `outName` equals `in`, so the package is locked and written over itself. An unsigned
// package is an error and nothing is written.
int unsign(const std::string& in, const std::string& outName, std::ostream& err) {
    Opened opened;
    std::string error;
    if (!openSoundPackage(in, opened, error, sameFile(in, outName) ? &err : nullptr)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    if (opened.layout.chains.empty()) {
        err << "signsis: " << printable(in) << ": the package is not signed\n";
        return 1;
    }
    const Bytes controller = controllerWithoutLastChain(opened.package.controller, opened.layout);
    return writeOut(opened, controller, outName, err);
}

// Loads the chain and the key and checks that they belong together. `chain` may be filled although
// a later step fails, so the outputs count only when this returns true.
bool loadCredentials(const std::string& certName, const std::string& keyName,
                     const PassphraseSource& source, std::vector<Certificate>& chain,
                     PrivateKey& key, std::string& error) {
    std::string passphrase;
    if (!readPassphrase(source, passphrase, error)) {
        error = "the passphrase: " + error;
        return false;
    }
    Bytes bytes;
    if (!readSmallFile(certName, kCredentialMaxBytes, bytes, error)) {
        return false;
    }
    if (!readCertificates(bytes, chain, error)) {
        error = printable(certName) + ": " + error;
        return false;
    }
    if (!readSmallFile(keyName, kCredentialMaxBytes, bytes, error)) {
        return false;
    }
    // The first try uses whatever passphrase was given, which may be none; only the fault it
    // returns tells whether the key is protected. A plain key is thus read without a question.
    KeyResult result = readPrivateKey(bytes, passphrase);
    // The question is asked only if no passphrase option was used and the input is a terminal. A
    // script without a terminal goes on to the error below instead of waiting for an answer.
    if (result.fault == KeyFault::NeedsPassphrase && source.kind == PassphraseSource::Kind::None &&
        fileio::inputIsTerminal()) {
        if (!fileio::readHiddenLine("Passphrase of " + printable(keyName) + ": ",
                                    kPassphraseMaxBytes, passphrase, error)) {
            error = "the passphrase: " + error;
            return false;
        }
        // There is one more try and no loop: a mistyped passphrase ends the run with the fault
        // from this call.
        result = readPrivateKey(bytes, passphrase);
    }
    if (result.fault != KeyFault::None) {
        error = printable(keyName) + ": " + result.error;
        if (result.fault == KeyFault::NeedsPassphrase) {
            // When a source was named, a key that still needs a passphrase means that the source
            // gave an empty one, so the advice on how to give it would not help.
            error += source.kind == PassphraseSource::Kind::None
                         ? "; give its passphrase after the key or, unseen by other users, "
                           "with --passphrase-file FILE or --passphrase-fd N"
                         : "; the passphrase given is empty";
        }
        return false;
    }
    key = result.key;
    // The key is compared with the first certificate only, so the signer's certificate has to lead
    // the file. If its issuer comes first, the run stops here and the message shows the issuer's
    // subject.
    if (!keyMatches(chain.front(), key)) {
        error = printable(keyName) + ": not the key of the certificate " + printable(certName) +
                " (" + printable(chain.front().subject) + ")";
        return false;
    }
    // sisinfo and the phone refuse a chain whose links do not verify: none goes into a package.
    if (const std::string fault = chainFault(chain); !fault.empty()) {
        error = printable(certName) + ": the certificate chain is broken: " + printable(fault);
        return false;
    }
    return true;
}

// `files` holds IN, OUT, CERT and KEY, in that order; a fifth entry, the passphrase, has already
// been moved into `source`. The steps up to writeOut can refuse without having written anything;
// those after it only add warnings.
int sign(const std::vector<std::string>& files, const PassphraseSource& source, std::ostream& err,
         const AfterSigning& afterSigning) {
    // Arguments in the wrong order must not cost the user the key.
    for (std::size_t i = 2; i < 4; ++i) {
        // Index 2 is the certificate and index 3 the key. The test is on identity, so an OUT that
        // is a link to the key is caught too.
        if (sameFile(files[1], files[i])) {
            err << "signsis: " << printable(files[1]) << ": the output would replace the "
                << (i == 2 ? "certificate" : "key") << "\n";
            return 1;
        }
    }
    std::vector<Certificate> chain;
    PrivateKey key;
    std::string error;
    // Done before the package is opened, so the package is not kept locked while the user types a
    // passphrase.
    if (!loadCredentials(files[2], files[3], source, chain, key, error)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    Opened opened;
    if (!openSoundPackage(files[0], opened, error, sameFile(files[0], files[1]) ? &err : nullptr)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    // The limit is checked before signing, because one more chain would exceed it.
    if (opened.layout.chains.size() == kMaxSignatureChains) {
        err << "signsis: " << printable(files[0]) << ": signed " << kMaxSignatureChains
            << " times already, as often as a package may be\n";
        return 1;
    }
    const Bytes& controller = opened.package.controller;
    // These bytes are taken before the new chain exists, since a signature cannot cover itself.
    // The same bytes serve for signing and for the check that follows.
    const Bytes covered = signedBytesForNewChain(controller, opened.layout);
    SignatureValue signature;
    if (!signData(key, covered.data(), covered.size(), signature, error)) {
        err << "signsis: " << printable(files[3]) << ": " << error << "\n";
        return 1;
    }
    // A damaged key can give a signature that does not hold; no package carries one.
    if (!verifyData(chain.front(), signature, covered.data(), covered.size())) {
        err << "signsis: " << printable(files[3])
            << ": the signature made with this key does not verify: the key is damaged\n";
        return 1;
    }
    const Bytes signedController =
        controllerWithChain(controller, opened.layout, chainField(signature, chain));
    // The final size is known only once the signature and the certificates are in place. A
    // controller of exactly kControllerMaxBytes passes.
    if (signedController.size() > kControllerMaxBytes) {
        err << "signsis: " << printable(files[0]) << ": the signed controller would be larger than "
            << kControllerMaxBytes << " bytes\n";
        return 1;
    }
    // From here on the signed package is in place, so the expiry and self-signed warnings below
    // leave the exit code at 0.
    if (writeOut(opened, signedController, files[1], err) != 0) {
        return 1;
    }
    const Certificate& signer = chain.front();
    // The check after signing judges the dates on the phone's terms; say it here only without it.
    if (!afterSigning && signer.notAfter < utcNow()) {
        err << "signsis: warning: " << printable(files[2]) << " expired on "
            << signer.notAfter.text() << ": phones refuse the package\n";
    }
    if (signer.selfIssued()) {
        err << "signsis: warning: " << printable(files[2])
            << " is self-signed: " << kSelfSignedWarning << "\n";
    }
    // An empty std::function tests false, which is how a caller without a follow-up check gets
    // here. The callback returns nothing and so cannot change the exit code.
    if (afterSigning) {
        afterSigning(pathFromUtf8(files[1]), err);
    }
    return 0;
}

bool writeNewFile(const std::filesystem::path& path, const std::string& bytes, bool secret,
                  std::string& error) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing also counts as
    // existing, and the file is not written through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        error = pathText(path) + ": exists already; remove it or choose another name";
        return false;
    }
    OutputFile out(path);
    // Each step runs only if the one before it succeeded, and finish comes last, after the bytes
    // are written. `error` then holds the text of the step that failed; callers pass it through
    // printable.
    return out.open(error, secret) &&
           out.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error) &&
           out.finish(error);
}

// Accepts digits only, so "-5", "+5" and " 5" are refused. Nine digits give at most 999999999,
// which fits a 32-bit unsigned, so stoul cannot throw. On failure `value` keeps what it had.
bool number(const std::string& text, unsigned& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = static_cast<unsigned>(std::stoul(text));
    return true;
}

// Parses its own options from index `first`, then checks the request and both names before it asks
// for the passphrase and generates the key. The key is written before the certificate.
int makeCertificate(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
    const auto usageError = [&](const std::string& message) {
        err << "signsis: " << message << "\n" << kUsage;
        return 1;
    };
    CertificateRequest request;
    unsigned bits = kCertificateDefaultBits;
    PassphraseSource source;
    bool derOutput = false;
    std::vector<std::string> files;
    std::optional<std::int64_t> validFrom;
    std::optional<std::int64_t> validTo;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Points at the request field that the next argument fills, or is null if this argument is
        // not one of the text options.
        std::string* text = arg == "--cn"        ? &request.commonName
                            : arg == "--org"     ? &request.organisation
                            : arg == "--unit"    ? &request.unit
                            : arg == "--country" ? &request.country
                            : arg == "--email"   ? &request.email
                                                 : nullptr;
        std::string optionError;
        // Passphrase options are tried first. On Yes the loop merely continues and does not itself
        // step over a value.
        const OptionTaken taken = takePassphraseOption(argc, argv, i, source, optionError);
        if (taken == OptionTaken::Fault) {
            return usageError(optionError);
        }
        if (taken == OptionTaken::Yes) {
            continue;
        }
        if (text != nullptr) {
            // Only the presence of a next argument is checked: it is taken as it stands, even if
            // it begins with a dash.
            if (!hasValue) {
                return usageError(arg + " needs a value");
            }
            *text = argv[++i];
        } else if (arg == "--days" || arg == "--bits") {
            unsigned value = 0;
            if (!hasValue || !number(argv[i + 1], value)) {
                return usageError(arg + " needs a number");
            }
            ++i;
            (arg == "--days" ? request.days : bits) = value;
        } else if (arg == "--valid-from" || arg == "--valid-to") {
            // An absent value and an unreadable date both give an empty `day` and the same
            // message. For 2030-01-01 the day starts at 1893456000: --valid-from keeps that
            // number, --valid-to stores 1893542399, which is 23:59:59 of the same day.
            const std::optional<std::int64_t> day =
                hasValue ? dayStart(argv[i + 1]) : std::optional<std::int64_t>();
            if (!day) {
                return usageError(arg + " needs a date YYYY-MM-DD");
            }
            ++i;
            // The last day counts whole: valid to its last second.
            (arg == "--valid-from" ? validFrom : validTo) =
                arg == "--valid-from" ? *day : *day + 86399;
        } else if (arg == "--der") {
            derOutput = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        return usageError("--make-cert needs CERT and KEY");
    }
    // A size of 2047 leaves a remainder of 7 when divided by 8 and is refused; 2048 leaves none.
    if (bits < kCertificateMinBits || bits > kCertificateMaxBits || bits % 8 != 0) {
        return usageError("--bits must be a multiple of 8 from " +
                          std::to_string(kCertificateMinBits) + " to " +
                          std::to_string(kCertificateMaxBits));
    }
    request.start = validFrom ? *validFrom
                              : std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    // Zero stands for no --valid-to, in which case the validity is given by `days`; the closing
    // message makes the same distinction.
    request.end = validTo.value_or(0);
    const std::string fault = requestFault(request);
    if (!fault.empty()) {
        return usageError(fault);
    }
    const std::filesystem::path certPath = pathFromUtf8(files[0]);
    const std::filesystem::path keyPath = pathFromUtf8(files[1]);
    std::error_code ec;
    // One name for both would get the key and then refuse the certificate, leaving a key where
    // the user meant a certificate. Folders are compared by identity (links, other spellings).
    const auto certFolder =
        fileio::identityOf(std::filesystem::absolute(certPath, ec).parent_path());
    // The files do not exist yet and have no identity to compare, so the file names are compared
    // as text and their folders by identity. "a.pem" and "./a.pem" are caught this way. The paths
    // are made absolute because a bare name has no parent folder, and `certFolder` is tested so
    // that two missing folders do not count as one.
    if (certPath.filename() == keyPath.filename() && certFolder &&
        certFolder == fileio::identityOf(std::filesystem::absolute(keyPath, ec).parent_path())) {
        err << "signsis: " << printable(files[0])
            << ": named for both the certificate and the key; give each a name of its own\n";
        return 1;
    }
    // Both names are checked before the passphrase is read and the key generated, so a taken name
    // costs no work. writeNewFile looks again, as a file can appear in the meantime.
    for (const auto& path : {certPath, keyPath}) {
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            err << "signsis: " << printable(pathText(path))
                << ": exists already; remove it or choose another name\n";
            return 1;
        }
    }
    std::string passphrase;
    std::string error;
    if (!readPassphrase(source, passphrase, error)) {
        err << "signsis: the passphrase: " << error << "\n";
        return 1;
    }
    // Asked for protection and given none: most likely an unset variable, never meant.
    if (source.kind != PassphraseSource::Kind::None && passphrase.empty()) {
        err << "signsis: the passphrase is empty, which would leave the key unprotected; leave "
               "the passphrase out for a key without one\n";
        return 1;
    }
    const std::string warning = passphraseSourceWarning(source);
    if (!warning.empty()) {
        err << "signsis: warning: " << warning << "\n";
    }
    RsaPrivateNumbers key;
    Bytes certificate;
    // The certificate is made from the new key, so the second call runs only if generation
    // succeeded.
    if (!rsaGenerate(bits, key, error) ||
        !selfSignedCertificate(request, key, certificate, error)) {
        err << "signsis: " << error << "\n";
        return 1;
    }
    // The DER bytes travel in a std::string so that both forms go through writeNewFile. Built from
    // iterators, the string keeps zero bytes.
    const std::string certText = derOutput ? std::string(certificate.begin(), certificate.end())
                                           : writePem("CERTIFICATE", certificate);
    // `true` marks the file as secret when it is opened; the certificate below is written with
    // `false`.
    if (!writeNewFile(keyPath, rsaPrivateKeyPem(key, passphrase), true, error)) {
        err << "signsis: " << printable(error) << "\n";
        return 1;
    }
    // Noted right after the write, so the clean-up below removes the key only if this name still
    // leads to the same file and not to one put there since.
    const auto keyWritten = fileio::identityOf(keyPath);
    if (!writeNewFile(certPath, certText, false, error)) {
        // A key without its certificate is of no use; it is ours, made by this run, and goes.
        if (keyWritten && fileio::identityOf(keyPath) == keyWritten) {
            std::filesystem::remove(keyPath, ec);
        }
        err << "signsis: " << printable(error) << "\n";
        return 1;
    }
    const std::string validity =
        request.end != 0
            ? "valid from " + utcTime(request.start).text() + " to " + utcTime(request.end).text()
            : "valid " + std::to_string(request.days) + " days";
    out << "Made " << printable(files[0]) << " (RSA " << bits << " bits, " << validity
        << ") and its key " << printable(files[1]) << "\n";
    err << "signsis: warning: " << kSelfSignedWarning << "\n";
    return 0;
}

} // namespace

// Collects flags and file names in one pass and picks the command only afterwards, so -u and -o
// may stand before or after the file names. --help, --version and --make-cert act as soon as they
// are reached, so an unknown option in front of them is reported first.
int signsisMain(int argc, char** argv, std::ostream& out, std::ostream& err,
                const AfterSigning& afterSigning) {
    const auto usageError = [&](const std::string& message) {
        err << "signsis: " << message << "\n" << kUsage;
        return 1;
    };
    bool remove = false;
    bool list = false;
    bool optionsEnded = false;
    PassphraseSource source;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string optionError;
        // After "--" passphrase options are no longer looked for either, so a file may be called
        // "--passphrase".
        const OptionTaken taken = optionsEnded
                                      ? OptionTaken::No
                                      : takePassphraseOption(argc, argv, i, source, optionError);
        if (taken == OptionTaken::Fault) {
            return usageError(optionError);
        }
        if (taken == OptionTaken::Yes) {
            continue;
        }
        // An empty argument and a lone "-" count as file names. A file called "-u" needs "--" in
        // front of it.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h" || arg == "-?") {
            out << kUsage;
            return 0;
        } else if (arg == "--version") {
            out << kVersion << "\n";
            return 0;
        } else if (arg == "--make-cert") {
            // The options of --make-cert are unknown to this loop, so the rest of the line goes to
            // makeCertificate from the next argument on. What was collected before it would be
            // lost, hence the refusal.
            if (!files.empty() || remove || list || source.kind != PassphraseSource::Kind::None) {
                return usageError("--make-cert comes first and alone");
            }
            return makeCertificate(argc, argv, i + 1, out, err);
        } else if (arg == "-u" || arg == "-U") {
            remove = true;
        } else if (arg == "-o" || arg == "-O") {
            list = true;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (remove && list) {
        return usageError("-u and -o do not go together");
    }
    if ((remove || list) && source.kind != PassphraseSource::Kind::None) {
        return usageError("a passphrase is for signing, not with -u or -o");
    }
    if (list) {
        return files.size() == 1 ? show(files[0], out, err) : usageError("-o takes one package");
    }
    if (remove) {
        if (files.empty() || files.size() > 2) {
            return usageError("-u takes a package and an optional output");
        }
        return unsign(files[0], files.size() == 2 ? files[1] : files[0], err);
    }
    if (files.size() < 4 || files.size() > 5) {
        return usageError(files.empty() ? "no package given" : "wrong number of arguments");
    }
    // The fifth argument is the passphrase. Setting `kind` even for an empty text matters: it is
    // then no longer None, so loadCredentials does not ask on the terminal but reports that the
    // passphrase given is empty.
    if (files.size() == 5) {
        if (source.kind != PassphraseSource::Kind::None) {
            return usageError("give the passphrase once");
        }
        source.kind = PassphraseSource::Kind::CommandLine;
        source.text = files[4];
    }
    const std::string warning = passphraseSourceWarning(source);
    if (!warning.empty()) {
        err << "signsis: warning: " << warning << "\n";
    }
    return sign(files, source, err, afterSigning);
}

// Passes an empty callback, so sign itself warns about an expired certificate.
int signsisMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return signsisMain(argc, argv, out, err, AfterSigning());
}

} // namespace bw::sis
