// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qtservices/windowtitle.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(BW_HAVE_XCB) && QT_CONFIG(xcb)
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

#ifdef _WIN32
#include "platform/win32/win32.h"
#endif

namespace bw::qt {

#if defined(BW_HAVE_XCB) && QT_CONFIG(xcb)

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE from here means
    // that the request failed. Each call waits for the server's answer.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // The reply is allocated by xcb and belongs to the caller; after a failure it is null, which
    // free accepts.
    std::free(reply);
    return found;
}

// Window managers show _NET_WM_NAME before WM_NAME; both become empty, of their own types.
bool clearX11Title(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The created test must come before winId(), which would otherwise create the native window as
    // a side effect.
    if (!x11 || !x11->connection() || !window.testAttribute(Qt::WA_WState_Created))
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (netWmName == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return false;
    // Zero elements of 8 bits replace the old value with an empty one: the property stays on the
    // window, but holds no text.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb only queues the two changes; the flush sends them now instead of with some later
    // request.
    xcb_flush(connection);
    return true;
}

} // namespace

#endif

bool clearSystemTitle(QWidget& window) {
    // A child has no title bar, and a title that the program set itself is left alone.
    if (!window.isWindow() || !window.windowTitle().isEmpty())
        return false;
#if defined(BW_HAVE_XCB) && QT_CONFIG(xcb)
    // Asked at run time, because a build with xcb support can also run on another Qt platform,
    // where there is no X11 connection to use.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return clearX11Title(window);
#endif
#ifdef _WIN32
    if (QGuiApplication::platformName() == QLatin1String("windows") &&
        window.testAttribute(Qt::WA_WState_Created))
        return win32::clearWindowTitle(static_cast<std::uintptr_t>(window.winId()));
#endif
    return false;
}

} // namespace bw::qt
