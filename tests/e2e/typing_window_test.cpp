// Typing into the real program's real window, as a user does: keys sent
// with xdotool at several paces, at the default processor speed and at the
// top one, at BASIC's prompt, right after ENT, while a program runs and
// right after a tape LOAD. What BASIC printed (LPRINT, into the printer
// file) must be exactly what was typed: not one key lost or repeated.
// Also: a mapping page keeps the keys from the machine, a held key repeats
// in host time, and a window destroyed by another client ends the program
// as the close button does.
#include "window_session.h"

namespace {

using namespace e2e;

// Host keys for a TO9+ character with the standard layout on a US keyboard
// (the TO9+ keyboard is AZERTY: A is on Q, the digits need SHIFT...).
std::vector<std::string> keys_for(const std::string& text)
{
    std::vector<std::string> keys;
    for (char c : text) {
        switch (c) {
        case ' ': keys.push_back("space"); break;
        case '"': keys.push_back("3"); break;
        case ':': keys.push_back("period"); break;
        case '=': keys.push_back("equal"); break;
        case '\n': keys.push_back("Return"); break;
        case 'A': keys.push_back("q"); break;
        case 'Q': keys.push_back("a"); break;
        case 'Z': keys.push_back("w"); break;
        case 'W': keys.push_back("z"); break;
        case 'M': keys.push_back("semicolon"); break;
        default:
            if (c >= '0' && c <= '9')
                keys.push_back(std::string("shift+") + c);
            else if (c >= 'A' && c <= 'Z')
                keys.push_back(std::string(1, static_cast<char>(c - 'A' + 'a')));
            else
                ADD_FAILURE() << "no key for " << c;
        }
    }
    return keys;
}

// The lines of the printer file, without their spaces.
std::vector<std::string> printed_lines(const std::string& folder)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : read_text(folder + "/kavrel-printer.txt")) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r' && c != ' ') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "|";
    return all;
}

// The settings file of a machine at `speed`, everything else standard.
void write_settings(const std::string& folder, int speed)
{
    std::vector<uint8_t> ini = {'k', 'a', 'v', 'r', 'e', 'l', 'i', 'n', 'i', '-', '0', '1'};
    for (int value : {0, speed, 672, 432, 2, 1, 1, 0})
        for (int i = 0; i < 4; ++i)
            ini.push_back(static_cast<uint8_t>(value >> (8 * i)));
    ini.resize(64, 0);
    std::ofstream(folder + "/kavrel.ini", std::ios::binary).write(reinterpret_cast<const char*>(ini.data()),
                                                                   static_cast<std::streamsize>(ini.size()));
}

// The program in its window on a server of its own (displays 100..139),
// started in a fresh folder, with a settings file for `speed` when it is
// not the default one.
struct Typist {
    Session session;
    std::string window;
    std::string log_name;

    bool start(int speed, const std::string& tape_listing = "")
    {
        if (!session.start_server(100, 139)) {
            ADD_FAILURE() << "no X server could be started";
            return false;
        }
        if (speed != 1000)
            write_settings(session.work_directory, speed);
        if (!tape_listing.empty()) {
            const std::string folder = session.work_directory + "/software";
            std::filesystem::create_directory(folder);
            std::ofstream(session.work_directory + "/x.bas") << tape_listing;
            const std::string made =
                run_tool({KAVREL_BINARY_DIR "/tools/kavrel-k7", "make", folder + "/x.k7", "--name", "X.BAS",
                          "--listing", session.work_directory + "/x.bas"},
                         -1);
            if (!exists(folder + "/x.k7")) {
                ADD_FAILURE() << "no tape: " << made;
                return false;
            }
        }
        log_name = session.work_directory + "/output.txt";
        window = session.start_program(KAVREL_BINARY_DIR "/kavrel");
        return !window.empty();
    }

    // Runs xdotool to its end (a slow pace takes a while).
    void xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        pid_t pid = spawn(arguments, session.display);
        if (!wait_for(pid, milliseconds(60000))) {
            ADD_FAILURE() << "xdotool did not end";
            stop(pid);
        }
    }

    void type(const std::string& text, int pace_ms)
    {
        std::vector<std::string> arguments = {"key", "--delay", std::to_string(pace_ms)};
        const std::vector<std::string> keys = keys_for(text);
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        xdotool(arguments);
    }

    // Ends the program and the server. A thread that started them must call
    // it before it ends: they are killed with the thread that made them,
    // and a server killed leaves its display locked.
    void end()
    {
        stop(session.program);
        stop(session.server);
    }

    void click(int x, int y) { xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}); }

    // Waits until the printer file holds `lines` lines (or the time is up).
    std::vector<std::string> printed(std::size_t lines, milliseconds limit = milliseconds(60000))
    {
        const auto deadline = Clock::now() + limit;
        std::vector<std::string> seen = printed_lines(session.work_directory);
        while (seen.size() < lines && Clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(100));
            seen = printed_lines(session.work_directory);
        }
        std::this_thread::sleep_for(milliseconds(300));  // nothing more should come
        return printed_lines(session.work_directory);
    }
};

// The tape's program: a listing long enough for RUN to be typed during LIST.
std::string tape_listing()
{
    std::string listing = "10 LPRINT \"RUN\"\n";
    for (int line = 20; line <= 300; line += 10)
        listing += std::to_string(line) + " REM " + std::to_string(line) + "\n";
    return listing;
}

struct TypingCase {
    int pace_ms;
    int speed;
};

