// The real program in a real window: a private Xvfb server, the built
// `kavrel` started in a fresh working directory, the pointer moved and
// clicked with xdotool through "Options", the menu's settings row and the
// language button, the screen read back from the server's frame buffer,
// and the window closed as a window manager closes it (WM_DELETE_WINDOW).
// The settings file left behind must hold the new language.
#include "window_session.h"

#include "support/settings_cases.h"

namespace {

using namespace e2e;

// Where the window's top-left corner stands on the screen.
bool window_position(const std::string& geometry, int& x, int& y)
{
    const std::size_t at = geometry.find("Position:");
    return at != std::string::npos && std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y) == 2;
}

bool near(int value, int target, int tolerance) { return std::abs(value - target) <= tolerance; }

// The settings box at window (10, 30), 236 pixels wide, drawn at alpha 228
// over the picture: a white top row, light grey rows under it, the title
// blue strip (box rows 3 to 20), light grey again, then the white field of
// the language line. Returns what disagrees.
std::string settings_box_mismatches(const Screen& screen, int wx, int wy)
{
    std::string wrong;
    auto check = [&](int x, int y, bool ok, const char* what) {
        if (!ok) {
            const Rgb c = screen.at(wx + x, wy + y);
            wrong += std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) + " is " +
                     std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "; ";
        }
    };
    auto white = [](Rgb c) { return c.r >= 220 && c.g >= 220 && c.b >= 220; };
    auto light_grey = [](Rgb c) {
        return near(c.r, 212, 22) && near(c.g, 212, 22) && near(c.b, 212, 22);
    };
    auto title_blue = [](Rgb c) { return c.r < 72 && c.g < 72 && c.b > c.r + 25 && c.b > c.g + 25; };
    for (int x = 20; x <= 200; x += 20) {
        check(x, 30, white(screen.at(wx + x, wy + 30)), "top edge");
        check(x, 32, light_grey(screen.at(wx + x, wy + 32)), "frame");
        check(x, 55, light_grey(screen.at(wx + x, wy + 55)), "box");
    }
    for (int x = 150; x <= 220; x += 10)
        for (int y = 34; y <= 49; y += 5)
            check(x, y, title_blue(screen.at(wx + x, wy + y)), "title strip");
    check(200, 66, white(screen.at(wx + 200, wy + 66)), "language line");
    check(16, 150, light_grey(screen.at(wx + 16, wy + 150)), "left margin");
    return wrong;
}

// Starts the program in a fresh session and switches it to English through
// the settings page; the window's id, or "" after reporting the failure.
std::string start_and_switch_to_english(Session& session, std::string& log_name)
{
    const std::string binary = KAVREL_BINARY_DIR "/kavrel";
    EXPECT_TRUE(exists(binary)) << binary;
    EXPECT_FALSE(session.frame_buffer_directory.empty());
    EXPECT_FALSE(session.work_directory.empty());
    if (!session.start_server()) {
        ADD_FAILURE() << "no X server could be started on :91..:99";
        return "";
    }
    log_name = session.work_directory + "/output.txt";
    std::string window = session.launch(binary);
    if (window.empty())
        return "";
    int wx = 0, wy = 0;

    // "Options" (status bar, 69 pixels from the right edge of the 672-pixel
    // window), the menu's first row, then the language's down button (box
    // x 208, y 40). An error box the program may show at start-up (no
    // sound device) is replaced by the first click; clicks that came too
    // early are repeated.
    std::string wrong = "not looked at";
    const auto give_up = Clock::now() + milliseconds(60000);
    while (!wrong.empty() && Clock::now() < give_up) {
        // The window found may still be replaced while the program sets
        // itself up (a busy machine makes that slow): look it up each time.
        window = session.find_window();
        const std::string geometry = session.xdotool({"getwindowgeometry", window});
        if (window.empty() || !window_position(geometry, wx, wy)) {
            wrong = "no window geometry: " + geometry;
            std::this_thread::sleep_for(milliseconds(500));
            continue;
        }
        session.click(window, 672 - 69 + 25, 10);
        std::this_thread::sleep_for(milliseconds(400));
        session.click(window, 600, 30);
        std::this_thread::sleep_for(milliseconds(400));
        session.click(window, 10 + 208 + 8, 30 + 40 + 4);
        std::this_thread::sleep_for(milliseconds(800));
        Screen screen;
        wrong = screen.load(session.screen_file()) ? settings_box_mismatches(screen, wx, wy) : "no screen file";
    }
    EXPECT_EQ(wrong, "") << "the settings page is not where it belongs";
    EXPECT_NE(session.xdotool({"getwindowname", window}).find("Thomson TO9+ emulator"), std::string::npos)
        << "the caption did not change to English";
    return window;
}

