#include "shell/clipboard.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(KAVREL_X11) && defined(SDL_VIDEO_DRIVER_X11)

#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto answer_time = std::chrono::milliseconds(1000);

// The program's own connection for the transfer, and the unmapped window
// the owner writes the text into (a property of it): the events of the
// transfer then come to nobody but this code.
Display* display = nullptr;
Window window = 0;

bool connect_to_window_server()
{
    if (display)
        return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    display = XOpenDisplay(XDisplayString(info.info.x11.display));
    if (!display)
        return false;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return true;
}

// The next event of `type` for the window, waited for until `deadline`.
bool wait_for_event(int type, XEvent& event, Clock::time_point deadline)
{
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left));
    }
}

// Reads the whole property and deletes it; its type in `type`.
bool take_property(Atom property, std::string& bytes, Atom& type)
{
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // LONG_MAX / 4 units of 32 bits: all there is.
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &actual, &format, &items,
                           &after, &data) != Success)
        return false;
    type = actual;
    if (data) {
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        bytes.append(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
    }
    return true;
}

// A text too large for one property comes in pieces (INCR): each piece is
// a new value of the property, an empty one ends it.
bool take_pieces(Atom property, std::string& bytes, Clock::time_point deadline)
{
    for (;;) {
        XEvent event;
        do {
            if (!wait_for_event(PropertyNotify, event, deadline))
                return false;
        } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
        std::string piece;
        Atom type = None;
        if (!take_property(property, piece, type))
            return false;
        if (piece.empty())
            return true;
        bytes += piece;
    }
}

std::string utf8_from_latin1(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> clipboard_text()
{
    if (!connect_to_window_server())
        return std::nullopt;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "KAVREL_CLIPBOARD", False);
    if (XGetSelectionOwner(display, clipboard) == None)
        return std::string();
    const auto deadline = Clock::now() + answer_time;
    // UTF-8 first; an owner that has none may give Latin-1 (STRING).
    for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)}) {
        XDeleteProperty(display, window, property);
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        XFlush(display);
        XEvent event;
        do {
            if (!wait_for_event(SelectionNotify, event, deadline))
                return std::nullopt;
        } while (event.xselection.selection != clipboard);
        if (event.xselection.property == None)
            continue;  // not in this form
        std::string bytes;
        Atom type = None;
        if (!take_property(property, bytes, type))
            return std::nullopt;
        if (type == incr) {
            bytes.clear();
            if (!take_pieces(property, bytes, deadline))
                return std::nullopt;
        }
        return target == utf8 ? bytes : utf8_from_latin1(bytes);
    }
    return std::string();
}

#else

std::optional<std::string> clipboard_text() { return std::nullopt; }

#endif
