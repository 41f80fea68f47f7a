// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/caption.h"

namespace bw::app {

// Skips an '&' that has a successor and copies the successor unexamined: "A&&B" gives "A&B"; a
// final '&' stays.
QString plainCaption(const QString& caption) {
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        plain += caption[i];
    }
    return plain;
}

} // namespace bw::app
