// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/programs/makesis.h"

#include <sstream>
#include <string>
#include <vector>

namespace bw::sis::test {

// makesis run in the test's process: its exit code, with what it wrote to stderr in `errors`
// and to stdout in `output`.
inline int runMakesis(std::vector<std::string> args, std::string& errors,
                      std::string* output = nullptr) {
    args.insert(args.begin(), "makesis");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out;
    std::ostringstream err;
    const int code = makesisMain(static_cast<int>(argv.size()), argv.data(), out, err);
    errors = err.str();
    if (output)
        *output = out.str();
    return code;
}

} // namespace bw::sis::test
