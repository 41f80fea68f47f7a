// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/phone/installcheck.h"

#include <iosfwd>
#include <string>
#include <vector>

// The install check's findings as the programs print them.
namespace bw::phone {

// The section "On a phone:": the date judged by, the verdict, then every finding with the
// phone's own message and the advice.
void printVerdict(const std::vector<Finding>& findings, const Date& date, std::ostream& out);

// One finding on one line: "SUBJECT: TEXT (the phone says "MESSAGE")".
std::string findingLine(const Finding& finding);

// Each refusal as the builder and the signer warn of it after their work: `lead`, "a phone
// will refuse it: " and its findingLine.
std::vector<std::string> refusalLines(const std::vector<Finding>& findings,
                                      const std::string& lead);

} // namespace bw::phone
