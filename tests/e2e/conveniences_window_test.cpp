// The program's conveniences in its real window, as a user reaches them:
// a listing copied in another program and pasted with F9 is stored by
// BASIC (LLIST prints it into the printer file), ...
#include "clipboard_owner.h"
#include "window_session.h"

namespace {

using namespace e2e;

// The program in its window on a server of its own (displays 100..139),
// started in a fresh folder.
struct Program {
    Session session;
    std::string window;
    std::string log_name;

    bool start()
    {
        if (!session.start_server(100, 139)) {
            ADD_FAILURE() << "no X server could be started";
            return false;
        }
        log_name = session.work_directory + "/output.txt";
        const int log = open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        session.program = spawn({KAVREL_BINARY_DIR "/kavrel"}, session.display, session.work_directory, log);
        close(log);
        window = session.find_window();
        if (window.empty()) {
            ADD_FAILURE() << "no window; program output: " << read_text(log_name);
            return false;
        }
        // Keys go where the focus is: on the window once it is shown.
        const auto deadline = Clock::now() + milliseconds(20000);
        while (Clock::now() < deadline && session.xdotool({"getwindowfocus"}).find(window) == std::string::npos) {
            session.xdotool({"windowfocus", "--sync", window});
            std::this_thread::sleep_for(milliseconds(100));
        }
        return true;
    }

    void key(const std::string& name) { session.xdotool({"key", "--window", window, name}); }

    std::string file(const std::string& name) const { return read_text(session.work_directory + "/" + name); }

    // Waits until `done` says so, at most `limit`.
    template <typename Done>
    bool wait_until(Done done, milliseconds limit) const
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (done())
                return true;
            std::this_thread::sleep_for(milliseconds(200));
        }
        return done();
    }
};

TEST(ConveniencesWindow, F9PastesTheClipboardsListingIntoBasic)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Program program;
    ASSERT_TRUE(program.start());
    std::this_thread::sleep_for(milliseconds(1500));  // the start screen
    program.key("shift+0");                            // BASIC
    std::this_thread::sleep_for(milliseconds(1500));
    // As another program copied it: CR LF line ends, and a character the
    // TO9+ keyboard has no key for.
    pid_t owner = serve_clipboard(program.session.display, "10 PRINT \"A|B\";2*3\r\n20 END\r\nLLIST\r\n");
    ASSERT_GT(owner, 0);
    program.key("F9");
    const std::string expected = "10 PRINT \"AB\";2*3\r\n20 END\r\n";
    EXPECT_TRUE(program.wait_until([&] { return program.file("kavrel-printer.txt") == expected; }, milliseconds(30000)))
        << "printed: " << program.file("kavrel-printer.txt") << "; output: " << program.file("output.txt");
    stop(owner);
}

}  // namespace
