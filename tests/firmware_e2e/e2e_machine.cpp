/*
 * Drives the emulated machine for the end-to-end tests: it prepares media files, types commands
 * and waits until the screen or system RAM shows the result. Media helpers write an image into the
 * test's folder, then open it under the emulation lock. The waiting helpers step the machine frame
 * by frame through run_until, with the screen predicates as conditions. SetUp replaces the global
 * tape_stop hook so that tape_messages collects each stop, and TearDown puts the hook, the
 * settings and the media back for the next test.
 */
#include "e2e_machine.h"

#include <cstdio>
#include <memory>

#include "tools/asm/assembler.h"

#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "services/printer.h"
#include "tools/media/host_files.h"
#include "services/tape.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "ui/panel.h"
#include "shell/audio.h"

std::vector<int> tape_messages;

namespace {

void record_and_stop(int message)
{
    tape_messages.push_back(message);
    reset_and_show_message(message);
}

std::string hex_byte(uint8_t b)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

}  // namespace

Bytes read_file(const std::filesystem::path& path)
{
    Bytes bytes;
    std::string problem;
    if (!read_host_file(path.string(), bytes, problem))
        bytes.clear();
    return bytes;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::string problem;
    ASSERT_TRUE(write_host_file(path.string(), bytes, problem)) << problem;
}

uint8_t system_byte(uint16_t address) { return ram[system_ram(address)]; }

bool system_ram_holds(uint16_t address, const Bytes& bytes)
{
    // The address wraps at 16 bits, so the caller keeps the whole range inside $6000-$9FFF; an
    // empty list gives true.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (system_byte(static_cast<uint16_t>(address + i)) != bytes[i])
            return false;
    return true;
}

Bytes assembled(const std::string& source, uint16_t origin)
{
    const std::string text = "        INCLUDE \"kavrel.inc\"\n        ORG $" +
                             [origin] {
                                 char hex[8];
                                 std::snprintf(hex, sizeof hex, "%04X", origin);
                                 return std::string(hex);
                             }() +
                             "\n" + source;
    auto result = std::make_unique<AsmResult>();
    assemble_text(*result, text, "<test>", {std::string(KAVREL_SOURCE_DIR) + "/firmware/include"});
    EXPECT_TRUE(result->ok()) << (result->errors.empty() ? "" : result->errors.front());
    uint16_t lowest = 0, highest = 0;
    // A source that assembles but writes no byte also gives an empty result, without failing the
    // test.
    if (!result->ok() || !result->written_range(lowest, highest))
        return {};
    EXPECT_EQ(lowest, origin);
    // The highest address is inclusive, hence the + 1: origin $7000 and highest $700F give 16
    // bytes.
    return result->image(origin, static_cast<std::size_t>(highest - origin + 1));
}

void EndToEnd::SetUp()
{
    tape_messages.clear();
    // Set before the base SetUp powers the machine on, so a stop during its first frames is
    // recorded too.
    tape_stop = record_and_stop;
    close_printer_file();
    FirmwareMachine::SetUp();
}

void EndToEnd::TearDown()
{
    {
        EmulationLock lock;
        open_tape("none");
        open_disk("none");
    }
    close_printer_file();
    tape_stop = reset_and_show_message;
    ui_mode = ui_none;
    settings = Settings{};
    FirmwareMachine::TearDown();
}

void EndToEnd::use_tape(const std::string& name, const Bytes& bytes)
{
    write_file(media(name), bytes);
    // reopen_tape takes the emulation lock itself, so it is not held here.
    reopen_tape(name);
    ASSERT_EQ(tape_name, name);
}

void EndToEnd::reopen_tape(const std::string& name)
{
    EmulationLock lock;
    open_tape(name.c_str());
}

void EndToEnd::use_disk(const std::string& name, const Bytes& bytes)
{
    write_file(media(name), bytes);
    EmulationLock lock;
    open_disk(name.c_str());
    ASSERT_EQ(disk_name, name);
}

bool EndToEnd::monitor_prompt_shown()
{
    const int row = system_byte(cursor_row_address);
    // The row check comes first because row_text takes 0 to 24 only. The prompt is "> ", but
    // row_text removes the trailing space, hence ">" with the cursor at column 2.
    return row < 25 && system_byte(cursor_column_address) == 2 && row_text(row) == ">";
}

bool EndToEnd::start_screen_shown()
{
    return trimmed_row(7) == date_line && find_row(choice_line) >= 0;
}

bool EndToEnd::key_wait_shown()
{
    const int row = system_byte(cursor_row_address);
    return row < 25 && row_text(row) == press_a_key &&
           system_byte(cursor_column_address) == std::string(press_a_key).size();
}

int EndToEnd::run_until(const std::function<bool()>& ready, int limit, int steady)
{
    int held = 0;
    for (int frame = 1; frame <= limit; ++frame) {
        run(1);
        // One false frame restarts the count. With steady 3 and limit 100, a condition that first
        // holds at frame 98 returns 100; one that starts at 99 returns -1.
        held = ready() ? held + 1 : 0;
        if (held >= steady)
            return frame;
    }
    return -1;
}

void EndToEnd::enter_monitor()
{
    type("1", 0);
    ASSERT_GE(run_until(monitor_prompt_shown, 100), 0) << screen();
}

bool EndToEnd::monitor_command(const std::string& line, int limit)
{
    // The line must end with '\n', or the typed text stays beside the prompt and the wait runs
    // out.
    type(line, 0);
    return run_until(monitor_prompt_shown, limit) >= 0;
}

void EndToEnd::type_bytes(uint16_t address, const Bytes& bytes)
{
    // Twenty bytes at $7000 become "M 7000" with 16 bytes, then "M 7010" with 4.
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        char start[16];
        std::snprintf(start, sizeof start, "M %04X", static_cast<unsigned>(address + at));
        std::string line = start;
        for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i)
            line += " " + hex_byte(bytes[i]);
        ASSERT_TRUE(monitor_command(line + "\n")) << screen();
    }
}

void EndToEnd::enter_bytes_by_hand(uint16_t address, const Bytes& bytes)
{
    char start[16];
    std::snprintf(start, sizeof start, "M %04X\n", address);
    type(start, 10);
    for (uint8_t b : bytes)
        type(hex_byte(b) + "\n", 4);
    // The dot ends the one-byte-a-line entry and brings the prompt back.
    type(".\n", 0);
    ASSERT_GE(run_until(monitor_prompt_shown, 100), 0) << screen();
}

void EndToEnd::reset_key()
{
    EmulationLock lock;
    machine_reset();
}
