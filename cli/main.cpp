#include "cli/cli.h"
#include "platform/system.h"

#include <iostream>

int main(int argc, char** argv) {
    return bw::cli::cliMain(argc, argv, std::cout, std::cerr, bw::platform::programFolder());
}
