// Memo cartridges: an image is copied into cartridge_memory when loaded
// (load_cartridge, services/media.h), then the machine restarts.
#pragma once

#include "services/media.h"
