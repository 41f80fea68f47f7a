// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/phone/verdict.h"

#include <algorithm>
#include <ostream>

namespace bw::phone {

namespace {

// Puts the install check's findings into words, as a full report or as single warning lines.
// printVerdict counts the findings by severity, takes the verdict from the gravest one present and
// then lists them all. refusalLines keeps the refusals alone and words each with findingLine.
// Nothing here sorts, so the order is the one checkInstall delivered.
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* severityName(Severity s) {
    switch (s) {
    case Severity::Refused:
        return "Refused";
    case Severity::Asks:
        return "Asks";
    case Severity::Note:
        break;
    }
    return "Note";
}

} // namespace

// The advice is left out of this form; only printVerdict shows it.
std::string findingLine(const Finding& f) {
    std::string line = f.subject + ": " + f.text;
    if (!f.message.empty()) {
        line += " (the phone says \"" + f.message + "\")";
    }
    return line;
}

// The caller's lead is put in front unchanged, so it must bring its own separator. Without a
// refusal the list is empty.
std::vector<std::string> refusalLines(const std::vector<Finding>& findings,
                                      const std::string& lead) {
    std::vector<std::string> lines;
    for (const Finding& f : findings) {
        if (f.severity == Severity::Refused) {
            lines.push_back(lead + "a phone will refuse it: " + findingLine(f));
        }
    }
    return lines;
}

void printVerdict(const std::vector<Finding>& findings, const Date& date, std::ostream& out) {
    const auto count = [&](Severity s) {
        return static_cast<std::size_t>(std::count_if(
            findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == s; }));
    };
    const std::size_t refused = count(Severity::Refused), asks = count(Severity::Asks),
                      notes = count(Severity::Note);
    out << "On a phone:\n";
    out << "  Date: " << dateText(date) << "\n";
    // One refusal outweighs any number of questions: 1 refusal, 2 questions and no notes print
    // "refused (1 refusal, 2 questions, 0 notes)". Notes alone still read "installs".
    out << "  Verdict: "
        << (refused > 0 ? "refused"
            : asks > 0  ? "installs after asking the user"
                        : "installs")
        << " (" << counted(refused, "refusal", "refusals") << ", "
        << counted(asks, "question", "questions") << ", " << counted(notes, "note", "notes")
        << ")\n";
    for (const Finding& f : findings) {
        out << "  " << severityName(f.severity) << ": " << f.subject << ": " << f.text << "\n";
        if (!f.message.empty()) {
            out << "    The phone says: \"" << f.message << "\"\n";
        }
        if (!f.advice.empty()) {
            out << "    What to do: " << f.advice << "\n";
        }
    }
}

} // namespace bw::phone
