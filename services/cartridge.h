// Memo cartridges: an image is copied into cartridge_memory when loaded
// (load_cartridge, services/media.h), then the machine restarts.
#pragma once

#include <string>

#include "services/media.h"

// Copies the image `name` into cartridge_memory (zeros past its end) without
// restarting the machine, and names it; false, with the port left empty
// (all zeros, no name), when it cannot be opened.
bool reload_cartridge_memory(const std::string& name);
