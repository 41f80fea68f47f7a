// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sign/signsis.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// signsis run in the test's process, with what it printed.
namespace bw::signsistest {

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline Outcome signsis(std::vector<std::string> args) {
    args.insert(args.begin(), "signsis");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Outcome run;
    run.status = sis::signsisMain(static_cast<int>(args.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// signsis asks for a passphrase when standard input is a terminal; run by hand from one, the
// tests must not stop and wait for it. Their standard input is the null device instead.
class NoTerminal : public testing::Environment {
public:
    void SetUp() override {
#ifdef _WIN32
        const int none = _open("NUL", _O_RDONLY);
        if (none >= 0) {
            _dup2(none, 0);
            _close(none);
        }
#else
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) {
            ::dup2(none, 0);
            ::close(none);
        }
#endif
    }
};
inline testing::Environment* const kNoTerminal = testing::AddGlobalTestEnvironment(new NoTerminal);

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace bw::signsistest
