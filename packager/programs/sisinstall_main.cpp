// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/programs/sisinstall.h"
#include "platform/widemain.h"

BW_UTF8_MAIN(bw::sis::sisinstallMain)
