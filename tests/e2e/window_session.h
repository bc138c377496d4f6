// Running the built program in a real window, for the end-to-end tests:
// a private Xvfb server, the program started in a fresh working folder,
// xdotool for the pointer and the keys, a few X requests spoken over the
// server's socket, and the server's screen read back from its frame buffer.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

inline bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

inline std::vector<uint8_t> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::string& name)
{
    const std::vector<uint8_t> bytes = read_file(name);
    return std::string(bytes.begin(), bytes.end());
}

// The environment a child gets: ours, with DISPLAY set and the SDL driver
// choices of the test harness taken out (the program must pick its own).
// In a sanitizer build the leak check is left to the in-process tests: the
// sound and graphics modules that SDL loads under X and unloads at exit
// leave blocks that cannot be traced back to a library any more.
inline std::vector<std::string> child_environment(int display)
{
    std::vector<std::string> out;
    std::string asan_options = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SDL_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0)
            continue;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan_options = entry + ":detect_leaks=0";
            continue;
        }
        out.push_back(entry);
    }
    out.push_back(asan_options);
    if (display >= 0)
        out.push_back("DISPLAY=:" + std::to_string(display));
    return out;
}

// Starts a program; its output goes to `output` (or nowhere). It dies with
// the test. A negative display leaves DISPLAY out.
inline pid_t spawn(const std::vector<std::string>& arguments, int display, const std::string& directory = "",
            int output = -1)
{
    const std::vector<std::string> environment = child_environment(display);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(output >= 0 ? output : null, 1);
    dup2(output >= 0 ? output : null, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Waits for the child to end; its wait status, or nothing on time-out.
inline std::optional<int> wait_for(pid_t pid, milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

inline void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!wait_for(pid, milliseconds(3000))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Reads `fd` until its writers close it or `limit` has passed.
inline std::string read_until_closed(int fd, milliseconds limit)
{
    std::string text;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Runs a tool to its end (at most 10 s) and returns what it printed.
inline std::string run_tool(const std::vector<std::string>& arguments, int display)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "";
    pid_t pid = spawn(arguments, display, "", ends[1]);
    close(ends[1]);
    const std::string text = read_until_closed(ends[0], milliseconds(10000));
    close(ends[0]);
    if (!wait_for(pid, milliseconds(2000)))
        stop(pid);
    return text;
}

// ---- a few requests of the X protocol, spoken over the server's socket

class XConnection {
public:
    explicit XConnection(int display)
    {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        if (socket_ < 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        // Connection set-up, little-endian, protocol 11.0, no authorisation.
        const std::array<uint8_t, 12> hello = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> head;
        if (!send_all(hello.data(), hello.size()) || !receive(8, head) || head[0] != 1)
            return;
        std::vector<uint8_t> rest;
        if (!receive(4u * (head[6] | head[7] << 8), rest))
            return;
        ready_ = true;
    }
    ~XConnection()
    {
        if (socket_ >= 0)
            close(socket_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ready() const { return ready_; }

    uint32_t intern_atom(const std::string& name)
    {
        std::vector<uint8_t> request = {16, 0, 0, 0};
        put16(request, static_cast<uint16_t>(name.size()));
        put16(request, 0);
        request.insert(request.end(), name.begin(), name.end());
        while (request.size() % 4 != 0)
            request.push_back(0);
        set16(request, 2, static_cast<uint16_t>(request.size() / 4));
        std::vector<uint8_t> reply;
        if (!send_all(request.data(), request.size()) || !reply_to(reply))
            return 0;
        return get32(reply, 8);
    }

    // What a window manager sends when the user closes the window.
    bool send_delete_window(uint32_t window)
    {
        const uint32_t protocols = intern_atom("WM_PROTOCOLS");
        const uint32_t delete_window = intern_atom("WM_DELETE_WINDOW");
        if (!protocols || !delete_window)
            return false;
        std::vector<uint8_t> request = {25, 0, 11, 0};
        put32(request, window);
        put32(request, 0);  // no event mask: to the client that made the window
        request.insert(request.end(), {33, 32, 0, 0});  // ClientMessage, format 32
        put32(request, window);
        put32(request, protocols);
        put32(request, delete_window);
        for (int i = 0; i < 4; ++i)
            put32(request, 0);  // CurrentTime and unused words
        if (!send_all(request.data(), request.size()))
            return false;
        // GetInputFocus: its reply means the server has handled the above.
        const std::array<uint8_t, 4> sync = {43, 0, 1, 0};
        std::vector<uint8_t> reply;
        return send_all(sync.data(), sync.size()) && reply_to(reply);
    }

private:
    static void put16(std::vector<uint8_t>& v, uint16_t x)
    {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    static void put32(std::vector<uint8_t>& v, uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
    static void set16(std::vector<uint8_t>& v, std::size_t at, uint16_t x)
    {
        v[at] = static_cast<uint8_t>(x);
        v[at + 1] = static_cast<uint8_t>(x >> 8);
    }
    static uint32_t get32(const std::vector<uint8_t>& v, std::size_t at)
    {
        return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
    }

    bool send_all(const uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = send(socket_, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool receive(std::size_t size, std::vector<uint8_t>& out)
    {
        out.assign(size, 0);
        std::size_t got = 0;
        while (got < size) {
            pollfd ready{socket_, POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0)
                return false;
            const ssize_t n = recv(socket_, out.data() + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next reply (events in between are skipped); false on an error.
    bool reply_to(std::vector<uint8_t>& reply)
    {
        for (;;) {
            if (!receive(32, reply))
                return false;
            if (reply[0] == 0)
                return false;
            if (reply[0] == 1) {
                std::vector<uint8_t> extra;
                return receive(4 * get32(reply, 4), extra);
            }
        }
    }

    int socket_ = -1;
    bool ready_ = false;
};

// ---- the server's screen, which Xvfb keeps as an XWD file in its fbdir

struct Rgb {
    int r, g, b;
};

class Screen {
public:
    bool load(const std::string& file)
    {
        data_ = read_file(file);
        if (data_.size() < 100)
            return false;
        const uint32_t header = field(0);
        width_ = static_cast<int>(field(4));
        height_ = static_cast<int>(field(5));
        lsb_first_ = field(7) == 0;
        bytes_per_pixel_ = static_cast<int>(field(11) / 8);
        bytes_per_line_ = static_cast<int>(field(12));
        masks_ = {field(14), field(15), field(16)};
        offset_ = header + 12 * field(19);
        return bytes_per_pixel_ >= 3 &&
               data_.size() >= offset_ + static_cast<std::size_t>(bytes_per_line_) * static_cast<std::size_t>(height_);
    }

    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return {-1, -1, -1};
        const std::size_t p = offset_ + static_cast<std::size_t>(y) * bytes_per_line_ + x * bytes_per_pixel_;
        uint32_t value = 0;
        for (int i = 0; i < bytes_per_pixel_; ++i) {
            const uint32_t byte = data_[p + i];
            value |= lsb_first_ ? byte << (8 * i) : byte << (8 * (bytes_per_pixel_ - 1 - i));
        }
        return {component(value, masks_[0]), component(value, masks_[1]), component(value, masks_[2])};
    }

private:
    uint32_t field(int n) const
    {
        const std::size_t p = 4 * static_cast<std::size_t>(n);
        return static_cast<uint32_t>(data_[p]) << 24 | data_[p + 1] << 16 | data_[p + 2] << 8 | data_[p + 3];
    }
    static int component(uint32_t value, uint32_t mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        return static_cast<int>((value & mask) >> shift);
    }

    std::vector<uint8_t> data_;
    int width_ = 0, height_ = 0, bytes_per_pixel_ = 0, bytes_per_line_ = 0;
    bool lsb_first_ = true;
    std::array<uint32_t, 3> masks_{};
    std::size_t offset_ = 0;
};

// ---- the whole set-up, taken down in every case

inline std::string make_temp_directory(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : "";
}

struct Session {
    pid_t server = -1;
    pid_t program = -1;
    int display = -1;
    std::string frame_buffer_directory = make_temp_directory("kavrel-e2e-fb");
    std::string work_directory = make_temp_directory("kavrel-e2e-run");

    ~Session()
    {
        stop(program);
        stop(server);
        std::error_code ignored;
        std::filesystem::remove_all(frame_buffer_directory, ignored);
        std::filesystem::remove_all(work_directory, ignored);
    }

    std::string screen_file() const { return frame_buffer_directory + "/Xvfb_screen0"; }

    // On the first free display of first..last.
    bool start_server(int first = 91, int last = 99)
    {
        for (int n = first; n <= last; ++n) {
            if (exists("/tmp/.X11-unix/X" + std::to_string(n)) || exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            // -noreset: the server would reset when its last client (the
            // readiness check below) leaves, and refuse the program's
            // connection meanwhile.
            server = spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
                            "-fbdir", frame_buffer_directory},
                           -1);
            const auto deadline = Clock::now() + milliseconds(10000);
            while (Clock::now() < deadline && !wait_for(server, milliseconds(0))) {
                // Our own frame buffer file and a connection that completes
                // its set-up: this server, not another one, holds the display.
                if (exists(screen_file()) && XConnection(n).ready()) {
                    display = n;
                    return true;
                }
                std::this_thread::sleep_for(milliseconds(50));
            }
            stop(server);  // taken meanwhile, or too slow: the next number
            std::error_code ignored;
            std::filesystem::remove(screen_file(), ignored);
        }
        return false;
    }

    std::string xdotool(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_tool(command, display);
    }

    // The program's window, found by its caption (message 0).
    std::string find_window() const
    {
        const auto deadline = Clock::now() + milliseconds(60000);
        while (Clock::now() < deadline && !wait_for(program, milliseconds(0))) {
            std::stringstream ids(xdotool({"search", "--name", "^KAVREL - "}));
            std::string id;
            if (ids >> id)
                return id;
            std::this_thread::sleep_for(milliseconds(200));
        }
        return "";
    }

    // Starts `program` in the work folder, its output in output.txt; its
    // window, or "" with a test failure.
    std::string launch(const std::string& path)
    {
        const std::string log_name = work_directory + "/output.txt";
        const int log = open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        program = spawn({path}, display, work_directory, log);
        close(log);
        const std::string window = find_window();
        if (window.empty())
            ADD_FAILURE() << "no window; program output: " << read_text(log_name);
        return window;
    }

    // The same, and gives the window the focus (keys go where the focus is).
    std::string start_program(const std::string& path)
    {
        const std::string window = launch(path);
        if (window.empty())
            return "";
        const auto deadline = Clock::now() + milliseconds(20000);
        while (Clock::now() < deadline && xdotool({"getwindowfocus"}).find(window) == std::string::npos) {
            xdotool({"windowfocus", "--sync", window});
            std::this_thread::sleep_for(milliseconds(100));
        }
        return window;
    }

    void click(const std::string& window, int x, int y) const
    {
        xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
};

}  // namespace e2e
