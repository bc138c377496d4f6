// The headless runner: typing through the host key layout, frame counting,
// and the kavrel-headless command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL.h>
#include <png.h>

#include "firmware/trap_points.h"
#include "kavrel_version.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "shell/settings.h"
#include "support/scratch_directory.h"
#include "support/settings_cases.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"

namespace {

namespace fs = std::filesystem;

// The codes the open firmware took from the keyboard, in the order they
// came: its key buffer (128 slots in system RAM, ram bank 1 at $6000) keeps
// them after they are read.
std::vector<int> codes_typed(std::string_view text, int frames)
{
    constexpr int buffer_slots = 128;
    const auto work_area = [](int address) { return ram[static_cast<std::size_t>(0x4000 + (address - 0x6000))]; };
    const int first = work_area(firmware_points::key_head);
    headless_type(text, headless_totals().frames + 5);
    headless_run_frames(frames);
    std::vector<int> codes;
    for (int at = first; at != work_area(firmware_points::key_head); at = (at + 1) % buffer_slots)
        codes.push_back(work_area(firmware_points::key_buf + at));
    return codes;
}

TEST(Headless, TypesCharactersThroughTheLayoutWithShiftAndCapsLock)
{
    ScratchDirectory dir("kavrel-headless");  // the machine's working directory
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    headless_run_frames(50);

    // Caps lock is on after power-on: the runner toggles it for lower case.
    // '1' is SHIFT on the main block (the keypad drives the joysticks).
    const std::vector<int> expected = {'a', 'B', '1', '*', ',', '?', 0x0D, 'z'};
    // The eight characters have 200 frames to come through; the newline arrives as 0x0D.
    EXPECT_EQ(codes_typed("aB1*,?\nz", 200), expected);
    // 50 frames before the typing and 200 in codes_typed make 250.
    EXPECT_GE(headless_totals().frames, 250);
    // A frame is 19968 cycles, 312 lines of 64. The whole frames plus the beam's place in the
    // present one must give the cycle total exactly.
    EXPECT_EQ(headless_totals().cycles, headless_totals().frames * 19968 + beam_line * 64 + beam_cycle);

    headless_stop();
}

TEST(Headless, StartsAgainAfterAStop)
{
    ScratchDirectory dir("kavrel-headless");
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(headless_start(HeadlessConfig{}));
        headless_run_frames(3);
        // The second run must count 3 again, not 6: a start sets the totals back to zero.
        EXPECT_EQ(headless_totals().frames, 3) << "run " << run;
        EXPECT_TRUE(headless_save_screenshot((dir.path() / "shot.bmp").string()));
        headless_stop();
    }
}

TEST(Headless, CommandPrintsItsFiguresAndSavesTheWindow)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    const fs::path shot = dir / "shot.bmp";
    const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless --frames 20 --size 336x216 --cwd " +
                                dir.string() + " --shot " + shot.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    // The figures are the first line printed; it is read before pclose, which waits for the
    // command to end.
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    EXPECT_EQ(pclose(pipe), 0);
    long long cycles = 0, frames = 0;
    double multiple = 0, nominal = 0;
    // sscanf returns the numbers it converted and stops at the first mismatch, so 4 also means
    // that the words between the numbers are as written here.
    ASSERT_EQ(std::sscanf(line, "cycles=%lld frames=%lld speed=%lfx real time (%lfx the nominal 1 MHz)", &cycles, &frames,
                          &multiple, &nominal),
              4)
        << line;
    EXPECT_EQ(frames, 20);
    // At least 20 whole frames (399360 cycles) and less than 21 (419328): the run may end part of
    // the way into the next frame.
    EXPECT_GE(cycles, 20 * 19968);
    EXPECT_LT(cycles, 21 * 19968);
    EXPECT_GT(multiple, 0);

    // No SDL subsystem is needed to load a BMP into memory.
    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* picture = SDL_LoadBMP(shot.string().c_str());
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    EXPECT_EQ(picture->w, 336);
    // The saved picture is 20 rows taller than the 216 asked for with --size, while its width is
    // the 336 asked for.
    EXPECT_EQ(picture->h, 236);
    SDL_FreeSurface(picture);
    SDL_Quit();
}

