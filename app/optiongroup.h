// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace bw {

// A borderless holder of option buttons that screen readers see as a group under its
// accessible name, as they see a frame with a title.
class OptionGroup final : public QWidget {
    Q_OBJECT

public:
    OptionGroup(const QString& accessibleName, QWidget* parent);
};

} // namespace bw
