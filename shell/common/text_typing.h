// Text typed on the emulated keyboard as a person would type it: each
// character becomes the TO9+ keys that give it (SHIFT, or caps lock for a
// letter of the other case), pressed and released through the keyboard
// port and its key queue, as fast as the firmware takes them. The front
// ends' paste goes through here; it knows no toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The emulated key that gives a character and whether it needs SHIFT
// (letters are given by caps lock instead, see text_typing_queue).
struct TypingKey {
    int key;
    bool shifted;
};

// Characters are UTF-8; a line break (LF, CR LF or CR) is ENT. The
// accented letters of the TO9+ keyboard (é è ç à ù) are typed with their
// keys. nullopt for a character the keyboard cannot type.
std::optional<TypingKey> typing_key_for(char32_t ch);

// Queues TEXT after what is still being typed. Characters the keyboard
// cannot type are skipped; they are returned (each once, in order of
// first appearance) so that the front end can say so, and, with
// `skipped_count`, how many were skipped in all.
std::u32string text_typing_queue(std::string_view text, std::size_t* skipped_count = nullptr);

// The characters text_typing_queue would skip in TEXT (each once, in order
// of first appearance) and, with `count`, how many it would skip in all,
// without queuing anything.
std::u32string untypable_characters(std::string_view text, std::size_t* count = nullptr);

// One press or release of an emulated key as the typing plans it, in
// order; `frame` is when it is due at the pace kept for firmware that does
// not take keys ahead (counted from the first stroke of the text).
struct TypingStroke {
    long long frame;
    int key;
    bool down;
};
// What typing TEXT from an empty queue would do, without queuing it.
std::vector<TypingStroke> text_typing_plan(std::string_view text);

// The characters as UTF-8.
std::string utf8_of(std::u32string_view characters);
// The characters named one after the other, separated by spaces, in UTF-8
// (for a terminal) or in Latin-1 (for the interface): a control character,
// a space, or in Latin-1 one that it lacks, is named by its code ("U+0009").
std::string named_characters(std::u32string_view characters, bool latin1);

// Delivers the presses and releases that can go now. Call it between runs
// of the machine, once a sound buffer or more often. With the open
// firmware a key goes as soon as the keyboard's queue has room for it: the
// firmware's timer interrupt takes every waiting key into its own buffer
// 50 times a second and BASIC keeps keys typed ahead of a line it is busy
// with, so the pace is the firmware's own and a line that takes time loses
// nothing after it. The typing keeps at most 192 of its keys waiting in
// the keyboard, which leaves room for the user's own. Other firmware gives
// no sign of taking keys: there each key is held 2 frames, with 2 frames
// before the next.
void text_typing_step();

// The typing is not over: keys are still to be typed, or wait unread in the
// keyboard or in the open firmware's key buffer.
bool text_typing_active();
// Forgets what was still to be typed and lets go of the keys it holds.
void text_typing_clear();