TEST(Headless, CommandRefusesBadOptions)
{
    const std::string tool = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless";
    // In turn: a value left out, a value that is no number, a speed of 50, a size without its
    // height, and an unknown option.
    for (const char* options : {"--frames", "--frames x", "--speed 50", "--size 10", "--bogus 1"}) {
        const std::string command = tool + " " + options + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // Status 2 means refused options; media that will not open give 1 (see
        // RefusesMediaItCannotOpen). WEXITSTATUS has a meaning only once WIFEXITED holds.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << options;
    }
}

// Runs kavrel-headless with `options` in `dir`; its standard output, and its
// exit status in `status`.
std::string run_tool(const fs::path& dir, const std::string& options, int& status)
{
    // Errors go to stderr.txt in `dir`, apart from the output returned. The next run in the same
    // directory overwrites them, so a test reads them before it runs the tool again.
    const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless --cwd " + dir.string() + " " +
                                options + " 2>" + (dir / "stderr.txt").string();
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    // Here `status` stays as the caller set it; the tests start it at -1, which exit_code does not
    // turn into 0.
    if (!pipe)
        return out;
    char buffer[4096];
    std::size_t got = 0;
    // The pipe is read to its end before pclose: a command still writing to a full pipe would
    // otherwise not finish normally.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    // This is the raw wait status; exit_code takes the exit value out of it.
    status = pclose(pipe);
    return out;
}

