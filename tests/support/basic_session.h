// KAVREL BASIC on the whole machine, headless: power-on, key 0 on the start
// screen, then lines typed into BASIC and the text screen read back.
//
// A test program that uses it also compiles firmware/firmware_machine.cpp
// and firmware/firmware_files.cpp (see tests/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/firmware_machine.h"

class BasicSession : public FirmwareMachine {
protected:
    // Powers on, starts BASIC and waits for its first prompt; in English
    // when english() says so (the start screen's L first), else in French.
    void SetUp() override;
    virtual bool english() const { return false; }
    // Key 0 on the start screen, then waits for BASIC's first prompt (a
    // test failure when it does not come).
    void start_basic();

    // Types `line` and ENT through the key buffer (fast, as the timer
    // interrupt would have queued the keys), then runs until BASIC waits
    // for a line again or `max_frames` frames have passed. False when it
    // was still busy (a program running, an INPUT waiting).
    bool enter(const std::string& line, int max_frames = 3000);
    // Each line in turn (a program typed in); false as soon as one is not
    // accepted in time.
    bool enter_lines(const std::vector<std::string>& lines, int max_frames = 3000);
    // Types text into the key buffer without waiting for the prompt ('\n'
    // is ENT): answers to INPUT, keys for INKEY$.
    static void queue_keys(const std::string& text);
    // Puts STOP in the key buffer.
    static void press_stop();
    // Runs until BASIC waits for a line again; false after `max_frames`.
    bool wait_ready(int max_frames = 3000);

    // What `line` prints: the screen is cleared first (the line runs as
    // "CLS:" + line), then the rows down to the prompt, each ended by
    // '\n', without the prompt. Empty when BASIC did not come back.
    std::string output(const std::string& line, int max_frames = 3000);
    // The rows above the last "Ok" prompt, from row `from` (each ended by '\n').
    static std::string rows_before_prompt(int from = 0);

    // A byte as the processor sees it at $6000-$DFFF, and a 16-bit word.
    static uint8_t peek(uint16_t address);
    static uint16_t peek_word(uint16_t address);
    // Emulated cycles executed since power-on.
    static long long cycles();

    // How many times BASIC has come back for a line.
    static unsigned prompts();
};
