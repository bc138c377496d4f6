// A clipboard owner for the real-window tests: a child process that takes
// the X server's CLIPBOARD selection and hands its text to whoever asks,
// as a desktop program does after "copy", until it is stopped.
#pragma once

#include <string>

#include <sys/types.h>

namespace e2e {

// Starts the owner on display :N with `text` (UTF-8); it holds the
// selection when this returns. -1 when it could not start.
pid_t serve_clipboard(int display_number, const std::string& text);

}  // namespace e2e
