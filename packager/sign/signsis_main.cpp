// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sign/signsis.h"
#include "platform/widemain.h"

// Hands signsisMain to the macro that provides the program's entry point.
BW_UTF8_MAIN(bw::sis::signsisMain)
