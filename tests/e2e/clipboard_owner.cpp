/*
 * Forks a child that owns the X server's CLIPBOARD selection and answers conversion requests from
 * its own copy of the text. One byte sent through a pipe reports whether ownership was gained, so
 * the parent returns a pid only once a paste can be served. The child then stays in its event
 * loop.
 */
#include "clipboard_owner.h"

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {

pid_t serve_clipboard(int display_number, const std::string& text)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    // Taken before the fork, so that the child can compare it with getppid().
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        // With this write end closed, read() gives 0 if the child exits without answering, instead
        // of blocking.
        close(ready[1]);
        char answer = 0;
        const bool started = pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        if (!started && pid > 0) {
            kill(pid, SIGKILL);
            return -1;
        }
        return pid;
    }
    // The death signal covers only a parent that ends after this call; a changed getppid() shows
    // one that ended earlier.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    close(ready[0]);
    const std::string name = ":" + std::to_string(display_number);
    Display* display = XOpenDisplay(name.c_str());
    if (!display)
        _exit(1);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    // XSetSelectionOwner returns no verdict of its own, so the owner is asked for.
    const char answer = XGetSelectionOwner(display, clipboard) == window ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1 || answer != 'y')
        _exit(1);
    close(ready[1]);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Older clients may name no property; the target then serves as its name.
        reply.property = request.property != None ? request.property : request.target;
        if (request.target == utf8 || request.target == XA_STRING) {
            XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else if (request.target == targets) {
            // Xlib takes format 32 data as an array of longs, which Atom matches even where long
            // has 64 bits.
            const Atom offered[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
        } else {
            // A property of None tells the requestor that the conversion was refused.
            reply.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }
}

}  // namespace e2e