std::string file_text(const fs::path& path)
{
    // Binary, because disk images are compared through this too. A file that cannot be opened
    // reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The newline that ends the text adds no empty line, but empty rows within it are kept:
    // "a\n\nb\n" gives three lines. The count of screen rows relies on this.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool contains_line(const std::vector<std::string>& lines, const std::string& wanted)
{
    for (const std::string& line : lines)
        if (line == wanted)
            return true;
    return false;
}

// A command ended by a signal gives -1, which matches none of the exit codes the tests expect.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The monitor (start screen key 1) echoes a typed line as "> " and the line.
constexpr const char* monitor_key = "1";
// Frames from power-on until the start screen can take a key; the command tests give the same
// figure as --type-at 60.
constexpr int boot_frames = 60;

TEST(HeadlessScreen, ReadsTypedTextBackThroughTheFirmwareFont)
{
    ScratchDirectory dir("kavrel-headless");
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    headless_run_frames(boot_frames);
    // Key 1 enters the monitor, M stores 12 34 at $7000, and D shows those two bytes again, so the
    // last row checked comes from memory and not from the echo.
    headless_type(std::string(monitor_key) + "M 7000 12 34\nD 7000 7001\n", headless_totals().frames);
    headless_run_frames(400);

    const int rows = screen_text_rows;
    int echoed = -1;
    // There is no break, so the lowest matching row is kept.
    for (int row = 0; row < rows; ++row)
        if (screen_row(row) == "> M 7000 12 34")
            echoed = row;
    ASSERT_GE(echoed, 0) << screen_text(false);
    EXPECT_EQ(screen_row(echoed + 1), "> D 7000 7001");
    // The row of the dump holds more than the two bytes, so they are looked for anywhere in it.
    EXPECT_NE(screen_row(echoed + 2).find("12 34"), std::string::npos) << screen_text(false);
    const std::string all = screen_text(false);
    EXPECT_EQ(static_cast<int>(std::count(all.begin(), all.end(), '\n')), rows);

    // A cell that holds no glyph reads as '?', its inverse (the cursor) as
    // the glyph.
    constexpr std::size_t form_plane = 0x2000;
    // A text row is 8 lines of 40 bytes, 320 in all, and column 2 is the M after "> ". Adding 40
    // to this address reaches the glyph's next line.
    const std::size_t cell = form_plane + static_cast<std::size_t>(echoed * 320 + 2);
    const uint8_t saved = ram[cell + 40];
    ram[cell + 40] = 0x5A;
    EXPECT_EQ(screen_cell(echoed, 2), screen_unknown_cell);
    // The glyph must be whole again before it is inverted below, or its inverse would match
    // nothing either.
    ram[cell + 40] = saved;
    EXPECT_EQ(screen_cell(echoed, 2), 'M');
    for (int line = 0; line < 8; ++line)
        ram[cell + static_cast<std::size_t>(line * 40)] = static_cast<uint8_t>(~ram[cell + static_cast<std::size_t>(line * 40)]);
    EXPECT_EQ(screen_cell(echoed, 2), 'M');
    // Places off the screen, one row above it and one column past its right edge, read as unknown.
    EXPECT_EQ(screen_cell(-1, 0), screen_unknown_cell);
    EXPECT_EQ(screen_cell(0, screen_text_columns), screen_unknown_cell);
    headless_stop();
}

TEST(HeadlessCommand, TypesAFileWithEveryCharacterBasicNeedsAndPrintsTheScreen)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    // Lines of the monitor's width at most; CR LF, lone LF and lone CR
    // all end a line.
    const std::vector<std::string> typed = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789",
        "\" # $ % & ' ( ) * + , - . / : ; < = >",
        "? @ [ \\ ] ^ _",
        "abcdefghijklmnopqrstuvwxyz",
        "10 PRINT \"HI\";A$(3)+B%:GOTO 10",
    };
    {
        std::ofstream file(dir / "typed.txt", std::ios::binary);
        // The monitor key stands directly before the first line: it picks from the start screen
        // and is not part of the echo.
        file << monitor_key << typed[0] << "\r\n" << typed[1] << "\n" << typed[2] << "\r" << typed[3] << "\n"
             << typed[4] << "\n";
    }
    int status = -1;
    const std::string out =
        run_tool(dir, "--frames 2000 --type-at 60 --type-file " + (dir / "typed.txt").string() + " --screen-text", status);
    EXPECT_EQ(exit_code(status), 0) << file_text(dir / "stderr.txt");
    const std::vector<std::string> lines = lines_of(out);
    // One line of figures comes first, then one line for each screen row, blank ones included.
    ASSERT_EQ(lines.size(), 1u + screen_text_rows) << out;
    EXPECT_EQ(lines[0].rfind("cycles=", 0), 0u);
    for (const std::string& line : typed)
        EXPECT_TRUE(contains_line(lines, "> " + line)) << line << "\n" << out;
}

// With --cwd, a relative FILE is still the caller's: read from and written
// to the folder the tool was started in; a media NAME is software/NAME in
// the machine's folder.
TEST(HeadlessCommand, RelativeFilesAreTheCallersAndNamesTheMachinesFolders)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path caller = scratch.path() / "caller";
    const fs::path machine = scratch.path() / "machine";
    fs::create_directories(caller);
    fs::create_directories(machine / "software");
    fs::copy_file(fs::path(KAVREL_BINARY_DIR) / "software" / "snake.k7", machine / "software" / "snake.k7");
    {
        std::ofstream file(caller / "typed.txt", std::ios::binary);
        file << monitor_key << "M 7000 12\n";
    }
    const std::string tool = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless";
    const auto run = [&](const std::string& options, std::string& out) {
        const std::string command = "cd " + caller.string() + " && " + tool + " --cwd ../machine " + options + " 2>" +
                                    (scratch.path() / "stderr.txt").string();
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char buffer[4096];
        std::size_t got = 0;
        out.clear();
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        return exit_code(pclose(pipe));
    };
    std::string out;
    ASSERT_EQ(run("--tape snake.k7 --frames 600 --type-at 60 --type-file typed.txt --shot shot.png "
                  "--save-state state.kvs --sound sound.raw --screen-text",
                  out),
              0)
        << file_text(scratch.path() / "stderr.txt");
    EXPECT_TRUE(contains_line(lines_of(out), "> M 7000 12")) << out;
    for (const char* name : {"shot.png", "state.kvs", "sound.raw"}) {
        EXPECT_TRUE(fs::is_regular_file(caller / name)) << name;
        EXPECT_FALSE(fs::exists(machine / name)) << name;
    }
    ASSERT_EQ(run("--load-state state.kvs --frames 1 --save-state again.kvs", out), 0)
        << file_text(scratch.path() / "stderr.txt");
    EXPECT_TRUE(fs::is_regular_file(caller / "again.kvs"));
    // A message names the file as it was given.
    EXPECT_EQ(run("--frames 1 --shot no-such-folder/shot.png", out), 1);
    // (a sanitizer build adds its own summary to standard error)
    const std::string said = file_text(scratch.path() / "stderr.txt");
    EXPECT_EQ(said.rfind("kavrel-headless: cannot write no-such-folder/shot.png\n", 0), 0u) << said;
}

