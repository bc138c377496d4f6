/*
 * Starts one headless machine for the whole test program and gives each test a new power-on in a
 * temporary folder of its own. SetUp swaps the working directory, the firmware directory and the
 * date source, and TearDown puts them back. Typing changes the key state under EmulationLock and
 * then runs frames so that the firmware can notice it. Screen checks all go through row_text,
 * which the search and dump helpers call row by row.
 */
#include "firmware_machine.h"

#include <SDL.h>

#include <ctime>
#include <vector>

#include "firmware_files.h"
#include "machine/firmware_images.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/machine_settings.h"
#include "machine/run_loop.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"
#include "shell/audio.h"

namespace {

std::time_t fifth_of_march_2024()
{
    std::tm date{};
    // tm_year counts from 1900 and tm_mon from 0, so 2 is March. Noon stays clear of any change of
    // day, and tm_isdst = -1 leaves daylight saving to mktime.
    date.tm_year = 2024 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 5;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    return std::mktime(&date);
}

// The headless machine is started once for the whole test program.
class HeadlessMachine : public ::testing::Environment {
public:
    void SetUp() override
    {
        HeadlessConfig config;
        config.width = 672;
        config.height = 432;
        config.frame_skip = 1;
        headless_start(config);
    }
    void TearDown() override { headless_stop(); }
};

::testing::Environment* const headless_machine = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);

}  // namespace

void FirmwareMachine::SetUp()
{
    // The process id separates test programs running at once, the counter separates tests within
    // one. Leftovers from an earlier process with the same id are removed first.
    static int counter = 0;
    folder = std::filesystem::temp_directory_path() /
             ("kavrel-firmware-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "software");
    saved_path = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    saved_directory = firmware_directory;
    saved_date_source = date_source;
    firmware_directory = folder.string();
    date_source = fifth_of_march_2024;
    // Must be set before power_on, which passes it to the firmware. Each SetUp sets it again, so a
    // test may change it freely.
    settings.language = language_french;
    {
        EmulationLock lock;
        power_on();
    }
    run(50);
}

void FirmwareMachine::TearDown()
{
    firmware_directory = saved_directory;
    date_source = saved_date_source;
    // Leave the folder before deleting it, since some systems refuse to remove the current
    // directory. The error_code overload keeps a failed deletion from throwing.
    std::filesystem::current_path(saved_path);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void FirmwareMachine::run(int frames) { headless_run_frames(frames); }

// SHIFT is marked held before the key's press event and let go after its release event, so both
// events of k happen with SHIFT down.
void FirmwareMachine::press(int k, bool shift)
{
    {
        EmulationLock lock;
        if (shift)
            key_state[key_shift] = key_held;
        key_state[k] = key_held;
        key_event(k);
    }
    headless_run_frames(2);
    {
        EmulationLock lock;
        key_state[k] = key_released;
        key_event(k);
        if (shift) {
            key_state[key_shift] = key_released;
            key_event(key_shift);
        }
    }
    headless_run_frames(2);
}

void FirmwareMachine::type(const std::string& text, int frames)
{
    for (unsigned char ch : text) {
        if (ch == '\n') {
            press(key_enter, false);
            continue;
        }
        // The first 80 entries of key_codes are tried before the 80 shifted ones. A capital also
        // matches its small letter, 'A' (65) finding code 97, and is then pressed without SHIFT,
        // which counts on caps lock being on.
        int key = -1;
        bool shift = false;
        for (int k = 0; k < 80 && key < 0; ++k)
            if (key_codes[k] == ch || (ch >= 'A' && ch <= 'Z' && key_codes[k] == ch + 32))
                key = k;
        for (int k = 0; k < 80 && key < 0; ++k)
            if (key_codes[80 + k] == ch) {
                key = k;
                shift = true;
            }
        // A failed ASSERT returns from type at once, so press does not receive -1 and the rest of
        // the text is dropped.
        ASSERT_GE(key, 0) << "no key gives " << ch;
        press(key, shift);
    }
    headless_run_frames(frames);
}

// The text of a screen row, read back from the video memory through the
// firmware's own font (an inverted cell is the cursor over a glyph).
std::string FirmwareMachine::row_text(int row) { return screen_row(row); }

// The row's text without the spaces that centre it.
std::string FirmwareMachine::trimmed_row(int row)
{
    std::string text = row_text(row);
    // On a blank row the search gives npos, and erasing that many characters leaves an empty
    // string.
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// The lowest row holding `text`, or -1.
int FirmwareMachine::find_row(const std::string& text)
{
    // Searching upwards finds the latest output when the same text is on the screen twice.
    for (int row = 24; row >= 0; --row)
        if (row_text(row).find(text) != std::string::npos)
            return row;
    return -1;
}

std::string FirmwareMachine::screen()
{
    std::string all;
    for (int row = 0; row < 25; ++row)
        all += row_text(row) + "\n";
    return all;
}
