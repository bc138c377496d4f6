// Pointer events put in SDL's queue, as the window would deliver them, for
// tests that run the program's event loop.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

inline void push_event(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError(); }

inline void push_motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    push_event(e);
}

// SDL_MOUSEBUTTONDOWN or SDL_MOUSEBUTTONUP.
inline void push_button(Uint8 type, Uint8 which = SDL_BUTTON_LEFT)
{
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    push_event(e);
}

inline void push_quit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push_event(quit);
}
