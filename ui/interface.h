// The interface's side of the shell's calls (shell/interface.h).
#pragma once

// Installs the status bar, the box and the pages as interface_calls. The
// front ends call it before start-up.
void install_interface();
