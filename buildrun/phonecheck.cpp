// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/phonecheck.h"

#include "buildrun/pkgscript.h"
#include "packager/phone/installcheck.h"
#include "packager/phone/scriptfacts.h"
#include "text/encoding.h"

#include <string>

namespace bw {

// Turns a project into the input of the install check and sorts the findings into one refusal and
// a list of progress lines. phoneVerdict() gathers the UID, vendor, signing, platforms and files,
// with the header facts of each file from imageFactsOf(), then walks the findings once in the
// order the check gives them. Nothing is kept between calls, so a changed file is seen at the next
// one.
std::optional<phone::ImageFacts> imageFactsOf(const std::string& hostPath) {
    return phone::readImageFile(sis::pathFromUtf8(hostPath));
}

namespace {

// Each digit moves the earlier ones up by four bits: "1A" gives 0x1A. A character that is no hex
// digit counts as 0 but still takes a place, digits before the last eight are shifted out, and an
// empty text gives 0.
std::uint32_t uidOf(const std::string& text) {
    std::uint32_t uid = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 0;
        uid = uid << 4 | static_cast<std::uint32_t>(digit);
    }
    return uid;
}

// The line of a finding: what the phone does, its own words, what to do.
std::string described(const phone::Finding& f) {
    std::string text = f.text;
    if (!f.message.empty()) {
        text += "; the phone says \"" + f.message + "\"";
    }
    if (!f.advice.empty()) {
        text += "; " + f.advice;
    }
    return text;
}

} // namespace

PhoneVerdict phoneVerdict(const ProjectSettings& s, const std::vector<ProjectFile>& files) {
    phone::InstallInput in;
    in.generation = phone::Generation::Sis9;
    in.uid = uidOf(s.Uid);
    in.vendor = s.Vendor;
    // Both paths are needed: a certificate without its key counts as self-signed.
    const bool own = !s.CertificatePath.empty() && !s.KeyPath.empty();
    in.signing = own ? phone::Signing::Chain : phone::Signing::SelfSigned;
    if (s.SupportAllSymbians) {
        for (const std::string_view line : kSymbian9PlatformLines) {
            // Skips "[0x" and takes the eight digits after it: "[0x101F7961],0,..." gives
            // 101F7961.
            in.platforms.push_back(uidOf(std::string(line.substr(3, 8))));
        }
    }
    for (const ProjectFile& f : files) {
        phone::InstallFile file;
        // The matching of findings to files below builds this same text, so the two must change
        // together.
        file.target = s.DestDrive + ":" + f.entry;
        file.image = imageFactsOf(f.hostPath);
        in.files.push_back(file);
    }
    PhoneVerdict verdict;
    for (const phone::Finding& f : phone::checkInstall(in, phone::today())) {
        if (f.severity != phone::Severity::Refused) {
            verdict.lines.push_back(std::string(f.severity == phone::Severity::Asks
                                                    ? "  The phone asks: "
                                                    : "  Note: ") +
                                    f.text);
            continue;
        }
        // The first refusal stands, but the loop goes on for the questions and notes that follow
        // it.
        if (verdict.refusal) {
            continue;
        }
        if (f.subject.rfind("UID ", 0) == 0) {
            verdict.refusal = std::string(checks::kPhoneRefusesUid) + f.subject.substr(4) + " is " +
                              described(f) + " (the UID box)";
            continue;
        }
        // The subject holds the quoted path on the phone; the message names the file on the host
        // instead.
        for (const ProjectFile& file : files) {
            if (f.subject == "\"" + s.DestDrive + ":" + file.entry + "\"") {
                verdict.refusal =
                    std::string(checks::kPhoneRefusesFile) + file.hostPath + ": " + described(f);
            }
        }
        // A subject that matches no file still becomes a refusal.
        if (!verdict.refusal) {
            verdict.refusal =
                std::string(checks::kPhoneRefusesPackage) + f.subject + " is " + described(f);
        }
    }
    return verdict;
}

} // namespace bw
