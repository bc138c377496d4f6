// The sample media of build/software: the files are sound, and each demo,
// run on the headless machine, shows, plays and answers as it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cpu6809/cpu.h"
#include "machine/firmware_images.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "services/media.h"
#include "services/formats/cartridge.h"
#include "services/formats/disk.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"
#include "tools/media/host_files.h"
#include "shell/app.h"
#include "tools/headless/headless.h"
#include "shell/window.h"

namespace fs = std::filesystem;

namespace {

const fs::path software_dir = fs::path(KAVREL_BINARY_DIR) / "software";
const fs::path work_dir = fs::path(KAVREL_BINARY_DIR) / "data" / "software";

constexpr const char* cartridge_file = "rainbow.rom";
constexpr const char* tape_file = "snake.k7";
constexpr const char* disk_file_name = "paint.fd";

Bytes read_bytes(const fs::path& path)
{
    Bytes bytes;
    std::string problem;
    EXPECT_TRUE(read_host_file(path.string(), bytes, problem)) << problem;
    return bytes;
}

// The symbol table kavrel-asm wrote beside a sample's binary.
std::map<std::string, int> read_symbols(const std::string& name)
{
    std::map<std::string, int> symbols;
    std::ifstream in(work_dir / (name + ".sym"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string symbol, equ, value;
        if (fields >> symbol >> equ >> value && equ == "EQU" && value.size() > 1 && value[0] == '$')
            symbols[symbol] = std::stoi(value.substr(1), nullptr, 16);
    }
    return symbols;
}

int symbol(const std::map<std::string, int>& symbols, const std::string& name)
{
    auto found = symbols.find(name);
    EXPECT_NE(found, symbols.end()) << "no symbol " << name;
    return found == symbols.end() ? 0 : found->second;
}

std::string text_of(const uint8_t* bytes, std::size_t length) { return std::string(bytes, bytes + length); }

// ------------------------------------------------------------ the files

TEST(SampleFiles, CartridgeHeaderNamesItAndStartsItsCode)
{
    const Bytes image = read_bytes(software_dir / cartridge_file);
    ASSERT_EQ(image.size(), cartridge_bank_size);
    CartridgeHeader header;
    std::string problem;
    ASSERT_TRUE(read_cartridge_header(image, header, problem)) << problem;
    EXPECT_EQ(header.name, "KAVREL RAINBOW");
    EXPECT_TRUE(header.name_ended);
    EXPECT_TRUE(header.checksum_ok);
    unsigned sum = 0;
    for (std::size_t i = cartridge_header_offset; i < cartridge_checksum_offset; ++i)
        sum += image[i];
    EXPECT_EQ(image[cartridge_checksum_offset] << 8 | image[cartridge_checksum_offset + 1], sum & 0xFFFF);
    const auto symbols = read_symbols("cartridge_demo");
    EXPECT_EQ(header.start_address, symbol(symbols, "cartridge_start"));
    // the code the header points at: ORCC #$50 (interrupts off) first
    EXPECT_EQ(image[header.start_address], 0x1A);
    EXPECT_EQ(image[header.start_address + 1], 0x50);
}

TEST(SampleFiles, TapeHoldsTheSnakeGameInCheckedBlocks)
{
    const Bytes tape = read_bytes(software_dir / tape_file);
    const TapeListing listing = read_tape(tape);
    EXPECT_TRUE(listing.problems.empty()) << listing.problems.front();
    ASSERT_EQ(listing.files.size(), 2u);
    const TapeFile& file = listing.files[0];
    EXPECT_EQ(file_name_text(file.header), "SNAKE.BIN");
    EXPECT_EQ(file.header.file_type, file_type_machine_code);
    EXPECT_TRUE(file.complete);
    EXPECT_TRUE(file.checksums_ok);
    for (const TapeBlock& block : listing.blocks) {
        EXPECT_TRUE(block.checksum_ok) << "block at " << block.offset;
        EXPECT_GE(block.leader, tape_leader_length);
    }
    MachineCode code;
    std::string problem;
    ASSERT_TRUE(parse_machine_code(file.content, code, problem)) << problem;
    ASSERT_EQ(code.segments.size(), 1u);
    EXPECT_EQ(code.segments[0].load_address, 0xA000);
    EXPECT_EQ(code.segments[0].bytes, read_bytes(work_dir / "tape_demo.bin"));
    EXPECT_EQ(code.start_address, symbol(read_symbols("tape_demo"), "snake"));
    // the program stays in the data window, with its tables below $E000
    EXPECT_LT(0xA000 + code.segments[0].bytes.size(), 0xB000u);
}

TEST(SampleFiles, DiskBootsAndListsItsFiles)
{
    const Bytes disk = read_bytes(software_dir / disk_file_name);
    ASSERT_EQ(disk.size(), static_cast<std::size_t>(disk_face_size));
    std::vector<DirectoryEntry> entries;
    std::string problem;
    ASSERT_TRUE(list_directory(disk, entries, problem)) << problem;
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries)
        names.push_back(file_name_text(entry.header));
    EXPECT_EQ(names, (std::vector<std::string>{"BOOT.SYS", "PAINT.BIN", "SNAKE.BIN", "README.TXT", "DEMO.BAS"}));
    ASSERT_EQ(entries.size(), 5u);

    // the boot sector is sector 1 of track 0, which BOOT.SYS owns (block 0)
    EXPECT_EQ(entries[0].first_block, 0);
    const uint8_t* boot = disk.data() + sector_offset(0, 0, 1);
    EXPECT_EQ(text_of(boot, 4), "BOOT");
    const Bytes boot_code = read_bytes(work_dir / "disk_boot.bin");
    ASSERT_EQ(boot_code.size(), static_cast<std::size_t>(disk_sector_size));
    EXPECT_TRUE(std::equal(boot_code.begin(), boot_code.end(), boot));
    unsigned sum = 0;
    for (int i = 0; i < disk_sector_size; ++i)
        sum += boot[i];
    EXPECT_EQ(sum % 256, 0u) << "the firmware boots a sector whose bytes add up to 0";
    // it looks for a file that the directory holds
    EXPECT_NE(text_of(boot, disk_sector_size).find("PAINT   BIN"), std::string::npos);

    Bytes content;
    ASSERT_TRUE(read_disk_file(disk, entries[1], content, problem)) << problem;
    MachineCode paint;
    ASSERT_TRUE(parse_machine_code(content, paint, problem)) << problem;
    ASSERT_EQ(paint.segments.size(), 1u);
    EXPECT_EQ(paint.segments[0].load_address, 0xA000);
    EXPECT_EQ(paint.segments[0].bytes, read_bytes(work_dir / "disk_paint.bin"));

    // the snake game is the tape's file, byte for byte
    ASSERT_TRUE(read_disk_file(disk, entries[2], content, problem)) << problem;
    const TapeListing tape = read_tape(read_bytes(software_dir / tape_file));
    ASSERT_EQ(tape.files.size(), 2u);
    EXPECT_EQ(content, tape.files[0].content);
    EXPECT_EQ(entries[2].header.file_type, file_type_machine_code);

    ASSERT_TRUE(read_disk_file(disk, entries[3], content, problem)) << problem;
    EXPECT_EQ(entries[3].header.mode, file_mode_text);
    // README.TXT is kept as the firmware writes text: lines ended by CR.
    EXPECT_EQ(entries[3].header.file_type, file_type_data);
    EXPECT_EQ(text_of(content.data(), 20), "KAVREL SAMPLE DISK\r\r");
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 0);
    // Each line fits on one row of the 40-column screen when a program
    // prints it: a line of 40 would leave an empty row under it, and a
    // longer one would break a word.
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < content.size(); ++i)
        if (content[i] == '\r') {
            EXPECT_LT(i - line_start, 40u) << text_of(content.data() + line_start, i - line_start);
            line_start = i + 1;
        }
}

