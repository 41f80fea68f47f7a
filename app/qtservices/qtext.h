// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one way the window turns the core's texts into Qt's and back: the core's texts are
// UTF-8 throughout, whatever the system's narrow encoding is.
namespace bw::qt {

inline QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQt(const QString& text) {
    return text.toStdString();
}

} // namespace bw::qt
