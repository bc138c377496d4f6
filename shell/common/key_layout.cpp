/*
 * Turns host key codes into presses of the emulated keys and joysticks. The default tables run
 * from emulated key to host code; the reset functions invert them into the two maps, which run
 * from host code to key or function. Each press or release goes through `act`, which asks
 * `host_code_targets` for the one target and passes it on to the machine. One of the layouts must
 * be in the maps before the first key event.
 */
#include "shell/common/key_layout.h"

#include "machine/keyboard.h"
#include "machine/machine_settings.h"

// Zero is a valid key number, not "none": until a layout is written here, every code would drive
// key 0 or joystick function 0.
std::array<uint8_t, 256> key_map{};
std::array<uint8_t, 256> joystick_map{};

// A position-for-position mapping of a French AZERTY PC keyboard onto the
// TO9+ keyboard; keypad codes carry their +64.
const std::array<int32_t, 84> default_key_codes = {
    60,  7,   21,  35,  72,  77,  71,  49,  61,  6,    // 0..9
    20,  34,  13,  75,  82,  48,  62,  5,   19,  33,   // 10..19
    56,  143, 83,  47,  63,  4,   18,  32,  135, 139,  // 20..29
    146, 46,  59,  3,   17,  31,  136, 144, 147, 45,   // 30..39
    41,  2,   16,  30,  86,  140, 141, 44,  15,  8,    // 40..49
    22,  36,  57,  137, 92,  50,  255, 9,   23,  37,   // 50..59
    27,  80,  43,  51,  255, 10,  24,  38,  14,  40,   // 60..69
    28,  52,  255, 11,  25,  39,  12,  26,  145, 53,   // 70..79
    58,  42,  54,  29,                                 // 80..83
};

// Joysticks on the numeric keypad.
const std::array<int32_t, 10> default_joystick_codes = {140, 144, 143, 145, 117, 136, 135, 137, 92, 142};

const std::array<const char*, 84> key_labels = {
    "F7  F2",    " _ 6",      "  Y",       "  H",       "[haut]",    "[droite]",  "RAZ",
    "  N",       "F8  F3",    " ( 5",      "  T",       "  G",       "= +",       "[gauche]",
    "INS",       "  B",       "F9  F4",    " ' 4",      "  R",       "  F",       "ACC",
    "  1   pad", "EFF",       "  V",       "F10 F5",    " \" 3",     "  E",       "  D",
    "  7   pad", "  4   pad", "  0   pad", "  C",       "F6  F1",    " \xE9 2",   "  Z",
    "  S",       "  8   pad", "  2   pad", "  .   pad", "  X",       " # @",      " * 1",
    "  A",       "  Q",       " [ {",      "  5   pad", "  6   pad", "  W",       "  STOP",
    " \xE8 7",   "  U",       "  J",       "ESPACE",    "  9   pad", "ENT   pad", " , ?",
    "?????",     " ! 8",      "  I",       "  K",       "  $  &",    "[bas]",     "  ] }",
    " ; .",      "?????",     " \xE7 9",   "  O",       "  L",       "  - \\",    "\xF9 %",
    "ENT",       " : /",      "?????",     " \xE0 0",   "  P",       "  M",       " ) \xB0",
    " ^ \xA8",   "  3   pad", "> <",       "LCK",       "SHIFT",     "SHIFT",     "CNT",
};

// Functions 0 to 7 are four directions per stick, so 6 is stick 1, direction 2 (gauche); 8 and 9
// are the action buttons.
const std::array<const char*, 10> joystick_labels = {
    "[0] haut", "[0] bas", "[0] gauche", "[0] droite", "[1] haut",
    "[1] bas",  "[1] gauche", "[1] droite", "[0] action", "[1] action",
};

namespace {

constexpr int no_host_code = 255;
constexpr int alt_code = 56;
constexpr int ctrl_code = 29;
// Any larger map value counts as no key, not just `key_none`.
constexpr int max_key = emulated_key_count - 1;  // 83
constexpr int max_joystick_function = joystick_function_none - 1;  // 9

// 255 in the defaults means "no standard host key": it is not the host
// code 255, so keys 56, 64 and 72 stay without a host key.
template <std::size_t N>
void standard_map(std::array<uint8_t, 256>& map, const std::array<int32_t, N>& defaults, int none)
{
    // Code 60 finds `defaults[0]`, so the key map gets 0 there; code 1 is in no entry and keeps
    // `none`.
    for (int c = 0; c < 256; ++c) {
        map[c] = static_cast<uint8_t>(none);
        for (std::size_t i = 0; i < N; ++i) {
            // Without the second test, code 255 would match entry 56 and press that key.
            if (defaults[i] == c && c != no_host_code) {
                map[c] = static_cast<uint8_t>(i);
                break;
            }
        }
    }
}

void act(int code, bool down, KeyTargetChanged changed)
{
    // Looked up afresh for press and release alike, under the maps and priority of that moment. At
    // most one of the two targets is set.
    const HostKeyTargets targets = host_code_targets(code);
    const int state = down ? key_held : key_released;
    if (targets.joystick_function != joystick_function_none) {
        joystick_event(targets.joystick_function, state);
        if (changed)
            changed(true, targets.joystick_function, down);
    }
    if (targets.key != key_none) {
        // `key_event` gets only the key number, so the new state is stored before the call.
        key_state[static_cast<std::size_t>(targets.key)] = state;
        key_event(targets.key);
        if (changed)
            changed(false, targets.key, down);
    }
}

}  // namespace

void reset_key_map() { standard_map(key_map, default_key_codes, key_none); }

void reset_joystick_map() { standard_map(joystick_map, default_joystick_codes, joystick_function_none); }

HostKeyTargets host_code_targets(int code)
{
    // The mask keeps the index inside the 256 entries whatever the code.
    const int j = joystick_map[static_cast<std::size_t>(code & 0xFF)];
    const int k = key_map[static_cast<std::size_t>(code & 0xFF)];
    // The priority setting matters only when both maps have a target. Code 140 is key 45 and
    // joystick function 0: priority 0 gives the joystick, 1 gives the key.
    const bool joystick = j <= max_joystick_function && (k > max_key || settings.joystick_priority == 0);
    const bool keyboard = k <= max_key && (j > max_joystick_function || settings.joystick_priority == 1);
    return {joystick ? j : joystick_function_none, keyboard ? k : key_none};
}

void press_host_code(int code, KeyTargetChanged changed)
{
    // In the standard layout this releases key 83 (CNT) before key 20 (ACC) goes down. The release
    // is sent even if Ctrl was not held, and `changed` hears of it too.
    if (code == alt_code)
        act(ctrl_code, false, changed);
    act(code, true, changed);
}

// Letting go of Alt does not press Ctrl's target again.
void release_host_code(int code, KeyTargetChanged changed) { act(code, false, changed); }