// The BASIC programs are the listings of data/software, lines ended by CR,
// as ASCII listings (type BASIC, mode text): the tape's second file, the
// disk's DEMO.BAS.
TEST(SampleFiles, BasicListingsAreOnTheTapeAndTheDisk)
{
    const auto listing_of = [](const char* name) {
        Bytes text = read_bytes(fs::path(KAVREL_SOURCE_DIR) / "data" / "software" / name);
        for (uint8_t& byte : text)
            if (byte == '\n')
                byte = '\r';
        return text;
    };
    const TapeListing tape = read_tape(read_bytes(software_dir / tape_file));
    ASSERT_EQ(tape.files.size(), 2u);
    EXPECT_EQ(file_name_text(tape.files[1].header), "SPIRAL.BAS");
    EXPECT_EQ(tape.files[1].header.file_type, file_type_basic);
    EXPECT_EQ(tape.files[1].header.mode, file_mode_text);
    EXPECT_TRUE(tape.files[1].complete && tape.files[1].checksums_ok);
    EXPECT_EQ(tape.files[1].content, listing_of("spiral.bas"));

    const Bytes disk = read_bytes(software_dir / disk_file_name);
    FileHeader header;
    DirectoryEntry entry;
    Bytes content;
    std::string problem;
    ASSERT_TRUE(parse_file_name("DEMO.BAS", header, problem) && find_disk_file(disk, header, entry, problem) &&
                read_disk_file(disk, entry, content, problem))
        << problem;
    EXPECT_EQ(entry.header.file_type, file_type_basic);
    EXPECT_EQ(entry.header.mode, file_mode_text);
    EXPECT_EQ(content, listing_of("demo.bas"));
}

