/*
 * Runs sisinfoMain on the standard streams and returns its result as exit code.
 */
#include "packager/sisinfo.h"

#include <iostream>

int main(int argc, char** argv) {
    return bw::sis::sisinfoMain(argc, argv, std::cout, std::cerr);
}