// A character the TO9+ keyboard cannot type is skipped, never silently:
// the warning counts them all and names each once, from --type and
// --type-file alike; the rest is typed.
TEST(HeadlessCommand, CharactersTheKeyboardCannotTypeAreNamedOnTheErrorOutput)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    {
        std::ofstream file(dir / "typed.txt", std::ios::binary);
        file << "C \xe2\x82\xac| 3\r\n";  // the euro sign and a bar
    }
    int status = -1;
    const std::string out = run_tool(dir,
                                     "--frames 900 --type-at 60 --type '" + std::string(monitor_key) +
                                         "A 1|~`\\n' --type-file " + (dir / "typed.txt").string() + " --screen-text",
                                     status);
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_NE(file_text(dir / "stderr.txt")
                  .find("kavrel-headless: 5 characters skipped, which the TO9+ keyboard cannot type: | ~ ` \xe2\x82\xac"),
              std::string::npos)
        << file_text(dir / "stderr.txt");
    const std::vector<std::string> lines = lines_of(out);
    EXPECT_TRUE(contains_line(lines, "> A 1")) << out;
    EXPECT_TRUE(contains_line(lines, "> C  3")) << out;
}

// --shot FILE.png saves the same window as --shot FILE.bmp, as a PNG file.
TEST(HeadlessCommand, TheShotIsAPngFileWhenItsNameSaysSo)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    int status = -1;
    for (const char* name : {"shot.bmp", "shot.PNG"}) {
        run_tool(dir, "--frames 60 --size 336x216 --shot " + (dir / name).string(), status);
        ASSERT_EQ(exit_code(status), 0) << name;
    }
    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* bmp = SDL_LoadBMP((dir / "shot.bmp").string().c_str());
    ASSERT_NE(bmp, nullptr) << SDL_GetError();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "shot.PNG").string().c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(static_cast<int>(image.width), bmp->w);
    ASSERT_EQ(static_cast<int>(image.height), bmp->h);
    int wrong = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            Uint8 r, g, b;
            const uint8_t* at = static_cast<const uint8_t*>(bmp->pixels) + y * bmp->pitch + x * bmp->format->BytesPerPixel;
            uint32_t pixel = 0;
            std::memcpy(&pixel, at, bmp->format->BytesPerPixel);
            SDL_GetRGB(pixel, bmp->format, &r, &g, &b);
            const uint8_t* p = &rgb[3u * (static_cast<std::size_t>(y) * image.width + x)];
            wrong += r != p[0] || g != p[1] || b != p[2];
        }
    EXPECT_EQ(wrong, 0);
    SDL_FreeSurface(bmp);
    SDL_Quit();
}