// ------------------------------------------------------------ the machine

// One headless machine for the whole program, in a working folder of its
// own that holds copies of the samples in software/.
class HeadlessMachine : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavrel-samples-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::create_directories(folder_ / "software");
        for (const char* name : {cartridge_file, tape_file, disk_file_name})
            fs::copy_file(software_dir / name, folder_ / "software" / name);
        HeadlessConfig config;
        config.working_directory = folder_.string();
        config.width = 672;
        config.height = 432;
        config.frame_skip = 1;
        config.cpu_speed = 1000;
        ASSERT_TRUE(headless_start(config));
    }
    void TearDown() override
    {
        headless_stop();
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

private:
    fs::path folder_;
    fs::path previous_;
};

[[maybe_unused]] const auto* const machine_environment = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);

// Host pixel of 320-resolution pixel x (0..319) of picture line y (0..199)
// in the 672 x 432 window: 2 x 2 host pixels each, after the border.
uint32_t pixel(int x, int y)
{
    const int host_x = column_table[16 + 2 * x];
    const int host_y = 20 + (8 + y) * 2;
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(screen_surface->pixels) +
                                                        host_y * screen_surface->pitch);
    return row[host_x];
}

// Colour number shown at 320-resolution pixel x of line y, or -1.
int colour_at(int x, int y)
{
    const uint32_t value = pixel(x, y);
    for (int c = 0; c < 16; ++c)
        if (palette_pixels[c] == value)
            return c;
    return -1;
}

std::set<uint32_t> pixels_in(int x0, int y0, int x1, int y1)
{
    std::set<uint32_t> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            seen.insert(pixel(x, y));
    return seen;
}

void press_key(int k)
{
    key_state[k] = key_held;
    key_event(k);
}
void release_key(int k)
{
    key_state[k] = key_released;
    key_event(k);
}

constexpr int key_space = 52;
constexpr int key_right_arrow = 5;
constexpr int key_down_arrow = 61;
constexpr int key_c = 31;
constexpr int joystick_0_up = 0;
constexpr int joystick_0_down = 1;
constexpr int joystick_0_left = 2;
constexpr int joystick_0_right = 3;
constexpr int joystick_0_fire = 8;
constexpr int pressed = 0;
constexpr int released = 0x80;

// A fresh machine, interrupts off, the processor about to run `start`.
void start_at(uint16_t start)
{
    cpu.PC = start;
    cpu.CC |= CC_I | CC_F;
}

// A machine-code file's segments written into memory as the firmware's
// loader would; returns the start address.
uint16_t load_machine_code(ByteView content)
{
    MachineCode code;
    std::string problem;
    EXPECT_TRUE(parse_machine_code(content, code, problem)) << problem;
    for (const CodeSegment& segment : code.segments)
        for (std::size_t i = 0; i < segment.bytes.size(); ++i)
            mem_write(static_cast<uint16_t>(segment.load_address + i), segment.bytes[i]);
    return code.start_address;
}