// The settings file the program left: the language English, the rest as at
// start-up.
void expect_english_saved(const Session& session)
{
    const std::vector<uint8_t> ini = read_file(session.work_directory + "/kavrel.ini");
    ASSERT_GE(ini.size(), 64u);
    EXPECT_EQ(std::string(ini.begin(), ini.begin() + 12), "kavrelini-01");
    EXPECT_EQ(ini[12] | ini[13] << 8 | ini[14] << 16 | ini[15] << 24, 1) << "language";
    EXPECT_EQ(ini[16] | ini[17] << 8 | ini[18] << 16 | ini[19] << 24, 1000) << "processor speed untouched";
}

TEST(ProgramWindow, SettingsPageOpensTheLanguageChangesAndIsSavedOnClose)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Session session;
    std::string log_name;
    const std::string window = start_and_switch_to_english(session, log_name);
    ASSERT_FALSE(window.empty());

    {
        XConnection x(session.display);
        ASSERT_TRUE(x.ready());
        ASSERT_TRUE(x.send_delete_window(static_cast<uint32_t>(std::stoul(window))));
    }
    const std::optional<int> status = wait_for(session.program, milliseconds(15000));
    ASSERT_TRUE(status.has_value()) << "the program did not end when its window was closed";
    session.program = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << *status << "; program output: " << read_text(log_name);
    expect_english_saved(session);
}

// A hang-up (the terminal that started the program closed) saves the
// settings and ends the program, as the close button does.
TEST(ProgramWindow, HangUpSavesTheSettingsAndEnds)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Session session;
    std::string log_name;
    ASSERT_FALSE(start_and_switch_to_english(session, log_name).empty());
    kill(session.program, SIGHUP);
    const std::optional<int> status = wait_for(session.program, milliseconds(5000));
    ASSERT_TRUE(status.has_value()) << "the program did not end on SIGHUP";
    session.program = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << *status << "; program output: " << read_text(log_name);
    expect_english_saved(session);
}

// The display going away (the X server ends, as when the user logs out)
// saves the settings and ends the program within a second, instead of
// leaving it spinning on the dead connection.
TEST(ProgramWindow, LosingTheDisplaySavesTheSettingsAndEnds)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Session session;
    std::string log_name;
    ASSERT_FALSE(start_and_switch_to_english(session, log_name).empty());
    kill(session.server, SIGTERM);
    waitpid(session.server, nullptr, 0);
    session.server = -1;
    // It used to spin for ever; it now ends at once (about 0.1 s here). The
    // wait is only a bound for a hang, not a measure of speed.
    const std::optional<int> status = wait_for(session.program, milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the program did not end when the display went away";
    session.program = -1;
    EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status << "; program output: " << read_text(log_name);
    expect_english_saved(session);
}

// A press held long enough for the firmware to see it (its short-press
// handling is another matter), at a point of the window; then the pointer
// goes to the window's bottom left corner, off the canvas, so that the
// server's screen (which shows the cursor) is read without it there.
void hold_press(const Session& session, const std::string& window, int x, int y)
{
    session.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "mousedown", "1"});
    std::this_thread::sleep_for(milliseconds(250));
    session.xdotool({"mouseup", "1"});
    session.xdotool({"mousemove", "--window", window, "2", "450"});
}

// Whether the screen shows a dark pixel within `radius` of the window point.
bool dark_near(const Screen& screen, int wx, int wy, int x, int y, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const Rgb c = screen.at(wx + x + dx, wy + y + dy);
            if (c.r >= 0 && c.r < 100 && c.g < 100 && c.b < 100)
                return true;
        }
    return false;
}

