// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qtservices/systemfont.h"

#include "app/qtservices/qtext.h"
#include "platform/system.h"

#include <QApplication>
#include <QFont>

namespace bw::qt {

// Qt's own choice does not follow the system's dialogs: under Wine the windows came out in a
// serif face beside the sans-serif message boxes.
bool useSystemMessageFont() {
    const std::optional<platform::SystemFont> system = platform::messageFont();
    if (!system) {
        return false;
    }
    QFont font = QApplication::font();
    font.setFamily(toQt(system->family));
    if (system->pointSize > 0) {
        font.setPointSizeF(system->pointSize);
    }
    QApplication::setFont(font);
    return true;
}

} // namespace bw::qt