// The machine as it is after power-on, with the monitor's service entries
// in place whatever firmware is in use, and the pointer off the picture.
void fresh_machine()
{
    power_on();
    write_trap_bytes();
    light_pen_x = -1;
    light_pen_y = -1;
    mouse_button_down = 0;
    open_disk("");
    open_tape("");
}

// ------------------------------------------------------------ the cartridge

class CartridgeDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        load_cartridge(cartridge_file);
        ASSERT_EQ(cartridge_name, cartridge_file);
        // what the firmware does to start a memo cartridge: bank 0 of the
        // cartridge in the window, then the header's start address
        mem_write(0xE7E6, 0x00);
        mem_write(0xE7C3, mem_read(0xE7C3) & ~0x04);
        mem_write(0x0000, 0);
        start_at(mem_read16(0x3FFE));
        headless_run_frames(60);
    }
    int ball_x() const { return mem_read(static_cast<uint16_t>(symbol(symbols_, "ball_x"))); }
    int ball_y() const { return mem_read(static_cast<uint16_t>(symbol(symbols_, "ball_y"))); }
    const std::map<std::string, int> symbols_ = read_symbols("cartridge_demo");
};

TEST_F(CartridgeDemo, ShowsTheRainbowTitleTheTunnelAndTheHelp)
{
    EXPECT_EQ(mem_read(0xE7DC), 0x7B);
    // the tunnel shows the twelve rainbow colours
    std::set<int> tunnel;
    for (int y = 44; y < 172; y += 2)
        for (int x = 8; x < 152 * 2; x += 4)
            tunnel.insert(colour_at(x, y));
    for (int c = 1; c <= 12; ++c)
        EXPECT_TRUE(tunnel.count(c)) << "no colour " << c << " in the tunnel";
    // the title: rainbow letters between black margins
    std::set<int> title;
    for (int y = 8; y < 32; ++y)
        for (int x = 64; x < 256; ++x)
            title.insert(colour_at(x, y));
    EXPECT_GE(title.size(), 6u);
    EXPECT_EQ(pixels_in(0, 8, 60, 32), std::set<uint32_t>{palette_pixels[0]});
    // the help lines are white on black
    EXPECT_EQ(pixels_in(0, 177, 320, 195),
              (std::set<uint32_t>{palette_pixels[0], palette_pixels[15]}));
}

TEST_F(CartridgeDemo, TurnsTheRainbowThroughThePalette)
{
    const std::array<uint8_t, 32> before = palette_bytes;
    std::set<int> firsts;
    for (int i = 0; i < 12; ++i) {
        headless_run_frames(3);
        firsts.insert(palette_bytes[2] << 8 | palette_bytes[3]);
    }
    EXPECT_GE(firsts.size(), 10u) << "colour 1 should run through the rainbow";
    // black, the ball's colours and white stay
    for (int i : {0, 1, 26, 27, 28, 29, 30, 31})
        EXPECT_EQ(palette_bytes[i], before[i]) << "palette byte " << i;
}

// Frequencies of the notes heard in `seconds` of sound: a note is a run of
// square wave between silences of 10 ms or more; its frequency comes from
// the median time between two rises of the wave.
std::vector<double> notes_heard(double seconds)
{
    std::vector<uint8_t> samples(static_cast<std::size_t>(seconds * audio_sample_rate));
    for (std::size_t i = 0; i < samples.size(); i += audio_buffer_samples)
        audio_callback(nullptr, samples.data() + i,
                       static_cast<int>(std::min<std::size_t>(audio_buffer_samples, samples.size() - i)));
    std::vector<double> notes;
    std::vector<std::size_t> rises;
    auto close_note = [&] {
        if (rises.size() >= 8) {
            std::vector<std::size_t> gaps;
            for (std::size_t i = 1; i < rises.size(); ++i)
                gaps.push_back(rises[i] - rises[i - 1]);
            std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
            notes.push_back(audio_sample_rate / static_cast<double>(gaps[gaps.size() / 2]));
        }
        rises.clear();
    };
    const std::size_t silence = audio_sample_rate / 100;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] > samples[i - 1]) {
            if (!rises.empty() && i - rises.back() > silence)
                close_note();
            rises.push_back(i);
        }
    }
    close_note();
    return notes;
}

