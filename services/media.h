// The three media open operations (tape, disk, memo cartridge).
#pragma once

void open_tape(const char* name);
void open_disk(const char* name);
void load_cartridge(const char* name);
