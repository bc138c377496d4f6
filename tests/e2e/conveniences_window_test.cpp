// The program's conveniences in its real window, as a user reaches them:
// a listing copied in another program and pasted with F9 is stored by
// BASIC (LLIST prints it into the printer file); F10 held runs a long loop
// at many times the machine's speed, and keys typed meanwhile all arrive,
// once each; F11 shows the bar and the picture full screen (under a window
// manager, as on a desktop), the pointer still presses the bar, and F11
// brings the window back; the disk list enters a sub-folder, makes a new
// disk there and loads it writable, and the status bar's mark switches the
// drive's protection (the settings file keeps it).
#include "clipboard_owner.h"
#include "window_session.h"

namespace {

using namespace e2e;

bool near(int value, int target, int tolerance) { return std::abs(value - target) <= tolerance; }

// The program in its window on a server of its own (displays 100..139),
// started in a fresh folder.
struct Program {
    Session session;
    std::string window;
    std::string log_name;

    pid_t window_manager = -1;

    ~Program() { stop(window_manager); }

    bool start(bool with_window_manager = false, const std::vector<std::string>& folders = {})
    {
        for (const std::string& folder : folders)
            std::filesystem::create_directories(session.work_directory + "/software/" + folder);
        if (!session.start_server(100, 139)) {
            ADD_FAILURE() << "no X server could be started";
            return false;
        }
        if (with_window_manager) {
            window_manager = spawn({"openbox"}, session.display);
            std::this_thread::sleep_for(milliseconds(1000));
        }
        log_name = session.work_directory + "/output.txt";
        window = session.start_program(KAVREL_BINARY_DIR "/kavrel");
        return !window.empty();
    }

    // Keys as a keyboard gives them, to the focused window.
    void key(const std::string& name) { session.xdotool({"key", name}); }
    void keys(int delay_ms, const std::vector<std::string>& names)
    {
        std::vector<std::string> command = {"key", "--delay", std::to_string(delay_ms)};
        command.insert(command.end(), names.begin(), names.end());
        session.xdotool(command);
    }

