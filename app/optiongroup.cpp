// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/optiongroup.h"

#include <QAccessibleWidget>

namespace bw {

namespace {

// Qt puts each request to the installed factories; null for another class passes it on, so other
// widgets keep their usual interfaces.
QAccessibleInterface* groupInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(OptionGroup::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

OptionGroup::OptionGroup(const QString& accessibleName, QWidget* parent) : QWidget(parent) {
    // The static is initialised once per process, so the first group installs the factory and
    // later ones do not add it again.
    static const bool installed = [] {
        QAccessible::installFactory(groupInterface);
        return true;
    }();
    (void)installed;
    setAccessibleName(accessibleName);
}

} // namespace bw