// On the firmware's light pen page, a click on the picture beside the open
// options menu closes the menu and draws nothing; with nothing open the
// same press draws. (The menu used to stay open and the pen drew a dot.)
TEST(ProgramWindow, AClickThatClosesTheMenuDoesNotReachTheLightPen)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Session session;
    ASSERT_TRUE(session.start_server()) << "no X server could be started on :91..:99";
    const std::string log_name = session.work_directory + "/output.txt";
    std::string window = session.launch(KAVREL_BINARY_DIR "/kavrel");
    ASSERT_FALSE(window.empty());

    // The start screen's item 5 (SHIFT and 5 on the French layout), until
    // the page's white canvas shows. A press on the status bar away from
    // its icons first closes a box shown at start-up (no sound device).
    int wx = 0, wy = 0;
    auto white_at = [&](const Screen& screen, int x, int y) {
        const Rgb c = screen.at(wx + x, wy + y);
        return c.r > 230 && c.g > 230 && c.b > 230;
    };
    bool on_page = false;
    const auto give_up = Clock::now() + milliseconds(60000);
    while (!on_page && Clock::now() < give_up) {
        window = session.find_window();
        if (window.empty() || !window_position(session.xdotool({"getwindowgeometry", window}), wx, wy)) {
            std::this_thread::sleep_for(milliseconds(500));
            continue;
        }
        session.click(window, 300, 10);
        session.xdotool({"keydown", "shift"});
        session.xdotool({"keydown", "5"});
        std::this_thread::sleep_for(milliseconds(150));
        session.xdotool({"keyup", "5"});
        session.xdotool({"keyup", "shift"});
        std::this_thread::sleep_for(milliseconds(1000));
        Screen screen;
        on_page = screen.load(session.screen_file()) && white_at(screen, 300, 250) && white_at(screen, 100, 350);
    }
    ASSERT_TRUE(on_page) << "the light pen page did not open; program output: " << read_text(log_name);

    // The menu under "Options", then a press on the canvas beside it.
    session.click(window, 672 - 69 + 25, 10);
    std::this_thread::sleep_for(milliseconds(600));
    Screen with_menu;
    ASSERT_TRUE(with_menu.load(session.screen_file()));
    // (the menu covers the canvas's top right corner)
    ASSERT_FALSE(white_at(with_menu, 600, 80)) << "the menu did not open";
    hold_press(session, window, 300, 250);
    std::this_thread::sleep_for(milliseconds(600));
    Screen after;
    ASSERT_TRUE(after.load(session.screen_file()));
    EXPECT_FALSE(dark_near(after, wx, wy, 300, 250, 4)) << "the press beside the menu drew";
    EXPECT_TRUE(white_at(after, 600, 80)) << "the menu stayed open";

    // Nothing open now: the same press draws.
    hold_press(session, window, 300, 250);
    std::this_thread::sleep_for(milliseconds(600));
    Screen drawn;
    ASSERT_TRUE(drawn.load(session.screen_file()));
    EXPECT_TRUE(dark_near(drawn, wx, wy, 300, 250, 4)) << "a press with nothing open did not draw";
}

// True once the program catches SIGHUP: its start-up is over (the window
// shows before the handler is set).
bool catches_hang_up(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGHUP - 1) & 1) != 0;
    return false;
}

// Every file a user may have as kavrel.ini, to the byte after the program
// ran in its folder and ended on a hang-up, which saves the settings as
// the close button does.
TEST(ProgramWindow, LeavesEveryKindOfSettingsFileAsItMust)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Session session;
    ASSERT_TRUE(session.start_server()) << "no X server could be started on :91..:99";
    for (const SettingsFileCase& c : settings_file_cases()) {
        SCOPED_TRACE(c.name);
        const std::string folder = session.work_directory + "/" + c.name;
        std::filesystem::create_directory(folder);
        make_settings_case(c, folder);
        const std::string log_name = session.work_directory + "/" + c.name + ".txt";
        const int log = open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        session.program = spawn({KAVREL_BINARY_DIR "/kavrel"}, session.display, folder, log);
        close(log);
        ASSERT_FALSE(session.find_window().empty()) << read_text(log_name);
        const auto deadline = Clock::now() + milliseconds(30000);
        while (!catches_hang_up(session.program) && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(20));
        kill(session.program, SIGHUP);
        const std::optional<int> status = wait_for(session.program, milliseconds(15000));
        ASSERT_TRUE(status.has_value()) << "the program did not end on SIGHUP";
        session.program = -1;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << ": " << read_text(log_name);
        EXPECT_EQ(settings_case_faults(c, folder, true), "");
    }
}

}  // namespace

namespace {

// Without a display to open its window on, the program says so and ends.
// (SDL then chooses a video driver that draws into memory alone, and the
// program used to run there for ever, with a window nobody could see or
// close.)
TEST(ProgramWindow, NoDisplayEndsWithTheReasonOnStandardError)
{
    int missing = -1;
    for (int n = 150; n < 200 && missing < 0; ++n)
        if (!exists("/tmp/.X11-unix/X" + std::to_string(n)) && !exists("/tmp/.X" + std::to_string(n) + "-lock"))
            missing = n;
    ASSERT_GE(missing, 0);
    const std::string work = make_temp_directory("kavrel-e2e-nodisplay");
    const std::string log_name = work + "/output.txt";
    const int log = open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(log, 0);
    pid_t program = spawn({KAVREL_BINARY_DIR "/kavrel"}, missing, work, log);
    close(log);
    const std::optional<int> status = wait_for(program, milliseconds(30000));
    if (!status)
        stop(program);
    ASSERT_TRUE(status.has_value()) << "the program kept running without a window";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    const std::string output = read_text(log_name);
    EXPECT_NE(output.find("KAVREL: no window could be opened on a display"), std::string::npos) << output;
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
}

}  // namespace
