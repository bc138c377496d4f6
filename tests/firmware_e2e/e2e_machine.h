// The whole machine with the open firmware, driven as a user drives it, with
// media images in its software/ folder: the tape, disk, printer and memo
// cartridge services seen through the firmware's own commands and pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firmware/firmware_machine.h"
#include "services/formats/cartridge.h"
#include "services/formats/disk.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"

// Work area bytes the tests watch (see the manual's memory table).
inline constexpr uint16_t cursor_row_address = 0x6006;
inline constexpr uint16_t cursor_column_address = 0x6007;

// The French texts the firmware shows (the machine starts in French).
inline constexpr const char* date_line = "Nous sommes le mardi 5 mars 2024";
inline constexpr const char* choice_line = "Tapez le num\x80ro de votre choix";
inline constexpr const char* press_a_key = "Appuyez sur une touche";
inline constexpr const char* text_write_protected = "Disquette prot\x80g\x80" "e en \x80" "criture";

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);

// A byte of system RAM ($6000-$9FFF).
uint8_t system_byte(uint16_t address);
bool system_ram_holds(uint16_t address, const Bytes& bytes);

// 16 bytes at $7000: prints "OK" through the character entry, stores $A5 at
// $7100 and returns.
inline const Bytes ok_program = {0x86, 0x4F, 0xBD, 0xE8, 0x00, 0x86, 0x4B, 0xBD,
                                 0xE8, 0x00, 0x86, 0xA5, 0xB7, 0x71, 0x00, 0x39};
inline constexpr uint16_t ok_program_marker = 0x7100;

// The messages the tape service stopped with during a test, in order. The
// service's own way of stopping (reset, then the error box) still runs.
extern std::vector<int> tape_messages;

// The bytes of `source` (6809, with the firmware's kavrel.inc names) from
// its ORG to the last byte written; fails the test when it does not
// assemble.
Bytes assembled(const std::string& source, uint16_t origin);

class EndToEnd : public FirmwareMachine {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the image into software/ and opens it.
    void use_tape(const std::string& name, const Bytes& bytes);
    void use_disk(const std::string& name, const Bytes& bytes);
    static void reopen_tape(const std::string& name);

    // The monitor's command prompt: "> " with the cursor after it.
    static bool monitor_prompt_shown();
    // The start screen, drawn and waiting for a choice.
    static bool start_screen_shown();
    // A page's (or the printer page's) "press a key" at the cursor.
    static bool key_wait_shown();

    // Runs frame by frame until `ready` has held for `steady` frames in a
    // row; gives the frames run, or -1 when it did not within `limit`.
    static int run_until(const std::function<bool()>& ready, int limit, int steady = 3);

    // From the start screen into the monitor, at its prompt.
    static void enter_monitor();
    // Types a monitor command line and waits (at most `limit` frames) for
    // the prompt to come back; false when it does not.
    static bool monitor_command(const std::string& line, int limit = 600);
    // Stores bytes with "M address byte ..." lines, typed.
    static void type_bytes(uint16_t address, const Bytes& bytes);
    // Types `text` in the M command's one-byte-a-line mode from `address`.
    static void enter_bytes_by_hand(uint16_t address, const Bytes& bytes);

    // The machine reset that Escape gives.
    static void reset_key();
};