    bool screen(Screen& shown) const { return shown.load(session.screen_file()); }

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

TEST(ConveniencesWindow, F10HeldRunsTheMachineFastAndKeysTypedMeanwhileAllArriveOnce)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Program program;
    ASSERT_TRUE(program.start());
    std::this_thread::sleep_for(milliseconds(1500));
    program.key("shift+0");
    std::this_thread::sleep_for(milliseconds(1500));
    // A loop of about 20 seconds of the machine's time at its own speed.
    pid_t owner = serve_clipboard(program.session.display, "10 FOR I=1 TO 30000:NEXT\r\n20 LPRINT \"DONE\"\r\nRUN\r\n");
    ASSERT_GT(owner, 0);
    program.key("F9");
    program.session.xdotool({"keydown", "F10"});
    const auto held = Clock::now();
    EXPECT_TRUE(program.wait_until([&] { return program.file("kavrel-printer.txt") == "DONE\r\n"; }, milliseconds(10000)))
        << "printed: " << program.file("kavrel-printer.txt");
    EXPECT_LT(Clock::now() - held, milliseconds(10000));
    // Keys held a tenth of a second, many times the machine's repeat delay
    // at this speed: each arrives once.
    program.keys(120, {"l", "p", "r", "i", "n", "t", "space", "shift+1", "shift+2", "shift+3", "shift+4", "shift+5",
                       "Return"});
    EXPECT_TRUE(program.wait_until(
        [&] { return program.file("kavrel-printer.txt") == "DONE\r\n 12345 \r\n"; }, milliseconds(10000)))
        << "printed: " << program.file("kavrel-printer.txt");
    program.session.xdotool({"keyup", "F10"});
    stop(owner);
}

TEST(ConveniencesWindow, F11ShowsTheBarAndThePictureFullScreenAndBack)
{
    if (!on_path("Xvfb") || !on_path("xdotool") || !on_path("openbox"))
        GTEST_SKIP() << "Xvfb, xdotool or openbox not installed";
    Program program;
    ASSERT_TRUE(program.start(true));
    std::this_thread::sleep_for(milliseconds(1500));
    program.key("F11");
    // On the 800 x 600 display: the picture 800 x 514 under the 20-row bar,
    // 33 rows of black above and below.
    const auto black = [](Rgb c) { return c.r < 16 && c.g < 16 && c.b < 16; };
    const auto bar_grey = [](Rgb c) { return near(c.r, 224, 24) && near(c.g, 224, 24) && near(c.b, 224, 24); };
    Screen shown;
    std::string wrong = "not looked at";
    EXPECT_TRUE(program.wait_until(
        [&] {
            if (!program.screen(shown))
                return false;
            wrong.clear();
            for (const int x : {20, 400, 780}) {
                if (!black(shown.at(x, 20)) || !black(shown.at(x, 33 + 534 + 10)))
                    wrong += "margin at x " + std::to_string(x) + "; ";
                if (!bar_grey(shown.at(x, 33 + 1)))
                    wrong += "bar at x " + std::to_string(x) + "; ";
                if (black(shown.at(x, 33 + 20 + 257)))
                    wrong += "picture at x " + std::to_string(x) + "; ";
            }
            return wrong.empty();
        },
        milliseconds(10000)))
        << wrong;
    // "Options" where it shows: the menu opens under it, over the picture's
    // blue border at the right.
    const auto greyish = [](Rgb c) { return c.r > 150 && c.g > 150; };
    ASSERT_FALSE(greyish(shown.at(790, 100)));
    program.session.xdotool({"mousemove", std::to_string(800 - 69 + 25), std::to_string(33 + 10), "click", "1"});
    EXPECT_TRUE(program.wait_until([&] { return program.screen(shown) && greyish(shown.at(790, 100)); },
                                   milliseconds(5000)))
        << "no menu under Options";
    program.session.xdotool({"mousemove", "400", "300", "click", "1"});  // beside the menu: it closes
    program.key("F11");
    EXPECT_TRUE(program.wait_until(
        [&] {
            const std::string geometry = program.session.xdotool({"getwindowgeometry", program.window});
            return geometry.find("672x452") != std::string::npos;
        },
        milliseconds(10000)))
        << program.session.xdotool({"getwindowgeometry", program.window});
}

TEST(ConveniencesWindow, TheDiskListEntersAFolderMakesANewDiskAndTheMarkSwitchesItsProtection)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Program program;
    ASSERT_TRUE(program.start(false, {"work"}));
    std::this_thread::sleep_for(milliseconds(1000));
    const std::string made = program.session.work_directory + "/software/work/new-1.fd";
    // "fd", then its list's rows at window y 24, 40, 56: "[unload]",
    // "work/", "[new disk]"; in work/: "[unload]", "[.. parent folder]",
    // "[new disk]". Clicks that came too early are made again.
    EXPECT_TRUE(program.wait_until(
        [&] {
            program.session.click(program.window, 186 + 11, 10);
            std::this_thread::sleep_for(milliseconds(500));
            program.session.click(program.window, 250, 40 + 7);
            std::this_thread::sleep_for(milliseconds(500));
            program.session.click(program.window, 250, 56 + 7);
            std::this_thread::sleep_for(milliseconds(500));
            return exists(made);
        },
        milliseconds(20000)))
        << "no new disk; program output: " << program.file("output.txt");
    EXPECT_EQ(read_file(made).size(), 327680u);
    // Once the bar's notice of the new disk has gone, the disk's mark at
    // the right end of its name field (x 210 to 310): a press makes the
    // drive write-protected again.
    std::this_thread::sleep_for(milliseconds(3500));
    program.session.click(program.window, 210 + 100 - 8, 10);
    std::this_thread::sleep_for(milliseconds(500));
    {
        XConnection x(program.session.display);
        ASSERT_TRUE(x.ready());
        ASSERT_TRUE(x.send_delete_window(static_cast<uint32_t>(std::stoul(program.window))));
    }
    const std::optional<int> status = wait_for(program.session.program, milliseconds(15000));
    ASSERT_TRUE(status.has_value());
    program.session.program = -1;
    const std::vector<uint8_t> ini = read_file(program.session.work_directory + "/kavrel.ini");
    ASSERT_GE(ini.size(), 64u);
    auto setting = [&](int n) { return ini[12 + 4 * n] | ini[13 + 4 * n] << 8; };
    EXPECT_EQ(setting(5), 1) << "tape protection untouched";
    EXPECT_EQ(setting(6), 1) << "the disk made writable, then protected by the mark";
}

}  // namespace
