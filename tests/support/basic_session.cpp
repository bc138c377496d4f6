/*
 * Types lines into BASIC through the firmware's own key buffer and takes a change in the byte at
 * PROMPTS as the sign that BASIC is back for a line. Waiting is done by running frames one at a
 * time, so limits are counted in frames, not in host time. SetUp brings up the machine and reaches
 * the first prompt, which the typing methods build on; results are then read from the text screen
 * or from memory.
 */
#include "support/basic_session.h"

#include "firmware/firmware_files.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "shell/audio.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"

namespace {

constexpr uint16_t key_buffer = 0x6180;
constexpr uint16_t key_head = 0x6041;
constexpr uint16_t key_tail = 0x6042;
constexpr unsigned key_buffer_mask = 127;
constexpr uint8_t key_stop_code = 0x02;
constexpr uint8_t key_enter_code = 0x0D;
constexpr int start_frames = 400;

uint16_t prompt_counter() { return firmware_symbol("basic0", "PROMPTS"); }

// Puts one key code in the firmware's key buffer; false when it is full.
bool push_key(uint8_t code)
{
    EmulationLock lock;
    const uint8_t head = machine_read(key_head);
    // The index wraps at 128: after 127 comes 0. One slot stays unused to tell full from empty, so
    // at most 127 codes wait.
    const uint8_t next = static_cast<uint8_t>((head + 1) & key_buffer_mask);
    if (next == machine_read(key_tail))
        return false;
    machine_write(static_cast<uint16_t>(key_buffer + head), code);
    machine_write(key_head, next);
    return true;
}

void push_keys(const std::string& text)
{
    for (unsigned char ch : text) {
        const uint8_t code = ch == '\n' ? key_enter_code : ch;
        // A full buffer drains only while the machine runs, so a frame passes before each retry.
        while (!push_key(code))
            headless_run_frames(1);
    }
}

}  // namespace

void BasicSession::SetUp()
{
    FirmwareMachine::SetUp();
    if (english())
        type("L", 10);
    start_basic();
}

void BasicSession::start_basic()
{
    type("0", 0);
    // The cold start clears the count, then the first prompt makes it 1.
    bool started = false;
    for (int frame = 0; frame < start_frames && !started; ++frame) {
        run(1);
        started = prompts() == 1 && screen_row(2) == "Ok";
    }
    ASSERT_TRUE(started) << "BASIC did not start:\n" << screen();
}

unsigned BasicSession::prompts()
{
    EmulationLock lock;
    return machine_read(prompt_counter());
}

bool BasicSession::wait_ready(int max_frames)
{
    // Only a prompt after this call counts, not one already on the screen.
    const unsigned before = prompts();
    for (int frame = 0; frame < max_frames; ++frame) {
        run(1);
        if (prompts() != before)
            return true;
    }
    return false;
}

bool BasicSession::enter(const std::string& line, int max_frames)
{
    // Read before typing, since a long line can run frames inside push_keys and its prompt may
    // come there.
    const unsigned before = prompts();
    push_keys(line + "\n");
    for (int frame = 0; frame < max_frames; ++frame) {
        if (prompts() != before)
            return true;
        run(1);
    }
    // The loop tests before it runs, so the last frame's result is still to be looked at.
    return prompts() != before;
}

bool BasicSession::enter_lines(const std::vector<std::string>& lines, int max_frames)
{
    for (const std::string& line : lines)
        if (!enter(line, max_frames))
            return false;
    return true;
}

void BasicSession::queue_keys(const std::string& text) { push_keys(text); }

void BasicSession::press_stop() { push_keys(std::string(1, static_cast<char>(key_stop_code))); }

std::string BasicSession::rows_before_prompt(int from)
{
    // Without an "Ok" row this stays -1, the copying loop does not run and the text is empty.
    int prompt = -1;
    for (int row = screen_text_rows - 1; row >= from && prompt < 0; --row)
        if (screen_row(row) == "Ok")
            prompt = row;
    std::string text;
    for (int row = from; row < prompt; ++row)
        text += screen_row(row) + "\n";
    return text;
}

std::string BasicSession::output(const std::string& line, int max_frames)
{
    if (!enter("CLS:" + line, max_frames))
        return std::string();
    return rows_before_prompt(0);
}

uint8_t BasicSession::peek(uint16_t address)
{
    EmulationLock lock;
    return machine_read(address);
}

uint16_t BasicSession::peek_word(uint16_t address)
{
    // High byte first: $12 then $34 gives $1234.
    return static_cast<uint16_t>(peek(address) << 8 | peek(static_cast<uint16_t>(address + 1)));
}

long long BasicSession::cycles() { return headless_totals().cycles; }
