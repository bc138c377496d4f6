// Host game controllers (SDL 1.2's joystick interface) driving the two
// emulated joysticks: the first controller SDL reports drives joystick 0,
// the second joystick 1.
#pragma once

#include <string>

#include <SDL.h>

constexpr int game_controller_count = 2;

// Opens the first two controllers; none, or a failure, changes nothing else.
void open_game_controllers();
void close_game_controllers();
// Makes slot n (0 or 1) follow the events of SDL device index `sdl_index`
// without opening a device: for machines with no controller (the tests).
void bind_game_controller(int n, int sdl_index);

// Handles SDL_JOYAXISMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN and
// SDL_JOYBUTTONUP; true when the event was one of those. Call with the
// emulation held off, as for key events.
bool on_game_controller_event(const SDL_Event& event);

// The name SDL gives controller n (0 or 1), "" when none is open.
std::string game_controller_name(int n);
// "Game controller:" in the interface language.
const char* game_controller_label();
// Controller n's name, or "none" in the interface language.
std::string game_controller_shown_name(int n);
// "Game controller: NAME" in the interface language, with both names when
// two are open, or "Game controller: none".
std::string game_controller_text();

// An axis position beyond this (a third of the range) counts as a direction.
constexpr int game_controller_dead_zone = 32768 / 3;
