#include <iostream>

#include "cli/cli.h"
#include "platform/system.h"

int main(int argc, char** argv) {
    return bw::cli::cliMain(argc, argv, std::cout, std::cerr, bw::platform::programFolder());
}
