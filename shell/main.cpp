// KAVREL: a Thomson TO9+ emulator. The program is the shell with the
// interface installed over it.
#include <SDL.h>

#include "shell/app.h"
#include "ui/interface.h"

int main(int, char**)
{
    install_interface();
    start_up();
    run_event_loop();
    shut_down();
    return 0;
}
