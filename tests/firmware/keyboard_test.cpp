// Typing on the whole machine as a host does: key events arrive between
// two runs of the emulation (one audio buffer each), several at a time
// when typing is fast; the firmware's console must still get every key in
// order. A key held down repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware_machine.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "shell/audio.h"

namespace {

constexpr double buffer_ms = 1000.0 * audio_buffer_samples / audio_sample_rate;  // 46.4 ms

struct HostEvent {
    double ms;  // when the host reports it
    int key;
    bool down;
};

// Runs the machine one audio buffer at a time, as the sound card does,
// handing it every event the host reported before the buffer starts.
void run_buffers(std::vector<HostEvent> events, double until_ms)
{
    std::stable_sort(events.begin(), events.end(), [](const HostEvent& a, const HostEvent& b) { return a.ms < b.ms; });
    std::vector<uint8_t> samples(audio_buffer_samples);
    std::size_t next = 0;
    for (double now = 0; now < until_ms; now += buffer_ms) {
        {
            EmulationLock lock;
            for (; next < events.size() && events[next].ms <= now; ++next) {
                key_state[events[next].key] = events[next].down ? key_held : key_released;
                key_event(events[next].key);
            }
        }
        audio_callback(nullptr, samples.data(), audio_buffer_samples);
    }
}

// The key giving ch on the TO9+ keyboard (caps lock on), and whether it
// needs SHIFT.
std::pair<int, bool> key_for(char ch)
{
    if (ch == '\n')
        return {key_enter, false};
    for (int k = 0; k < 80; ++k)
        if (key_codes[k] == static_cast<uint8_t>(ch) || (ch >= 'A' && ch <= 'Z' && key_codes[k] == ch + 32))
            return {k, false};
    for (int k = 0; k < 80; ++k)
        if (key_codes[80 + k] == static_cast<uint8_t>(ch))
            return {k, true};
    ADD_FAILURE() << "no key gives " << ch;
    return {0, false};
}

// Keys at `per_second`, each held for half the time to the next, SHIFT
// pressed just before and let go just after a key that needs it.
std::vector<HostEvent> typing(const std::string& text, double per_second, double start_ms)
{
    std::vector<HostEvent> events;
    const double period = 1000.0 / per_second;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto [key, shift] = key_for(text[i]);
        const double at = start_ms + static_cast<double>(i) * period;
        if (shift)
            events.push_back({at, key_shift, true});
        events.push_back({at, key, true});
        events.push_back({at + period / 2, key, false});
        if (shift)
            events.push_back({at + period / 2, key_shift, false});
    }
    return events;
}

struct TypingCase {
    const char* what;
    double per_second;
};

class FastTyping : public FirmwareMachine, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(FastTyping, EveryKeyReachesTheConsoleInOrder)
{
    type("1");
    // Shifted and unshifted keys alternate: digits, '.', '/', '?', '%', '+'
    // and the capitals need SHIFT or caps lock on the AZERTY keyboard.
    const std::vector<std::string> lines = {
        "M 7000 12 34 56 78 9A BC DE F0",
        "D 7000 7007",
        "?10 PRINT \"A+B=\";A+B%,C/2.5:GOTO 10",
        "X 1:@#$&'()*-;<=>[\\]^_",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const double start = 100;
    const double end = start + static_cast<double>(text.size()) * 1000.0 / GetParam().per_second;
    run_buffers(typing(text, GetParam().per_second, start), end + 1000);
    for (const std::string& line : lines)
        EXPECT_GE(find_row("> " + line.substr(0, 38)), 0) << GetParam().what << ": " << line << "\n" << screen();
    const uint8_t stored[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (std::size_t i = 0; i < sizeof stored; ++i)
        EXPECT_EQ(ram[system_ram(0x7000) + i], stored[i]) << GetParam().what << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, FastTyping,
                         ::testing::Values(TypingCase{"10 keys a second", 10}, TypingCase{"30 keys a second", 30},
                                           TypingCase{"keys 12 ms apart", 1000.0 / 12}),
                         [](const ::testing::TestParamInfo<TypingCase>& info) {
                             return std::to_string(static_cast<int>(info.param.per_second)) + "_per_second";
                         });

// A key held down comes again after half a second of host time, then 12
// times a second, until it is let go, at any processor speed.
TEST_F(FirmwareMachine, HeldKeyRepeatsInTheConsole)
{
    struct HoldCase {
        double ms;
        int expected;  // give or take one: events come at buffer boundaries
    };
    const HoldCase cases[] = {{300, 1}, {1000, 1 + 1 + 6}, {2000, 1 + 1 + 18}};
    type("1");
    for (int speed : {1000, 9000}) {
        SCOPED_TRACE(speed);
        settings.cpu_speed = speed;
        for (const HoldCase& c : cases) {
            const int key_a = 42;
            run_buffers({{50, key_a, true}, {50 + c.ms, key_a, false}}, 50 + c.ms + 300);
            type("\n");
            int row = -1;
            for (int r = 24; r >= 0 && row < 0; --r)
                if (row_text(r).rfind("> A", 0) == 0)
                    row = r;
            ASSERT_GE(row, 0) << screen();
            const std::string line = row_text(row).substr(2);
            EXPECT_EQ(line.find_first_not_of('A'), std::string::npos) << line;
            EXPECT_GE(static_cast<int>(line.size()), c.expected - 1) << c.ms << " ms: " << line;
            EXPECT_LE(static_cast<int>(line.size()), c.expected + 1) << c.ms << " ms: " << line;
            type("C\n");  // a clear screen for the next case
        }
    }
    settings.cpu_speed = 1000;
}

// A game reads the keyboard registers itself: it sees the key held as
// long as it is, whatever the console's repeat does.
TEST_F(FirmwareMachine, HeldKeyStaysHeldInTheKeyboardRegisters)
{
    type("1");
    const int key_a = 42;
    {
        EmulationLock lock;
        key_state[key_a] = key_held;
        key_event(key_a);
    }
    for (int frame = 0; frame < 100; ++frame) {
        run(1);
        ASSERT_EQ(io_registers[io_index(0xE7C8)], 1) << frame;
    }
    {
        EmulationLock lock;
        key_state[key_a] = key_released;
        key_event(key_a);
    }
    run(1);
    EXPECT_EQ(io_registers[io_index(0xE7C8)], 0);
}

}  // namespace
