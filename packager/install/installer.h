// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/install/profile.h"
#include "packager/install/registry.h"
#include "packager/phone/installcheck.h"
#include "packager/sis9/reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Installs packages into a folder that stands for a phone, as the phone's installer would: one
// folder per drive (c/, e/, and z/ for the ROM), the registry (registry/, one text file per
// installed package) and the phone's profile (profile.txt).
namespace bw::install {

// How the user answers the installer's questions.
struct Answers {
    bool yes = false; // every question answered yes, the default drive and language taken
    // "drive", "language", "install" (a supplier the phone does not trust), "option N",
    // "text N" (the Nth text shown with a question, counted over the run from 1).
    std::map<std::string, std::string> values;
};

struct AnswersResult {
    std::optional<Answers> answers;
    std::string error; // "line N: what"
};
AnswersResult parseAnswers(const std::string& text);

enum class Status {
    Done = 0,    // installed or uninstalled
    Damaged = 1, // a package that cannot be read, or a phone folder that cannot be written
    Usage = 2,   // not a phone folder, an unknown UID
    Refused = 3, // the phone refuses it; the folder is as it was
};

struct Outcome {
    Status status = Status::Done;
    std::vector<std::string> lines; // what the installer says, one line each
};

// Verifies the signatures of a read package and marks them (the program holds the crypto).
using Verifier = std::function<void(sis9::ReadResult&)>;

struct Session {
    std::filesystem::path phone;
    Profile profile;
    phone::Date date;
    Answers answers;
    bool answered = false; // --yes or --answers given: without, a question refuses the install
    Verifier verify;
};

// Lays out an empty phone in `folder` (which must not exist or be empty) with `profile`.
Outcome newPhone(const std::filesystem::path& folder, const Profile& profile);

// The profile the phone folder was made with; nothing when it is no phone folder.
std::optional<Profile> phoneProfile(const std::filesystem::path& folder, std::string& error);

// Installs one package. Nothing in the phone folder changes unless it installs.
Outcome installPackage(const Session& session, const std::filesystem::path& package);

// Removes the package with `uid` and the patches over it, with the files they put on the phone
// and those their FN lines name.
Outcome uninstallPackage(const Session& session, std::uint32_t uid);

// One line per installed package: UID, version, type, drive, name.
Outcome listPackages(const std::filesystem::path& folder);

} // namespace bw::install
