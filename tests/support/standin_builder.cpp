// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the package builder, for tests of the build and finishing steps on every
// platform: it takes the builder's call (one argument, the package script) and does what the
// file standin.txt beside the script says, one step per line:
//   capture [P]  copy the script to P, by default captured.pkg beside it
//   makesis      hand the script to the real package builder, in this process
//   build        copy the script to the package (its name with .sis)
//   out TEXT     write TEXT and a line end to standard output
//   err TEXT     the same on standard error
//   signal N P   send signal N to process P (POSIX only)
//   exit N       end with status N
//   wait P       wait until the file P (beside the script unless absolute) exists, at most a
//                minute: a test holds the build while the builder runs
// In TEXT, {pkg} stands for the script's path and {sis} for the package's. Without
// standin.txt it captures, builds and says "Created {sis}".
#include "packager/programs/makesis.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/win32/utf8main.h"
#else
#include <signal.h>
#include <sys/types.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string textOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Not copy_file with overwrite_existing: mingw's refuses to replace a file.
bool copyFile(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in && out.good();
}

// Arguments and output in UTF-8, as the real builder's.
int standIn(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (argc != 2 || !fs::is_regular_file(pathOf(argv[1]), ec)) {
        err << "usage: makesis PKGFILE\n";
        return 2;
    }
    const fs::path pkg = pathOf(argv[1]);
    const fs::path sis = fs::path(pkg).replace_extension(".sis");
    std::ifstream steps(pkg.parent_path() / "standin.txt", std::ios::binary);
    std::string plan = steps ? std::string(std::istreambuf_iterator<char>(steps), {})
                             : std::string("capture\nbuild\nout Created {sis}\n");
    std::istringstream lines(plan);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t space = line.find(' ');
        const std::string step = line.substr(0, space);
        std::string text = space == std::string::npos ? "" : line.substr(space + 1);
        text = replaced(replaced(text, "{pkg}", textOf(pkg)), "{sis}", textOf(sis));
        if (step == "capture") {
            if (!copyFile(pkg, text.empty() ? pkg.parent_path() / "captured.pkg" : pathOf(text))) {
                return 3;
            }
        } else if (step == "makesis") {
            std::string name = "makesis";
            std::string script = argv[1];
            char* args[] = {name.data(), script.data(), nullptr};
            const int status = bw::sis::makesisMain(2, args, out, err);
            if (status != 0) {
                return status;
            }
        } else if (step == "build") {
            if (!copyFile(pkg, sis)) {
                return 3;
            }
        } else if (step == "out") {
            out << text << std::endl;
        } else if (step == "err") {
            err << text << std::endl;
        } else if (step == "wait") {
            const fs::path file = pkg.parent_path() / pathOf(text);
            for (int i = 0; i < 600 && !fs::exists(file, ec); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        } else if (step == "exit") {
            return std::stoi(text);
#ifndef _WIN32
        } else if (step == "signal") {
            std::istringstream numbers(text);
            int signal = 0;
            long process = 0;
            numbers >> signal >> process;
            kill(static_cast<pid_t>(process), signal);
#endif
        } else if (!step.empty()) {
            err << "standin: unknown step " << step << "\n";
            return 4;
        }
    }
    return 0;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    return bw::win32::runWithUtf8(argc, argv, standIn);
}
#else
int main(int argc, char** argv) {
    return standIn(argc, argv, std::cout, std::cerr);
}
#endif
