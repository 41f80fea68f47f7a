// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/install/installer.h"
#include "packager/install/phonestate.h"
#include "packager/sis6/reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one package would do to the phone, worked out from the package and the answers before
// the phone's state is asked; each generation's reader fills it.
namespace bw::install {

struct PlannedFile {
    PhonePath path;
    std::vector<std::uint8_t> bytes;
};

struct Requirement {
    std::uint32_t uid = 0;
    std::string name;
    std::int32_t fromMajor = -1, fromMinor = -1, fromBuild = -1; // -1: any
    std::int32_t toMajor = -1, toMinor = -1, toBuild = -1;
};

struct Candidate {
    Entry entry;
    std::uint8_t type = phone::kTypeSA; // the Symbian OS 9 install type; SA for release 6 ones
    bool romUpgrade = false;            // RU, with a signature the phone trusts
    bool trusted = false;
    std::vector<PlannedFile> files;       // what it writes, in install order
    std::vector<PhonePath> preinstalled;  // PA, PP: files that must lie on the phone already
    std::vector<std::uint32_t> platforms; // target devices, any of which will do
    std::vector<Requirement> needs;       // packages (and for release 6, platforms) it needs
    phone::InstallInput input;            // for the install check, of the files chosen
    std::vector<Candidate> embedded;
    std::vector<std::string> lines; // what the installer shows while it works this out
    std::string damage;             // the package cannot be read on
    std::string cancel;             // an answer ended the install
};

// Asks the user, through the answers of the session.
class Questions {
public:
    explicit Questions(const Session& session) : m_session(session) {}
    // The answer to `key`; nothing when the session has none for it.
    std::optional<bool> yesNo(const std::string& key) const;
    std::optional<std::string> value(const std::string& key) const;
    int nextText() { return ++m_texts; }
    // The first question left without an answer, for the refusal.
    std::string unanswered;

private:
    const Session& m_session;
    int m_texts = 0;
};

struct Context {
    const Session& session;
    PhoneState& state;
    Questions& questions;
};

// The language the phone takes from `offered`: the first of its own that the package has, or
// the one the answers give; the index into `offered`.
// The lines of a text file the package shows (UTF-16 or UTF-8), for the installer's output.
void showText(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& lines);

std::size_t chooseLanguage(const std::vector<std::uint32_t>& offered, Context& context);
char chooseDrive(Context& context);

Candidate planSis9(const sis9::Package& package, const sis9::Controller& controller,
                   sis::ByteSource& source, Context& context);
Candidate planRelease6(const sis::decoded::Package& package, sis::ByteSource& source,
                       Context& context);

} // namespace bw::install
