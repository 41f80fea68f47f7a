// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/passphrase.h"

#include "fileio/fileio.h"
#include "fileio/secret.h"
#include "text/encoding.h"
#include "text/printable.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace bw::sis {

namespace {

// Turns one of three command-line options into a PassphraseSource, and that into the passphrase
// itself. takePassphraseOption only records where the passphrase is to come from; no file or
// descriptor is read until readPassphrase gets the filled struct and goes by its kind.
// passphraseSourceWarning looks at the same struct, so it tells something only once the options
// have been taken. The struct is the only state the three share, and a kind other than None marks
// it as filled.
bool readFileLine(const std::string& name, std::string& line, std::string& error) {
    line.clear();
    // fileio::open, not a size check first: a pipe (a shell's <(...)) is a fine source.
    const fileio::File file(fileio::open(pathFromUtf8(name), fileio::Mode::Read));
    if (!file) {
        error = printable(name) + ": " + std::generic_category().message(errno);
        return false;
    }
    for (;;) {
        const int c = std::fgetc(file.get());
        if (c == EOF) {
            if (std::ferror(file.get()) != 0) {
                error =
                    printable(name) + ": cannot be read: " + std::generic_category().message(errno);
                return false;
            }
            // End of file with nothing read is an error, but a file that holds just a line end
            // passes and gives an empty passphrase. Bytes that end without a line end still count
            // as the line.
            if (line.empty()) {
                error = printable(name) + ": is empty: it holds no passphrase";
                return false;
            }
            break;
        }
        if (c == '\n') {
            break;
        }
        // Tested after the line end and before the byte is added, so 1024 bytes and a '\n' pass,
        // while a 1025th byte is refused.
        if (line.size() == kPassphraseMaxBytes) {
            error = printable(name) + ": the first line is longer than " +
                    std::to_string(kPassphraseMaxBytes) + " bytes";
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

} // namespace

OptionTaken takePassphraseOption(int argc, char** argv, int& i, PassphraseSource& source,
                                 std::string& error) {
    const std::string option = argv[i];
    PassphraseSource::Kind kind = PassphraseSource::Kind::None;
    if (option == "--passphrase") {
        kind = PassphraseSource::Kind::CommandLine;
    } else if (option == "--passphrase-fd") {
        kind = PassphraseSource::Kind::Descriptor;
    } else if (option == "--passphrase-file") {
        kind = PassphraseSource::Kind::File;
    } else {
        return OptionTaken::No;
    }
    if (i + 1 >= argc) {
        error = option + " needs a value";
        return OptionTaken::Fault;
    }
    // The three options share this test, so --passphrase x followed by --passphrase-file f is a
    // fault too.
    if (source.kind != PassphraseSource::Kind::None) {
        error = "give the passphrase once";
        return OptionTaken::Fault;
    }
    const std::string value = argv[++i];
    if (kind == PassphraseSource::Kind::Descriptor) {
        // Nine digits give at most 999999999, which fits a 32-bit int, so std::stoi below cannot
        // overflow. The empty value needs its own test, since find_first_not_of finds nothing
        // wrong in it and std::stoi would throw.
        if (value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            error = "--passphrase-fd needs the number of an open descriptor";
            return OptionTaken::Fault;
        }
        source.descriptor = std::stoi(value);
    } else {
        source.text = value;
    }
    // Set last, so a descriptor refused above leaves the kind at None.
    source.kind = kind;
    return OptionTaken::Yes;
}

bool readPassphrase(const PassphraseSource& source, std::string& passphrase, std::string& error) {
    passphrase.clear();
    switch (source.kind) {
    case PassphraseSource::Kind::None:
        return true;
    case PassphraseSource::Kind::CommandLine:
        passphrase = source.text;
        return true;
    case PassphraseSource::Kind::Descriptor:
        return fileio::readDescriptorLine(source.descriptor, kPassphraseMaxBytes, passphrase,
                                          error);
    case PassphraseSource::Kind::File:
        return readFileLine(source.text, passphrase, error);
    }
    // Reached only if kind holds none of the enumerators, since each case above returns.
    return false;
}

std::string passphraseSourceWarning(const PassphraseSource& source) {
    if (source.kind != PassphraseSource::Kind::CommandLine || source.text.empty()) {
        return {};
    }
    return "a passphrase on the command line can be read by every user of this machine while "
           "the program runs; give it with --passphrase-file FILE or --passphrase-fd N";
}

} // namespace bw::sis
