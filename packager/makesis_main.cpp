/*
 * Hands the command line and standard streams to makesisMain, returning its result.
 */
#include "packager/makesis.h"

#include <iostream>

int main(int argc, char** argv) {
    return bw::sis::makesisMain(argc, argv, std::cout, std::cerr);
}