TEST_F(CartridgeDemo, PlaysFrereJacques)
{
    start_at(mem_read16(0x3FFE));  // from the start of the tune
    const std::vector<double> notes = notes_heard(5.0);
    // C D E C, C D E C, E F G, E F G
    const std::vector<double> expected = {523, 587, 659, 523, 523, 587, 659, 523, 659, 698, 784, 659, 698, 784};
    ASSERT_GE(notes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(notes[i], expected[i], expected[i] * 0.04) << "note " << i;
    EXPECT_EQ(dac_level & ~0x20, 0) << "a square wave of level 0 and $20";
}

TEST_F(CartridgeDemo, TheBallFollowsJoystickZero)
{
    joystick_event(joystick_0_left, pressed);
    headless_run_frames(80);
    EXPECT_LE(ball_x(), 5);
    joystick_event(joystick_0_left, released);
    joystick_event(joystick_0_right, pressed);
    joystick_event(joystick_0_down, pressed);
    headless_run_frames(80);
    EXPECT_GE(ball_x(), 71);
    EXPECT_GE(ball_y(), 150);
    joystick_event(joystick_0_right, released);
    joystick_event(joystick_0_down, released);
    // the ball is drawn where it is: its rim and its colour
    headless_run_frames(1);
    const int x = ball_x() * 4, y = ball_y();
    std::set<int> colours;
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx)
            colours.insert(colour_at(x + dx, y + dy));
    EXPECT_TRUE(colours.count(13));
    EXPECT_TRUE(colours.count(14));
}

TEST_F(CartridgeDemo, TheArrowKeysSteerItToo)
{
    press_key(key_right_arrow);
    headless_run_frames(80);
    release_key(key_right_arrow);
    EXPECT_GE(ball_x(), 71);
}

TEST_F(CartridgeDemo, FireGivesTheBallAnotherColour)
{
    const int before = palette_bytes[26] << 8 | palette_bytes[27];
    joystick_event(joystick_0_fire, pressed);
    headless_run_frames(3);
    joystick_event(joystick_0_fire, released);
    headless_run_frames(3);
    const int after = palette_bytes[26] << 8 | palette_bytes[27];
    EXPECT_NE(after, before);
    press_key(key_space);
    headless_run_frames(3);
    release_key(key_space);
    headless_run_frames(3);
    EXPECT_NE(palette_bytes[26] << 8 | palette_bytes[27], after);
}

// ------------------------------------------------------------ the snake

// Form bytes of a text mode cell (second half of video bank 0).
std::array<uint8_t, 8> forms(int row, int column)
{
    std::array<uint8_t, 8> bytes{};
    for (int line = 0; line < 8; ++line)
        bytes[line] = ram[0x2000 + row * 320 + line * 40 + column];
    return bytes;
}

// The text that the snake game's font shows in a row of cells ('?' for a
// cell that is no character of it).
std::string text_at(int row, int column, std::size_t length)
{
    static const Bytes program = read_bytes(work_dir / "tape_demo.bin");
    static const int font = symbol(read_symbols("tape_demo"), "font") - 0xA000;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const auto cell = forms(row, column + static_cast<int>(i));
        char found = '?';
        for (char ch = ' '; ch <= 'Z' && found == '?'; ++ch)
            if (std::equal(cell.begin(), cell.end(), program.begin() + font + (ch - 0x20) * 8))
                found = ch;
        text += found;
    }
    return text;
}

class SnakeGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        const TapeListing tape = read_tape(read_bytes(software_dir / tape_file));
        ASSERT_EQ(tape.files.size(), 2u);
        start_at(load_machine_code(tape.files[0].content));
        headless_run_frames(30);
    }
    int var(const char* name) const { return mem_read(static_cast<uint16_t>(symbol(symbols_, name))); }
    // Space, then the time the new game takes to draw its field.
    void start_game()
    {
        press_key(key_space);
        headless_run_frames(3);
        release_key(key_space);
        headless_run_frames(25);
    }
    const std::map<std::string, int> symbols_ = read_symbols("tape_demo");
};

