// Keys typed into a real X window (a private Xvfb server, keys sent with
// xdotool) reach on_key_down as the set-1 codes of the key tables, and,
// typed at 30 keys a second, reach the running machine's console whole.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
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

namespace {

using Clock = std::chrono::steady_clock;

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Starts a program with its output discarded; it dies with the process
// that started it.
pid_t spawn(const std::vector<std::string>& arguments)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
        if (exited(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct XServer {
    pid_t pid = -1;
    int display = -1;

    bool start()
    {
        for (int n = 97; n < 140; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (exists(socket) || exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            pid = spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < deadline && !exited(pid)) {
                if (exists(socket)) {
                    display = n;
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            stop(pid);  // display taken meanwhile, or too slow: try the next one
            pid = -1;
        }
        return false;
    }
    ~XServer() { stop(pid); }
};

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
    const pid_t typist = spawn({"xdotool", "search", "--sync", "--name", title, "windowfocus", "--sync", "key",
                                "--delay", "40", "q", "Up", "KP_Enter", "Shift_L", "KP_Divide", "Home", "Delete",
                                "a", "Return"});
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
    XServer server;
    ASSERT_TRUE(server.start()) << "no X server could be started";

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        type_into_window(server.display, pipe_ends[1]);
    }
    close(pipe_ends[1]);

    std::vector<int> values;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd ready{pipe_ends[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        int value = 0;
        if (read(pipe_ends[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value))
            break;  // the child is done
        values.push_back(value);
    }
    close(pipe_ends[0]);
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
    const pid_t typing = spawn(typist);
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
    XServer server;
    ASSERT_TRUE(server.start()) << "no X server could be started";
    char folder[] = "/tmp/kavrel-typing-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        type_into_machine(server.display, pipe_ends[1], folder);
    }
    close(pipe_ends[1]);
    std::string report;
    const auto deadline = Clock::now() + std::chrono::seconds(45);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd ready{pipe_ends[0], POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    stop(child);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    EXPECT_EQ(report, "> M 7000 12 34 56 78 9A BC|12 34 56 78 9A BC 00 00 ");
}

}  // namespace
