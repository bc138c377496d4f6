// Keys typed into a real X window (a private Xvfb server, keys sent with
// xdotool) reach on_key_down as the set-1 codes of the key tables, and,
// typed at 30 keys a second, reach the running machine's console whole.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include "machine/memory_map.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/host_keys.h"
#include "shell/key_translation.h"
#include "tools/headless/screen_text.h"
#include "../e2e/window_session.h"

namespace {

using e2e::Clock;
using e2e::on_path;
using e2e::stop;

bool exited(pid_t pid)
{
    return e2e::wait_for(pid, std::chrono::milliseconds(0)).has_value();
}

// In the child: open a window, type the keys with xdotool, pass every
// key press to on_key_down and write the resulting host key codes to `out`.
[[noreturn]] void type_into_window(int display, int out)
{
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto report = [out](int value) {
        const ssize_t ignored = write(out, &value, sizeof value);
        (void)ignored;
    };
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 32, SDL_SWSURFACE))
        _exit(2);
    const std::string title = "kavrel key check " + std::to_string(getpid());
    SDL_WM_SetCaption(title.c_str(), nullptr);
    report(host_scancodes() == HostScancodes::x11_keycodes ? 1 : 0);

    reset_key_map();
    reset_joystick_map();
    pid_t typist = e2e::spawn({"xdotool", "search", "--sync", "--name", title, "windowfocus", "--sync", "key",
                                "--delay", "40", "q", "Up", "KP_Enter", "Shift_L", "KP_Divide", "Home", "Delete",
                                "a", "Return"},
                                     display);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool typist_done = false;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) {
                on_key_down(event.key.keysym.sym, event.key.keysym.scancode);
                report(last_key_code);
            } else if (event.type == SDL_KEYUP) {
                on_key_up(event.key.keysym.sym, event.key.keysym.scancode);
            }
        }
        if (!typist_done && exited(typist)) {
            typist_done = true;
            quiet_since = Clock::now();
        }
        // Events still on their way are given half a second.
        if (typist_done && Clock::now() - quiet_since > std::chrono::milliseconds(500))
            break;
        SDL_Delay(5);
    }
    if (!typist_done)
        stop(typist);
    // _exit: no exit-time work (SDL or X library teardown) in the forked child.
    _exit(0);
}

TEST(RealWindow, TypedKeysArriveAsSet1Codes)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    e2e::Session server;
    ASSERT_TRUE(server.start_server(97, 139)) << "no X server could be started";

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        type_into_window(server.display, pipe_ends[1]);
    }
    close(pipe_ends[1]);

    const std::string bytes = e2e::read_until_closed(pipe_ends[0], std::chrono::seconds(30));
    close(pipe_ends[0]);
    std::vector<int> values(bytes.size() / sizeof(int));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(int));
    stop(child);

    ASSERT_FALSE(values.empty()) << "the window did not open";
    EXPECT_EQ(values.front(), 1) << "the X driver's scancodes were not recognised as X keycodes";
    const std::vector<int> codes(values.begin() + 1, values.end());
    // q, up, keypad Enter, left shift, keypad divide, Home, Delete, a, Return.
    const std::vector<int> expected = {16, 72, 92, 42, 117, 71, 83, 30, 28};
    // xdotool may add modifier presses of its own: the expected codes must
    // come in this order, other codes may come between them.
    std::size_t found = 0;
    for (int code : codes)
        if (found < expected.size() && code == expected[found])
            ++found;
    std::string seen;
    for (int code : codes)
        seen += std::to_string(code) + " ";
    EXPECT_EQ(found, expected.size()) << "codes seen: " << seen;
}

// The whole program's way of running, in a real window: the machine runs
// on its clock thread in bursts of one audio buffer while the event loop
// hands it the keys; xdotool types a monitor line at 30 keys a second (the
// digits need SHIFT on the TO9+ keyboard; the host key in the place of M
// is the semicolon). Writes the screen row the monitor echoed it on, and
// the bytes it stored, to `out`.
[[noreturn]] void type_into_machine(int display, int out, const std::string& folder)
{
    const std::string name = ":" + std::to_string(display);
    setenv("DISPLAY", name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(folder.c_str()) != 0)
        _exit(2);
    start_up_machine_and_window();
    start_silent_clock();
    const std::string title = "kavrel typing check " + std::to_string(getpid());
    SDL_WM_SetCaption(title.c_str(), nullptr);

    // Start screen key 1 (SHIFT and 1 on the TO9+) opens the monitor.
    std::vector<std::string> keys = {"shift+1"};
    // "M 7000 12 34 56 78 9A BC" and ENT
    const std::vector<std::string> line = {"semicolon", "space",   "shift+7", "shift+0", "shift+0", "shift+0",
                                           "space",     "shift+1", "shift+2", "space",   "shift+3", "shift+4",
                                           "space",     "shift+5", "shift+6", "space",   "shift+7", "shift+8",
                                           "space",     "shift+9", "q",       "space",   "b",       "c",
                                           "Return"};
    std::vector<std::string> typist = {"xdotool", "search", "--sync", "--name", title, "windowfocus", "--sync",
                                       "sleep",   "1.5",    "key",    "shift+1", "sleep", "1", "key", "--delay", "33"};
    typist.insert(typist.end(), line.begin(), line.end());
    pid_t typing = e2e::spawn(typist, display);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool typist_done = false;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        SDL_Event event;
        bool got = false;
        {
            EmulationLock lock;
            got = SDL_PollEvent(&event) != 0;
        }
        if (got) {
            EmulationLock lock;
            if (event.type == SDL_KEYDOWN)
                on_key_down(event.key.keysym.sym, event.key.keysym.scancode);
            else if (event.type == SDL_KEYUP)
                on_key_up(event.key.keysym.sym, event.key.keysym.scancode);
            continue;
        }
        if (!typist_done && exited(typing)) {
            typist_done = true;
            quiet_since = Clock::now();
        }
        if (typist_done && Clock::now() - quiet_since > std::chrono::seconds(1))
            break;
        SDL_Delay(20);
    }
    if (!typist_done)
        stop(typing);
    std::string report;
    {
        EmulationLock lock;
        for (int row = 0; row < screen_text_rows; ++row)
            if (screen_row(row).rfind("> M", 0) == 0)
                report = screen_row(row);
        report += "|";
        for (int i = 0; i < 8; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", ram[0x4000 + 0x1000 + i]);  // $7000 in system RAM
            report += hex;
        }
    }
    const ssize_t ignored = write(out, report.data(), report.size());
    (void)ignored;
    stop_silent_clock();
    _exit(0);
}

TEST(RealWindow, TypingAtThirtyKeysASecondReachesTheMonitorWhole)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    e2e::Session server;
    ASSERT_TRUE(server.start_server(97, 139)) << "no X server could be started";

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        type_into_machine(server.display, pipe_ends[1], server.work_directory);
    }
    close(pipe_ends[1]);
    const std::string report = e2e::read_until_closed(pipe_ends[0], std::chrono::seconds(45));
    close(pipe_ends[0]);
    stop(child);

    EXPECT_EQ(report, "> M 7000 12 34 56 78 9A BC|12 34 56 78 9A BC 00 00 ");
}

}  // namespace