TEST_F(SnakeGame, ShowsItsTitleAndRules)
{
    EXPECT_EQ(mem_read(0xE7DC), 0x00);
    EXPECT_EQ(text_at(0, 1, 12), "KAVREL SNAKE");
    EXPECT_EQ(text_at(5, 15, 9), "S N A K E");
    EXPECT_EQ(text_at(16, 8, 24), "JOYSTICK 0 OR ARROW KEYS");
    EXPECT_EQ(text_at(0, 20, 10), "SCORE 0000");
    // walls all round: red bricks on grey
    for (int column = 0; column < 40; ++column) {
        EXPECT_EQ(forms(1, column)[0], 0xF7) << column;
        EXPECT_EQ(forms(24, column)[0], 0xF7) << column;
    }
    EXPECT_EQ(colour_at(0, 8), 1);
    EXPECT_EQ(colour_at(4, 8), 8);
}

// Loaded over memory that another program used, the score still shows
// 0000 before the first game (it showed whatever the memory held).
TEST_F(SnakeGame, TheScoreStartsAtZeroWhateverTheMemoryHeld)
{
    const uint16_t score = static_cast<uint16_t>(symbol(symbols_, "score"));
    for (const uint8_t held : {uint8_t{0x20}, uint8_t{0x4A}, uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(held));
        fresh_machine();
        const TapeListing tape = read_tape(read_bytes(software_dir / tape_file));
        const uint16_t start = load_machine_code(tape.files[0].content);
        mem_write(score, held);
        mem_write(static_cast<uint16_t>(score + 1), held);
        start_at(start);
        headless_run_frames(30);
        EXPECT_EQ(text_at(0, 20, 10), "SCORE 0000");
    }
}

TEST_F(SnakeGame, SpaceStartsAGameAndTheSnakeRunsRight)
{
    start_game();
    const int column = var("head_column");
    EXPECT_EQ(var("head_row"), 12);
    headless_run_frames(8 * 5);
    EXPECT_GE(var("head_column"), column + 4);
    EXPECT_EQ(var("head_row"), 12);
    // the head is drawn at its cell, the title is gone
    EXPECT_EQ(forms(var("head_row"), var("head_column"))[2], 0x99);
    EXPECT_NE(text_at(16, 8, 24), "JOYSTICK 0 OR ARROW KEYS");
}

// A press let go before the game has looked (a few milliseconds, as a
// program types, between two runs of the machine) still starts a game,
// from the space bar as from the fire button.
TEST_F(SnakeGame, AShortPressStartsAGame)
{
    for (bool fire : {false, true}) {
        SCOPED_TRACE(fire ? "fire" : "space");
        SetUp();
        if (fire) {
            joystick_event(joystick_0_fire, pressed);
            joystick_event(joystick_0_fire, released);
        } else {
            press_key(key_space);
            release_key(key_space);
        }
        headless_run_frames(25);
        EXPECT_NE(text_at(16, 8, 24), "JOYSTICK 0 OR ARROW KEYS");
        EXPECT_EQ(var("head_row"), 12);
    }
}

TEST_F(SnakeGame, JoystickAndArrowsTurnIt)
{
    start_game();
    joystick_event(joystick_0_down, pressed);
    headless_run_frames(8 * 3);
    joystick_event(joystick_0_down, released);
    EXPECT_GE(var("head_row"), 14);
    const int column = var("head_column");
    press_key(key_right_arrow);
    headless_run_frames(8 * 3);
    release_key(key_right_arrow);
    EXPECT_GE(var("head_column"), column + 2);
    // it cannot turn back on itself: up while going right is taken, then
    // down (straight back) is refused
    joystick_event(joystick_0_up, pressed);
    headless_run_frames(9);
    joystick_event(joystick_0_up, released);
    const int row = var("head_row");
    joystick_event(joystick_0_down, pressed);
    headless_run_frames(8 * 2);
    joystick_event(joystick_0_down, released);
    EXPECT_LT(var("head_row"), row);
}

