// Host keyboard translation into emulated keys and joystick functions.
#pragma once

#include <array>
#include <cstdint>

#include "shell/common/key_layout.h"

extern int last_key_sym;
extern int last_key_code;

// The host key code of a key event (before reduction to 8 bits): the PC
// set-1 scan code of the key, +64 for Num Lock and the keypad keys.
int host_key_code(int sym, int scancode);

void init_input_maps();
void on_key_down(int sym, int scancode);
void on_key_up(int sym, int scancode);
void poll_shift_keys();
