// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace bw::app {

// A caption as it reads without its keyboard mnemonic: the single '&' markers go and "&&"
// stands for one '&', as the controls draw it. For names that screen readers speak.
QString plainCaption(const QString& caption);

} // namespace bw::app