TEST_F(SnakeGame, AnAppleScoresAndGrowsTheSnake)
{
    start_game();
    const int map = symbol(symbols_, "MAP");
    const auto length = [&] {
        const int head = var("head_index") << 8 | mem_read(static_cast<uint16_t>(symbol(symbols_, "head_index") + 1));
        const int tail = var("tail_index") << 8 | mem_read(static_cast<uint16_t>(symbol(symbols_, "tail_index") + 1));
        return ((head - tail) & 0x7FF) / 2 + 1;
    };
    EXPECT_EQ(length(), 4);
    // an apple just ahead of the head
    headless_run_frames(1);
    const int row = var("head_row"), column = var("head_column");
    mem_write(static_cast<uint16_t>(map + row * 40 + column + 1), 3);
    headless_run_frames(8 * 2);
    EXPECT_EQ(var("score"), 0);  // the BCD score: 0001
    EXPECT_EQ(mem_read(static_cast<uint16_t>(symbol(symbols_, "score") + 1)), 0x01);
    EXPECT_EQ(length(), 5);
    EXPECT_EQ(text_at(0, 26, 4), "0001");
}

TEST_F(SnakeGame, TheWallEndsTheGame)
{
    start_game();
    headless_run_frames(8 * 30);  // straight on to the right-hand wall
    EXPECT_EQ(text_at(12, 15, 9), "GAME OVER");
    // after the falling sound and a second's pause, a new game on fire
    headless_run_frames(80);
    joystick_event(joystick_0_fire, pressed);
    headless_run_frames(3);
    joystick_event(joystick_0_fire, released);
    headless_run_frames(60);
    EXPECT_NE(text_at(12, 15, 9), "GAME OVER");
    EXPECT_EQ(var("head_row"), 12);
}

// ------------------------------------------------------------ the disk

// What the firmware does to boot: sector 1 of track 0 at $6800, then a
// jump to its fifth byte with the unit in A and S at $6800.
void boot_from(const Bytes& disk)
{
    for (int i = 0; i < disk_sector_size; ++i)
        mem_write(static_cast<uint16_t>(0x6800 + i), disk[sector_offset(0, 0, 1) + i]);
    cpu.S = 0x6800;
    cpu.set_A(0);
    start_at(0x6804);
}

class PaintDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh_machine();
        open_disk(disk_file_name);
        ASSERT_EQ(disk_name, disk_file_name);
        boot_from(read_bytes(software_dir / disk_file_name));
        headless_run_frames(40);
    }
    // the pen over 320-resolution pixel (x, y), button held or not
    static void pen(int x, int y, bool button)
    {
        light_pen_x = 2 * x + 1;
        light_pen_y = y;
        mouse_button_down = button ? 1 : 0;
    }
};

TEST_F(PaintDisk, TheBootSectorLoadsAndStartsPaint)
{
    EXPECT_GE(cpu.PC, 0xA000);
    EXPECT_LT(cpu.PC, 0xE000);
    EXPECT_EQ(mem_read(0xE7DC), 0x7B);
    // a white page, the sixteen colours below it, the black one in use
    EXPECT_EQ(pixels_in(0, 10, 320, 184), std::set<uint32_t>{palette_pixels[7]});
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(colour_at(c * 20 + 1, 188), c);
        EXPECT_EQ(colour_at(c * 20 + 10, 193), c == 0 ? 7 : c) << "the mark is on black alone";
    }
}

TEST(SampleDisk, WithoutItsProgramTheBootSectorWaitsForAKeyInTheFirmware)
{
    fresh_machine();
    open_disk(disk_file_name);
    // the same disk, PAINT.BIN renamed
    Bytes disk = read_bytes(software_dir / disk_file_name);
    std::vector<DirectoryEntry> entries;
    std::string problem;
    ASSERT_TRUE(list_directory(disk, entries, problem));
    uint8_t* entry = disk.data() + sector_offset(0, 20, 3) + entries[1].slot * disk_entry_size;
    ASSERT_EQ(text_of(entry, 11), "PAINT   BIN");
    entry[0] = 'Q';
    {
        std::ofstream out(fs::path("software") / "renamed.fd", std::ios::binary);
        out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
    }
    open_disk("renamed.fd");
    ASSERT_EQ(disk_name, "renamed.fd");
    boot_from(disk);
    headless_run_frames(10);
    EXPECT_GE(cpu.PC, 0xE000) << "waiting for a key in the kernel";
    EXPECT_NE(mem_read(0xA000), read_bytes(work_dir / "disk_paint.bin")[0]);
    open_disk("");
    fs::remove(fs::path("software") / "renamed.fd");
}

