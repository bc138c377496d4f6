// Power-on, reset and the firmware images.
#pragma once

void power_on();
void machine_reset();
