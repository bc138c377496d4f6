#include "shell/common/text_typing.h"

#include <cstdio>
#include <deque>

#include "firmware/trap_points.h"
#include "machine/firmware_images.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"

namespace {

constexpr int caps_lock_key = 80;
constexpr int shift_key = 81;
constexpr int enter_key = 70;
// Keys 0..79 give characters; 80..83 are the modifiers.
constexpr int character_keys = 80;

// With the open firmware the keys go as fast as it takes them: its timer
// interrupt moves every code waiting in the keyboard into its own buffer
// (127 keys) 50 times a second, and BASIC keeps keys typed ahead, so the
// typing only keeps the keyboard's queue stocked. It keeps at most this many
// of its codes waiting there, which leaves room for the user's own keys.
constexpr int codes_kept_waiting = 192;
// With other firmware nothing tells when a key is taken: a key is held for
// `hold_frames`, and `gap_frames` pass before the next, a pace at which a
// key poll once a frame sees every press.
constexpr long long hold_frames = 2;
constexpr long long gap_frames = 2;

struct Stroke {
    long long frame;  // at the paced typing, due when the typing clock reaches it
    int key;
    bool down;
};

std::deque<Stroke> strokes;
// Frames counted since the queue was last empty, and the frame counter
// when they were last counted.
long long clock_frames = 0;
uint32_t clock_seen = 0;
// Caps lock as it will be once every queued stroke is delivered.
bool queued_caps = true;
// A CR was the last character: an LF right after it is the same line end.
bool after_cr = false;

// The open firmware takes every key the keyboard holds at its next timer
// interrupt and keeps them until they are read.
bool firmware_takes_keys_ahead() { return loaded_firmware == FirmwareSource::open_firmware; }

// A byte of the open firmware's work area in system RAM ($6000-$9FFF is
// ram bank 1).
uint8_t work_area(int address) { return ram[static_cast<std::size_t>(0x4000 + (address - 0x6000))]; }

// The open firmware's key buffer holds keys not read yet.
bool firmware_buffer_holds_keys()
{
    return firmware_takes_keys_ahead() && work_area(firmware_points::key_head) != work_area(firmware_points::key_tail);
}

bool is_letter(char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// The machine's own code of a character, or -1.
int machine_code_of(char32_t ch)
{
    switch (ch) {
    case U'\u00E9': return 0x80;  // é
    case U'\u00E8': return 0x81;  // è
    case U'\u00E7': return 0x82;  // ç
    case U'\u00E0': return 0x83;  // à
    case U'\u00F9': return 0x84;  // ù
    default: return ch >= 0x20 && ch < 0x7F ? static_cast<int>(ch) : -1;
    }
}

void press(int key, bool down)
{
    key_state[static_cast<std::size_t>(key)] = down ? key_held : key_released;
    key_event(key);
}

void queue_tap(long long& frame, int key)
{
    strokes.push_back({frame, key, true});
    strokes.push_back({frame + hold_frames, key, false});
    frame += hold_frames + gap_frames;
}

// Decodes one UTF-8 character at text[i] and moves i past it; a byte that
// starts no valid sequence stands for itself.
char32_t next_character(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i);
    int length = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : (first >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return first;
    }
    char32_t ch = length == 1 ? first : first & (0x7F >> length);
    for (int n = 1; n < length; ++n) {
        if ((byte(i + static_cast<std::size_t>(n)) & 0xC0) != 0x80) {
            ++i;
            return first;
        }
        ch = (ch << 6) | (byte(i + static_cast<std::size_t>(n)) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return ch;
}

void count_frames()
{
    clock_frames += static_cast<uint32_t>(frames_run - clock_seen);
    clock_seen = frames_run;
}

}  // namespace

std::optional<TypingKey> typing_key_for(char32_t ch)
{
    if (ch == '\n' || ch == '\r')
        return TypingKey{enter_key, false};
    const int code = machine_code_of(ch);
    if (code < 0)
        return std::nullopt;
    for (bool shifted : {false, true}) {
        for (int k = 0; k < character_keys; ++k) {
            if (key_codes[static_cast<std::size_t>((shifted ? character_keys : 0) + k)] == code)
                return TypingKey{k, shifted};
        }
    }
    return std::nullopt;
}

std::u32string text_typing_queue(std::string_view text, std::size_t* skipped_count)
{
    count_frames();
    if (strokes.empty()) {
        clock_frames = 0;
        queued_caps = caps_lock == 1;
    }
    long long frame = strokes.empty() ? clock_frames : strokes.back().frame + gap_frames;
    const bool caps_before = queued_caps;
    std::u32string skipped;
    if (skipped_count)
        *skipped_count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t ch = next_character(text, i);
        const bool lf_after_cr = after_cr && ch == '\n';
        after_cr = ch == '\r';
        if (lf_after_cr)
            continue;
        const auto choice = typing_key_for(ch);
        if (!choice) {
            if (skipped.find(ch) == std::u32string::npos)
                skipped += ch;
            if (skipped_count)
                ++*skipped_count;
            continue;
        }
        bool shifted = choice->shifted;
        if (is_letter(ch)) {
            // Caps lock gives the case: it is on after power-on.
            const bool want_caps = ch >= 'A' && ch <= 'Z';
            if (want_caps != queued_caps) {
                queue_tap(frame, caps_lock_key);
                queued_caps = want_caps;
            }
            shifted = false;
        }
        if (shifted)
            strokes.push_back({frame, shift_key, true});
        queue_tap(frame, choice->key);
        if (shifted)
            strokes.push_back({frame - gap_frames, shift_key, false});
    }
    // The user's caps lock is left as the text found it.
    if (queued_caps != caps_before) {
        queue_tap(frame, caps_lock_key);
        queued_caps = caps_before;
    }
    return skipped;
}

void text_typing_step()
{
    count_frames();
    if (firmware_takes_keys_ahead()) {
        // Every stroke in order, until a press finds the keyboard stocked:
        // a key's release and the SHIFT around it go with it, so no key is
        // left held between two steps.
        while (!strokes.empty()) {
            const Stroke stroke = strokes.front();
            if (stroke.down && (key_codes_waiting() >= codes_kept_waiting || key_queue_room() == 0))
                return;
            strokes.pop_front();
            press(stroke.key, stroke.down);
        }
        return;
    }
    while (!strokes.empty() && strokes.front().frame <= clock_frames) {
        const Stroke stroke = strokes.front();
        strokes.pop_front();
        press(stroke.key, stroke.down);
    }
}

bool text_typing_active() { return !strokes.empty() || key_codes_waiting() > 0 || firmware_buffer_holds_keys(); }

void text_typing_clear()
{
    // Every key a pending release would let go of is let go of now.
    for (const Stroke& stroke : strokes)
        if (!stroke.down && key_state[static_cast<std::size_t>(stroke.key)] == key_held)
            press(stroke.key, false);
    strokes.clear();
    after_cr = false;
}

std::u32string untypable_characters(std::string_view text, std::size_t* count)
{
    std::u32string skipped;
    if (count)
        *count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t ch = next_character(text, i);
        if (typing_key_for(ch))
            continue;
        if (count)
            ++*count;
        if (skipped.find(ch) == std::u32string::npos)
            skipped += ch;
    }
    return skipped;
}