TEST_F(PaintDisk, ThePenDrawsStrokesInTheColourInUse)
{
    pen(100, 50, true);
    headless_run_frames(2);
    pen(200, 120, true);
    headless_run_frames(2);
    pen(200, 120, false);
    headless_run_frames(2);
    // the stroke's ends and its middle are black
    EXPECT_EQ(colour_at(100, 50), 0);
    EXPECT_EQ(colour_at(200, 120), 0);
    EXPECT_EQ(colour_at(150, 85), 0);
    EXPECT_EQ(colour_at(100, 120), 7);
    // a colour from the bar: light red, then a dot
    pen(9 * 20 + 5, 193, true);
    headless_run_frames(2);
    pen(9 * 20 + 5, 193, false);
    headless_run_frames(2);
    EXPECT_EQ(colour_at(9 * 20 + 10, 193), 0);
    EXPECT_EQ(colour_at(10, 193), 0);
    pen(40, 150, true);
    headless_run_frames(2);
    pen(40, 150, false);
    headless_run_frames(2);
    EXPECT_EQ(colour_at(40, 150), 9);
    // off the page nothing is drawn: the title bar stays blue
    pen(60, 4, true);
    headless_run_frames(2);
    pen(60, 4, false);
    EXPECT_EQ(colour_at(60, 4), 4);
}

// A click on the colour bar let go before the program has looked (a few
// milliseconds, between two runs of the machine) still takes the colour.
TEST_F(PaintDisk, AShortClickOnTheBarTakesTheColour)
{
    pen(9 * 20 + 5, 193, true);
    pen_button_pressed();
    pen(9 * 20 + 5, 193, false);
    headless_run_frames(2);
    pen(40, 150, true);
    headless_run_frames(2);
    pen(40, 150, false);
    headless_run_frames(2);
    EXPECT_EQ(colour_at(40, 150), 9);
}

TEST_F(PaintDisk, CClearsThePage)
{
    pen(30, 30, true);
    headless_run_frames(2);
    pen(30, 30, false);
    headless_run_frames(2);
    ASSERT_EQ(colour_at(30, 30), 0);
    press_key(key_c);
    headless_run_frames(3);
    release_key(key_c);
    headless_run_frames(10);
    EXPECT_EQ(pixels_in(0, 10, 320, 184), std::set<uint32_t>{palette_pixels[7]});
}

// ------------------------------------------------------------ through the firmware

// The samples as a user meets them: from the start screen of the firmware.
class FromTheStartScreen : public ::testing::Test {
protected:
    void SetUp() override { fresh_machine(); }
    // Types `keys` once the start screen waits, then runs until `ready`
    // holds (checked every 10 frames, for at most `frames`).
    template <typename Ready>
    bool type_then_wait(std::string_view keys, Ready ready, int frames = 600)
    {
        headless_run_frames(60);
        headless_type(keys, headless_totals().frames);
        for (int f = 0; f < frames; f += 10) {
            headless_run_frames(10);
            if (ready())
                return true;
        }
        return false;
    }
};

bool running_from(uint16_t first, uint16_t last) { return cpu.PC >= first && cpu.PC <= last; }

TEST_F(FromTheStartScreen, KeyNineStartsTheCartridge)
{
    load_cartridge(cartridge_file);
    EXPECT_TRUE(type_then_wait("9", [] { return running_from(0x0000, 0x3FFF) && mem_read(0xE7DC) == 0x7B; }));
}

TEST_F(FromTheStartScreen, TheDiskPageBootsPaint)
{
    open_disk(disk_file_name);
    EXPECT_TRUE(type_then_wait("36", [] { return running_from(0xA000, 0xDFFF) && mem_read(0xE7DC) == 0x7B; }));
}

TEST_F(FromTheStartScreen, TheTapePageLoadsAndStartsSnake)
{
    open_tape(tape_file);
    EXPECT_TRUE(type_then_wait("21\n", [] { return running_from(0xA000, 0xDFFF) && text_at(5, 15, 9) == "S N A K E"; },
                               1500));
}

TEST_F(FromTheStartScreen, TheDiskPageLoadsAndStartsSnakeByName)
{
    open_disk(disk_file_name);
    EXPECT_TRUE(type_then_wait("32SNAKE\n", [] { return running_from(0xA000, 0xDFFF) && text_at(5, 15, 9) == "S N A K E"; }));
}

}  // namespace
