// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <cstdlib>
#include <iostream>

namespace bw::testsupport {

// The control of `window` with this object name and type, found as an assistive tool finds
// it. A missing one is a broken test, not a failing window: it ends the test program with
// the name, rather than leaving a test to dereference nothing.
template <class T>
T* findControl(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) {
        std::cerr << "no control " << name << " of that type in "
                  << window.objectName().toStdString() << "\n";
        std::abort();
    }
    return found;
}

} // namespace bw::testsupport
