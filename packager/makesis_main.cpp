#include <iostream>

#include "packager/makesis.h"

int main(int argc, char** argv) { return bw::sis::makesisMain(argc, argv, std::cout, std::cerr); }
