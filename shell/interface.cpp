/*
 * Holds the overlay's shared surfaces and flags, the table of calls into the drawing code, and the
 * bookkeeping that postpones waits. A wait is added to a per-thread total, then tried at the
 * request itself, after each unlock and at the end of each deferral. The counters are
 * thread-local, so one thread's locks do not postpone another's wait.
 */
#include "shell/interface.h"

#include <cstdio>

std::atomic<int> ui_mode{ui_none};
SDL_Surface* panel_surface = nullptr;
SDL_Rect panel_rect{};
SDL_Surface* status_bar_surface = nullptr;
std::atomic<bool> status_bar_changed{true};
std::recursive_mutex panel_mutex;

namespace {

thread_local int panel_lock_depth = 0;
thread_local int wait_deferral_depth = 0;
thread_local int pending_wait_ms = 0;

void run_pending_wait()
{
    // Two 1000 ms requests under nested locks add up to one 2000 ms delay, run when the outermost
    // scope ends.
    if (panel_lock_depth == 0 && wait_deferral_depth == 0 && pending_wait_ms > 0) {
        const int ms = pending_wait_ms;
        pending_wait_ms = 0;
        SDL_Delay(static_cast<Uint32>(ms));
    }
}

void nothing() {}
void nothing_for(int, bool) {}
void notice_to_nowhere(const std::string&) {}

// Constant: installed before any code runs, whatever the order in which
// the program's parts are initialised.

constexpr InterfaceCalls calls_doing_nothing = {
    nothing, nothing, nothing, nothing, nothing, nothing, nothing, nothing_for, nothing_for, message_box_to_stderr,
    nothing, notice_to_nowhere, nothing,
};

}  // namespace

void message_box_to_stderr(const MessageBoxText& box)
{
    std::fprintf(stderr, "%s:", box.title.c_str());
    for (const std::string& line : box.lines)
        if (!line.empty())
            std::fprintf(stderr, " %s", line.c_str());
    std::fprintf(stderr, "\n");
}

InterfaceCalls interface_calls_doing_nothing() { return calls_doing_nothing; }

constinit InterfaceCalls interface_calls = calls_doing_nothing;

PanelLock::PanelLock()
{
    panel_mutex.lock();
    ++panel_lock_depth;
}

PanelLock::~PanelLock()
{
    // The wait is tried only after the unlock: in the other order the thread would sleep with the
    // mutex held.
    --panel_lock_depth;
    panel_mutex.unlock();
    run_pending_wait();
}

void wait_after_panel_unlock(int ms)
{
    if (ms <= 0)
        return;
    pending_wait_ms += ms;
    run_pending_wait();
}

DeferredPanelWaits::DeferredPanelWaits() { ++wait_deferral_depth; }

DeferredPanelWaits::~DeferredPanelWaits()
{
    --wait_deferral_depth;
    run_pending_wait();
}