TEST(HeadlessCommand, TypeTextsFollowOneAnotherInTheOrderGiven)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    {
        std::ofstream file(dir / "middle.txt");
        file << "C 2\n";
    }
    int status = -1;
    // The doubled backslash leaves a backslash and an n in the command, and the shell's single
    // quotes keep them, so the tool itself makes the line end. The 1 before "A 1" is the monitor
    // key.
    const std::string out = run_tool(dir,
                                     "--frames 800 --type-at 60 --type '1A 1\\n' --type-file " +
                                         (dir / "middle.txt").string() + " --type 'E 3\\n' --screen-text",
                                     status);
    EXPECT_EQ(exit_code(status), 0);
    const std::vector<std::string> lines = lines_of(out);
    int a = -1, c = -1, e = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)] == "> A 1") a = i;
        if (lines[static_cast<std::size_t>(i)] == "> C 2") c = i;
        if (lines[static_cast<std::size_t>(i)] == "> E 3") e = i;
    }
    EXPECT_GE(a, 0) << out;
    // Since a is at least 0, this also fails when "C 2" was not found and c is still -1; the next
    // check does the same for e.
    EXPECT_GT(c, a) << out;
    EXPECT_GT(e, c) << out;
}

// Every tool and benchmark, run bare, prints its usage, which ends with the
// project's version.
TEST(HeadlessCommand, BareCommandsPrintTheirUsageAndTheVersion)
{
    for (const char* tool : {"/tools/kavrel-headless", "/tools/cpu6809-run", "/tools/kavrel-asm", "/tools/kavrel-fd",
                             "/tools/kavrel-k7", "/tools/kavrel-rom", "/tools/kavrel-embed",
                             "/tools/kavrel-keywords", "/bench/bench_cpu", "/bench/bench_machine",
                             "/bench/bench_machine_access", "/bench/bench_basic", "/bench/bench_paste"}) {
        const std::string command = std::string(KAVREL_BINARY_DIR) + tool + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        EXPECT_EQ(exit_code(pclose(pipe)), 2) << tool;
        EXPECT_NE(out.find("usage: "), std::string::npos) << tool << ": " << out;
        const std::string version_line = std::string("\nKAVREL ") + kavrel_version + "\n";
        ASSERT_GE(out.size(), version_line.size()) << tool;
        EXPECT_EQ(out.substr(out.size() - version_line.size()), version_line) << tool << ": " << out;
    }
}

// Dark pixels in a rectangle of a picture loaded from a BMP file.
int dark_pixels(SDL_Surface* picture, int x0, int y0, int w, int h)
{
    int dark = 0;
    SDL_LockSurface(picture);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            Uint32 pixel = 0;
            const auto* p = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch +
                            x * picture->format->BytesPerPixel;
            std::memcpy(&pixel, p, picture->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(pixel, picture->format, &r, &g, &b);
            dark += r < 128 && g < 128 && b < 128;
        }
    SDL_UnlockSurface(picture);
    return dark;
}

// A machine started with media shows their names in the status bar of its
// screenshot, as the window does; without media the fields stay blank.
TEST(HeadlessCommand, TheShotShowsTheLoadedMediaInTheStatusBar)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "software");
    std::ofstream(dir / "software" / "t.k7", std::ios::binary) << std::string(256, '\0');
    std::ofstream(dir / "software" / "d.fd", std::ios::binary);  // a blank disk
    fs::copy_file(fs::path(KAVREL_BINARY_DIR) / "software" / "rainbow.rom", dir / "software" / "rainbow.rom");
    ASSERT_EQ(SDL_Init(0), 0);
    const int field_x[] = {80, 210, 362};
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        const fs::path shot = dir / "shot.bmp";
        int status = -1;
        run_tool(dir,
                 std::string(loaded ? "--tape t.k7 --disk d.fd --cartridge rainbow.rom " : "") +
                     "--frames 5 --size 672x432 --shot " + shot.string(),
                 status);
        ASSERT_EQ(exit_code(status), 0) << file_text(dir / "stderr.txt");
        SDL_Surface* picture = SDL_LoadBMP(shot.string().c_str());
        ASSERT_NE(picture, nullptr) << SDL_GetError();
        for (const int x : field_x) {
            const int dark = dark_pixels(picture, x + 2, 3, 90, 13);
            if (loaded)
                EXPECT_GT(dark, 10) << "field at " << x;
            else
                EXPECT_EQ(dark, 0) << "field at " << x;
        }
        SDL_FreeSurface(picture);
    }
    SDL_Quit();
}

