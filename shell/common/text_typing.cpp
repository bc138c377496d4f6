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

// Frames a key is held, and frames between two keys: the firmware's key
// poll sees every press at this pace.
constexpr long long hold_frames = 2;
constexpr long long gap_frames = 2;
// The longest wait after an ENT for the firmware to ask for a key again.
constexpr long long enter_wait_limit_frames = 250;
// The open firmware's flag "the key-in routine waits for a key", in
// system RAM ($6000-$9FFF is ram bank 1).
constexpr uint16_t key_wait_address = firmware_points::key_wait;
constexpr std::size_t key_wait_flag = 0x4000 + (key_wait_address - 0x6000);

struct Stroke {
    long long frame;  // due when the typing clock reaches it
    int key;
    bool down;
    bool after_enter;  // the first stroke of the key after an ENT
};

std::deque<Stroke> strokes;
// Frames counted since the queue was last empty, and the frame counter
// when they were last counted.
long long clock_frames = 0;
uint32_t clock_seen = 0;
// Frames every pending stroke is put off by while the firmware is busy
// after an ENT, and since when it has been waited for.
long long delay_frames = 0;
long long waiting_since = -1;
// Caps lock as it will be once every queued stroke is delivered, and
// whether the last character queued was ENT.
bool queued_caps = true;
bool queued_enter = false;
// A CR was the last character: an LF right after it is the same line end.
bool after_cr = false;

bool firmware_waits_for_key()
{
    // With the maker's firmware there is no flag to look at: no wait.
    return loaded_firmware != FirmwareSource::open_firmware || ram[key_wait_flag] != 0;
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
    strokes.push_back({frame, key, true, false});
    strokes.push_back({frame + hold_frames, key, false, false});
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
        delay_frames = 0;
        waiting_since = -1;
        queued_caps = caps_lock == 1;
        queued_enter = false;
    }
    long long frame = strokes.empty() ? clock_frames : strokes.back().frame + gap_frames;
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
        const std::size_t first_stroke = strokes.size();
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
            strokes.push_back({frame, shift_key, true, false});
        queue_tap(frame, choice->key);
        if (shifted)
            strokes.push_back({frame - gap_frames, shift_key, false, false});
        if (queued_enter)
            strokes[first_stroke].after_enter = true;
        queued_enter = choice->key == enter_key;
    }
    return skipped;
}

void text_typing_step()
{
    count_frames();
    while (!strokes.empty() && strokes.front().frame + delay_frames <= clock_frames) {
        const Stroke stroke = strokes.front();
        if (stroke.after_enter && !firmware_waits_for_key()) {
            if (waiting_since < 0)
                waiting_since = clock_frames;
            if (clock_frames - waiting_since < enter_wait_limit_frames) {
                delay_frames = clock_frames + 1 - stroke.frame;
                return;
            }
        }
        waiting_since = -1;
        strokes.pop_front();
        press(stroke.key, stroke.down);
    }
}

bool text_typing_active() { return !strokes.empty(); }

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
    const long long saved_clock = clock_frames, saved_delay = delay_frames, saved_waiting = waiting_since;
    const uint32_t saved_seen = clock_seen;
    const bool saved_caps = queued_caps, saved_enter = queued_enter, saved_cr = after_cr;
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
    delay_frames = saved_delay;
    waiting_since = saved_waiting;
    queued_caps = saved_caps;
    queued_enter = saved_enter;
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
