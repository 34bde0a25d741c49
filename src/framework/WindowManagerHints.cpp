#include "framework/WindowManagerHints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The Motif window manager hints (_MOTIF_WM_HINTS): which fields count, then the functions the
// window manager may offer and the decorations it may draw, as bits.
constexpr std::uint32_t kHintsFunctionsAndDecorations = 0x3;
constexpr std::uint32_t kFunctionMove = 0x4;
constexpr std::uint32_t kDecorationBorder = 0x2;

// What each of a window's functions lets the window manager offer, and draw for it.
struct Offer {
    bool WindowFunctions::*wanted;
    std::uint32_t function;
    std::uint32_t decoration;
};
constexpr Offer kOffers[] = {
    {&WindowFunctions::title, 0, 0x08},        // a title bar
    {&WindowFunctions::menu, 0, 0x10},         // the window menu
    {&WindowFunctions::resize, 0x02, 0x04},    // resizing, and handles for it
    {&WindowFunctions::minimize, 0x08, 0x20},  // minimizing, and its button
    {&WindowFunctions::maximize, 0x10, 0x40},  // maximizing, and its button
    {&WindowFunctions::close, 0x20, 0},        // closing
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

}  // namespace

void SetWindowFunctions(QWidget& window, const WindowFunctions& functions)
{
    // Only the xcb platform manages windows on X; the offscreen one answers as X too, without a
    // connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    if (atom == nullptr) {
        return;
    }
    std::uint32_t hints[5] = {kHintsFunctionsAndDecorations, kFunctionMove, kDecorationBorder, 0, 0};
    for (const Offer& offer : kOffers) {
        if (functions.*offer.wanted) {
            hints[1] |= offer.function;
            hints[2] |= offer.decoration;
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, 5, hints);
    xcb_flush(connection);
}