TEST(HeadlessCommand, RefusesMediaItCannotOpen)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "software");
    for (const char* option : {"--tape", "--disk", "--cartridge"}) {
        int status = -1;
        run_tool(dir, std::string(option) + " missing.img --frames 1", status);
        EXPECT_EQ(exit_code(status), 1) << option;
        EXPECT_NE(file_text(dir / "stderr.txt").find("missing.img"), std::string::npos) << option;
    }
    int status = -1;
    run_tool(dir, "--disk ../outside.fd --frames 1", status);
    EXPECT_EQ(exit_code(status), 1);

    // Files that cannot be a disk or a cartridge are refused, saying why.
    std::ofstream(dir / "software" / "short.fd", std::ios::binary) << std::string(1000, '\0');
    std::ofstream(dir / "software" / "text.rom", std::ios::binary) << std::string(20000, 'x');
    run_tool(dir, "--disk short.fd --frames 1", status);
    EXPECT_EQ(exit_code(status), 1);
    EXPECT_NE(file_text(dir / "stderr.txt").find("software/short.fd: Disk refused"), std::string::npos)
        << file_text(dir / "stderr.txt");
    run_tool(dir, "--cartridge text.rom --frames 1", status);
    EXPECT_EQ(exit_code(status), 1);
    EXPECT_NE(file_text(dir / "stderr.txt").find("software/text.rom: Cartridge refused"), std::string::npos)
        << file_text(dir / "stderr.txt");
}

TEST(HeadlessCommand, CartridgeIsOfferedOnTheStartScreen)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "software");
    fs::copy_file(fs::path(KAVREL_BINARY_DIR) / "software" / "rainbow.rom", dir / "software" / "rainbow.rom");
    int status = -1;
    // The run without a cartridge shows that the line on the start screen comes from the
    // cartridge.
    const std::string without = run_tool(dir, "--frames 100 --screen-text", status);
    const std::string with = run_tool(dir, "--cartridge rainbow.rom --frames 100 --screen-text", status);
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_EQ(without.find("9  KAVREL RAINBOW"), std::string::npos) << without;
    EXPECT_NE(with.find("9  KAVREL RAINBOW"), std::string::npos) << with;
}

// A settings file whose header leaves tapes and disks writable.
void write_settings_with_media_writable(const fs::path& file)
{
    const int32_t fields[] = {1, 1000, 672, 432, 2, 0, 0, 0};  // language ... tape, disk, priority
    std::string header(settings_magic);
    for (const int32_t field : fields)
        for (int byte = 0; byte < 4; ++byte)
            header += static_cast<char>((field >> (8 * byte)) & 0xFF);
    header.resize(settings_header_size, '\0');
    std::ofstream(file, std::ios::binary) << header;
}

// The monitor saves 16 bytes to the disk: only a disk unprotected by
// --unprotect takes them, whatever the folder's kavrel.ini says; a disk file
// the host marks read-only stays protected, with a warning.
TEST(HeadlessCommand, DiskIsWritableOnlyWhenUnprotected)
{
    ScratchDirectory scratch("kavrel-headless", false);
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "software");
    const std::string fd = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-fd";
    const fs::path image = dir / "software" / "blank.fd";
    for (const int run : {0, 1, 2, 3}) {
        const bool unprotect = run == 1 || run == 2;
        const bool read_only = run == 2;
        SCOPED_TRACE(run);
        fs::remove(image);
        fs::remove(dir / "kavrel.ini");
        if (run == 3)
            write_settings_with_media_writable(dir / "kavrel.ini");
        ASSERT_EQ(std::system((fd + " format " + image.string() + " >/dev/null").c_str()), 0);
        if (read_only)
            fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const std::string before = file_text(image);
        int status = -1;
        run_tool(dir,
                 std::string("--disk blank.fd ") + (unprotect ? "--unprotect " : "") +
                     "--frames 900 --type-at 60 --type '1S 0:SAVED 7000 700F\\n'",
                 status);
        EXPECT_EQ(exit_code(status), 0);
        const std::string listing_command = fd + " list " + image.string();
        FILE* pipe = popen(listing_command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string listing;
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            listing.append(buffer, got);
        pclose(pipe);
        EXPECT_EQ(listing.find("SAVED") != std::string::npos, unprotect && !read_only) << listing;
        EXPECT_EQ(file_text(image) != before, unprotect && !read_only);
        // (a sanitizer build adds its own summary to standard error)
        const std::string said = file_text(dir / "stderr.txt");
        EXPECT_EQ(said.find("kavrel-headless: software/blank.fd is read-only: it stays write-protected\n") !=
                      std::string::npos,
                  read_only)
            << said;
        EXPECT_EQ(said.find("kavrel-headless:") != std::string::npos, read_only) << said;
    }
}