std::vector<TypingStroke> text_typing_plan(std::string_view text)
{
    // The queue as it stands is put aside, and the text queued alone.
    const std::deque<Stroke> saved = strokes;
    const long long saved_clock = clock_frames;
    const uint32_t saved_seen = clock_seen;
    const bool saved_caps = queued_caps, saved_cr = after_cr;
    strokes.clear();
    after_cr = false;
    text_typing_queue(text);
    std::vector<TypingStroke> plan;
    const long long start = strokes.empty() ? 0 : strokes.front().frame;
    for (const Stroke& stroke : strokes)
        plan.push_back({stroke.frame - start, stroke.key, stroke.down});
    strokes = saved;
    clock_frames = saved_clock;
    clock_seen = saved_seen;
    queued_caps = saved_caps;
    after_cr = saved_cr;
    return plan;
}

std::string utf8_of(std::u32string_view characters)
{
    std::string out;
    for (char32_t ch : characters) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            out += static_cast<char>(0xE0 | (ch >> 12));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (ch >> 18));
            out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

std::string named_characters(std::u32string_view characters, bool latin1)
{
    std::string out;
    for (char32_t ch : characters) {
        if (!out.empty())
            out += ' ';
        const bool latin1_picture = (ch > 0x20 && ch < 0x7F) || (ch > 0xA0 && ch <= 0xFF);
        const bool picture = latin1_picture || (!latin1 && ch > 0xFF && ch != 0xFEFF && (ch < 0xD800 || ch > 0xDFFF));
        if (latin1 && latin1_picture) {
            out += static_cast<char>(ch);
        } else if (picture) {
            out += utf8_of(std::u32string_view(&ch, 1));
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
            out += code;
        }
    }
    return out;
}
