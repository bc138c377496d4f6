// KAVREL: a Thomson TO9+ emulator.
#include <SDL.h>

#include "shell/app.h"

int main(int, char**)
{
    start_up();
    run_event_loop();
    shut_down();
    return 0;
}
