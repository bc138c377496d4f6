// Memo cartridges: an image is copied into cartridge_memory when loaded
// (load_cartridge, services/media.h), then the machine restarts.
#pragma once

#include <string>

#include "services/media.h"

// Copies the image `name` into cartridge_memory (zeros past its end) without
// restarting the machine, and names it; false, with the port left empty
// (all zeros, no name), when it cannot be opened.
bool reload_cartridge_memory(const std::string& name);

// When the user chooses a file that is no memo cartridge image (shorter
// than bank 0, or bank 0's header has a wrong checksum), this message says
// so and the port keeps what it held; load_cartridge itself takes any file.
inline constexpr int message_not_a_cartridge = 59;
// message_not_a_cartridge when software/<name> opens and is no cartridge
// image, else 0.
int cartridge_image_refusal(const char* name);