// One program per case, all at once (each on its own server), so that the
// table takes about as long as its slowest case.
void type_situations(Typist& typist, const TypingCase& c, std::vector<std::string>& result)
{
    if (!typist.start(c.speed, tape_listing()))
        return;
    // BASIC from the start screen, then at its prompt and right after ENT.
    typist.type("0LPRINT 1\nLPRINT 2\nLPRINT 3\n", c.pace_ms);
    // A line typed while a loop runs (about four seconds at either speed).
    const std::string count = std::to_string(5 * c.speed);
    typist.type("FOR I=1 TO " + count + ":NEXT\nLPRINT \"QWERTYUIOPASDFGHJKLZXCVBNM\"\n", c.pace_ms);
    if (typist.printed(4).size() != 4)
        return;
    // The tape in the recorder: "k7" in the status bar, then the tape's row
    // in the list (the first row ejects, the tape is the only one). An error box shown at start-up
    // (no sound device) goes with the first click.
    typist.click(67, 10);
    std::this_thread::sleep_for(milliseconds(500));
    typist.click(80, 46);
    std::this_thread::sleep_for(milliseconds(300));
    typist.xdotool({"mousemove", "--window", typist.window, "400", "400"});
    // Lines typed right after a tape LOAD, the next one during the listing.
    typist.type("LOAD \"CASS:X\"\nLIST\nRUN\n", c.pace_ms);
    result = typist.printed(5);
}

void type_the_situations(Typist& typist, const TypingCase& c, std::vector<std::string>& result)
{
    type_situations(typist, c, result);
    typist.end();
}

TEST(TypingWindow, EveryKeyArrivesOnceAtEveryPaceAndSpeed)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    // 0 ms: as fast as xdotool sends them, a key released and pressed again
    // within the same millisecond (the doubled letters).
    const std::vector<TypingCase> cases = {{0, 1000}, {10, 1000}, {30, 1000}, {100, 1000},
                                           {0, 9000}, {10, 9000}, {30, 9000}, {100, 9000}};
    std::vector<Typist> typists(cases.size());
    std::vector<std::vector<std::string>> results(cases.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i)
        threads.emplace_back([&, i] { type_the_situations(typists[i], cases[i], results[i]); });
    for (std::thread& t : threads)
        t.join();
    const std::vector<std::string> expected = {"1", "2", "3", "QWERTYUIOPASDFGHJKLZXCVBNM", "RUN"};
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(joined(results[i]), joined(expected))
            << cases[i].pace_ms << " ms a key at " << cases[i].speed / 10 << " %; program output: "
            << read_text(typists[i].log_name);
}

// With the keyboard mapping page open, keys only show themselves on the
// page: L, Caps Lock, Home (RAZ), Tab (STOP), Return and a whole line reach
// neither BASIC nor the keyboard's caps lock.
TEST(TypingWindow, TheMappingPageKeepsTheKeysFromTheMachine)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Typist typist;
    ASSERT_TRUE(typist.start(1000));
    typist.type("0LPRINT 1\n", 30);
    ASSERT_EQ(joined(typist.printed(1)), "1|");
    // "Options", its keyboard row, then the page's keys.
    typist.click(672 - 44, 10);
    std::this_thread::sleep_for(milliseconds(400));
    typist.click(600, 47);
    std::this_thread::sleep_for(milliseconds(400));
    typist.xdotool({"key", "--delay", "30", "l", "Caps_Lock", "Home", "Tab"});
    typist.type("LPRINT 2\n", 30);
    // The page's close button, then a line typed in lower case: with caps
    // lock still on it prints in capitals.
    typist.click(544, 41);
    std::this_thread::sleep_for(milliseconds(400));
    typist.xdotool({"mousemove", "--window", typist.window, "400", "400"});
    typist.xdotool({"key", "--delay", "30", "l", "p", "r", "i", "n", "t", "space", "3", "q", "3", "Return"});
    EXPECT_EQ(joined(typist.printed(2)), "1|A|") << read_text(typist.log_name);
}

// A key held for a second at the top processor speed repeats after half a
// second of host time, then 12 times a second: about 1 + 6 times, not the
// dozens that emulated time would give.
TEST(TypingWindow, AHeldKeyRepeatsInHostTimeAtTheTopSpeed)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Typist typist;
    ASSERT_TRUE(typist.start(9000));
    typist.type("0LPRINT 1\n", 30);
    ASSERT_EQ(typist.printed(1).size(), 1u) << "BASIC did not start";
    typist.type("LPRINT \"", 30);
    typist.xdotool({"keydown", "q", "sleep", "1", "keyup", "q"});
    typist.type("\"\n", 30);
    const std::vector<std::string> lines = typist.printed(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].find_first_not_of('A'), std::string::npos) << lines[1];
    EXPECT_GE(lines[1].size(), 5u) << lines[1];
    EXPECT_LE(lines[1].size(), 9u) << lines[1];
}

// The window destroyed by another client (`xdotool windowclose`) ends the
// program as the close button does: settings saved, status 0, and no X
// error printed.
TEST(TypingWindow, AWindowDestroyedUnderTheProgramEndsItAsTheCloseButtonDoes)
{
    if (!on_path("Xvfb") || !on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Typist typist;
    ASSERT_TRUE(typist.start(1000));
    // The program made the file at start-up, and writes it when it ends.
    ASSERT_TRUE(read_file(typist.session.work_directory + "/kavrel.ini").empty());
    typist.xdotool({"windowclose", typist.window});
    const std::optional<int> status = wait_for(typist.session.program, milliseconds(15000));
    ASSERT_TRUE(status.has_value()) << "the program did not end when its window was destroyed";
    typist.session.program = -1;
    const std::string output = read_text(typist.log_name);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "; output: " << output;
    EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
    const std::vector<uint8_t> ini = read_file(typist.session.work_directory + "/kavrel.ini");
    ASSERT_GE(ini.size(), 64u) << "the settings were not saved";
    EXPECT_EQ(std::string(ini.begin(), ini.begin() + 12), "kavrelini-01");
}

}  // namespace