// Keys typed while BASIC runs a direct command wait in the firmware's key
// buffer, so that a command followed by program lines loses nothing.
TEST(HeadlessScreen, KeysTypedAfterACommandAreKeptForTheLinesAfterIt)
{
    ScratchDirectory dir("kavrel-headless");
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    headless_run_frames(boot_frames);
    headless_type("0", headless_totals().frames);
    headless_run_frames(100);
    headless_type("NEW\n10 A=1\n20 B=2\nCLS\nLIST\n", headless_totals().frames);
    int frames = 0;
    while (headless_typing() && frames < 3000) {
        headless_run_frames(1);
        ++frames;
    }
    EXPECT_FALSE(headless_typing());
    headless_run_frames(50);
    // CLS leaves the prompt on the top row
    EXPECT_EQ(screen_row(1), "LIST") << screen_text(false);
    EXPECT_EQ(screen_row(2), "10 A=1") << screen_text(false);
    EXPECT_EQ(screen_row(3), "20 B=2") << screen_text(false);
    headless_stop();
}

// Running until a condition: it is asked after every sample, and the run
// stops at once when it holds, or after the frames given when it never does.
TEST(HeadlessScreen, RunsUntilAConditionOrForTheFramesGiven)
{
    ScratchDirectory dir("kavrel-headless");
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    headless_run_frames(boot_frames);
    EXPECT_TRUE(headless_firmware_waits_for_key()) << "the start screen waits for a key";

    // A fill, then ENT: the monitor stops waiting to obey the line, then waits
    // again; a run until it waits ends on the very sample it does.
    headless_type(std::string(monitor_key) + "F 7000 9FFF 55\n", headless_totals().frames);
    // The run below must start after the final ENT, or it could stop at a wait between two keys of
    // the line.
    while (headless_typing())
        headless_run_frames(1);
    ASSERT_TRUE(headless_run_until(headless_firmware_waits_for_key, 500));
    EXPECT_TRUE(headless_firmware_waits_for_key());
    // This part of `ram` starts at $6000: $9FFF less $6000 is $3FFF, the last byte the F command
    // fills.
    EXPECT_EQ(ram[0x4000 + 0x3FFF], 0x55);  // $9FFF: the fill is done

    const long long frames = headless_totals().frames;
    // A condition that does not come true gives false after exactly the 7 frames allowed.
    EXPECT_FALSE(headless_run_until([] { return false; }, 7));
    EXPECT_EQ(headless_totals().frames, frames + 7);
    headless_stop();
}

// The runner reads kavrel.ini and never writes it: every file a user may
// have there is left to the byte, a link's target is not made.
TEST(HeadlessCommand, LeavesEveryKindOfSettingsFileAsItWas)
{
    for (const SettingsFileCase& c : settings_file_cases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch("kavrel-headless", false);
        make_settings_case(c, scratch.path());
        const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/kavrel-headless --frames 5 --cwd " +
                                    scratch.path().string() + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(settings_case_faults(c, scratch.path(), false), "");
    }
}

}  // namespace
