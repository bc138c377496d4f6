#include "shell/game_controllers.h"

#include <array>
#include <cstdint>

#include "machine/keyboard.h"
#include "shell/messages.h"

namespace {

// Direction bits, in the order of the emulated joystick functions of one
// joystick: up, down, left, right (functions 0..3 of joystick 0, 4..7 of
// joystick 1).
constexpr uint8_t direction_up = 1;
constexpr uint8_t direction_down = 2;
constexpr uint8_t direction_left = 4;
constexpr uint8_t direction_right = 8;
constexpr int directions_per_joystick = 4;
constexpr int first_fire_function = 8;

constexpr int game_controller_message = msg_game_controller;
constexpr int no_game_controller_message = msg_no_game_controller;

constexpr int horizontal_axis = 0;
constexpr int vertical_axis = 1;

struct ControllerState {
    SDL_Joystick* handle = nullptr;
    int sdl_index = -1;         // SDL's device index, as events name it
    uint8_t from_axes = 0;      // directions the stick holds
    uint8_t from_hat = 0;       // directions the hat (d-pad) holds
    uint32_t buttons_held = 0;  // one bit per button
};

std::array<ControllerState, game_controller_count> controllers{};

ControllerState* controller_for(int sdl_index)
{
    for (ControllerState& c : controllers)
        if (c.sdl_index == sdl_index && c.sdl_index >= 0)
            return &c;
    return nullptr;
}

int source_of(const ControllerState& c)
{
    return &c == &controllers[0] ? joystick_source_controller_0 : joystick_source_controller_1;
}

int joystick_of(const ControllerState& c)
{
    return &c == &controllers[0] ? 0 : 1;
}

// Passes the controller's whole state to the machine on every event:
// releases first, so that a stick moving straight from up to down is not
// refused as a press of the opposite line. Pressing a held line again
// changes nothing, and after a reset of the machine (which lets go of
// every line) the next event brings the held lines back.
void update(const ControllerState& c)
{
    const uint8_t wanted = static_cast<uint8_t>(c.from_axes | c.from_hat);
    const int source = source_of(c);
    const int first = joystick_of(c) * directions_per_joystick;
    for (int d = 0; d < directions_per_joystick; ++d)
        if (!(wanted & (1u << d)))
            joystick_source_event(source, first + d, key_released);
    for (int d = 0; d < directions_per_joystick; ++d)
        if (wanted & (1u << d))
            joystick_source_event(source, first + d, key_held);
    joystick_source_event(source, first_fire_function + joystick_of(c), c.buttons_held ? key_held : key_released);
}

uint8_t axis_directions(uint8_t previous, int axis, int value)
{
    uint8_t low = 0;
    uint8_t high = 0;
    if (axis == horizontal_axis) {
        low = direction_left;
        high = direction_right;
    } else if (axis == vertical_axis) {
        low = direction_up;
        high = direction_down;
    } else {
        return previous;  // further axes (triggers, second stick) are not used
    }
    uint8_t result = static_cast<uint8_t>(previous & ~(low | high));
    if (value < -game_controller_dead_zone)
        result = static_cast<uint8_t>(result | low);
    else if (value > game_controller_dead_zone)
        result = static_cast<uint8_t>(result | high);
    return result;
}

uint8_t hat_directions(int hat)
{
    uint8_t result = 0;
    if (hat & SDL_HAT_UP)
        result |= direction_up;
    if (hat & SDL_HAT_DOWN)
        result |= direction_down;
    if (hat & SDL_HAT_LEFT)
        result |= direction_left;
    if (hat & SDL_HAT_RIGHT)
        result |= direction_right;
    return result;
}

}  // namespace

void open_game_controllers()
{
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0)
        return;  // no controller support: the keypad alone drives the joysticks
    const int available = SDL_NumJoysticks();
    int opened = 0;
    for (int i = 0; i < available && opened < game_controller_count; ++i) {
        SDL_Joystick* handle = SDL_JoystickOpen(i);
        if (!handle)
            continue;
        controllers[static_cast<std::size_t>(opened)] = ControllerState{};
        controllers[static_cast<std::size_t>(opened)].handle = handle;
        controllers[static_cast<std::size_t>(opened)].sdl_index = i;
        ++opened;
    }
    if (opened > 0)
        SDL_JoystickEventState(SDL_ENABLE);
}

void close_game_controllers()
{
    for (ControllerState& c : controllers) {
        if (c.handle)
            SDL_JoystickClose(c.handle);
        c = ControllerState{};
    }
}

void bind_game_controller(int n, int sdl_index)
{
    if (n < 0 || n >= game_controller_count)
        return;
    ControllerState& c = controllers[static_cast<std::size_t>(n)];
    if (c.handle)
        SDL_JoystickClose(c.handle);
    c = ControllerState{};
    c.sdl_index = sdl_index;
}

bool on_game_controller_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_JOYAXISMOTION:
        if (ControllerState* c = controller_for(event.jaxis.which)) {
            c->from_axes = axis_directions(c->from_axes, event.jaxis.axis, event.jaxis.value);
            update(*c);
        }
        return true;
    case SDL_JOYHATMOTION:
        if (ControllerState* c = controller_for(event.jhat.which)) {
            // Any hat counts as the d-pad; most controllers have one.
            c->from_hat = hat_directions(event.jhat.value);
            update(*c);
        }
        return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (ControllerState* c = controller_for(event.jbutton.which)) {
            if (event.jbutton.button < 32) {
                const uint32_t bit = 1u << event.jbutton.button;
                if (event.type == SDL_JOYBUTTONDOWN)
                    c->buttons_held |= bit;
                else
                    c->buttons_held &= ~bit;
            }
            update(*c);
        }
        return true;
    default:
        return false;
    }
}

std::string game_controller_name(int n)
{
    if (n < 0 || n >= game_controller_count)
        return "";
    const ControllerState& c = controllers[static_cast<std::size_t>(n)];
    if (!c.handle)
        return "";
    const char* name = SDL_JoystickName(c.sdl_index);
    return name ? name : "";
}

const char* game_controller_label()
{
    return message(game_controller_message);
}

std::string game_controller_shown_name(int n)
{
    const std::string name = game_controller_name(n);
    return name.empty() ? message(no_game_controller_message) : name;
}

std::string game_controller_text()
{
    std::string text = message(game_controller_message);
    const std::string first = game_controller_name(0);
    const std::string second = game_controller_name(1);
    text += ' ';
    if (first.empty() && second.empty())
        return text + message(no_game_controller_message);
    text += first;
    if (!second.empty())
        text += (first.empty() ? "" : ", ") + second;
    return text;
}
