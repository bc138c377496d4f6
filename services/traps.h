// The trap dispatcher and the printer and light pen services.
#pragma once

void trap_dispatch(int opcode);
void service_error(int number);
