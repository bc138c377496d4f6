// The program's tests run headless: SDL's dummy video and audio drivers,
// chosen as the test program starts, before any test opens SDL. (The
// program itself never sets them.) An explicit choice in the environment
// is kept.
#include <stdlib.h>

namespace {

const bool dummy_drivers_chosen = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
