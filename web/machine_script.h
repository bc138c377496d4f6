// A script of steps run on the web page's machine: the comparison runs
// give the same script to the machine compiled for the browser and to the
// native one, and compare what each drew and printed.
//
// One step a line:
//   power-on LANGUAGE DATE   language 0 or 1, date in seconds since 1970
//   frames N                 runs N more frames, in buffers of 1024 samples
//   type TEXT                queues TEXT for typing (\n is ENT, \\ is \)
//   typed N                  runs until the text is typed, at most N frames
//   tape|disk|cartridge NAME opens software/NAME
//   protect 0|1              write protection of tape and disk
//   speed S                  processor speed, thousandths of 1 MHz
//   frame-skip N             one frame in N is shown
// Blank lines and lines starting with # are skipped.
#pragma once

#include <string>
#include <string_view>

// Runs the script; "" when every step ran, else what was wrong with the
// first step that could not.
std::string run_machine_script(std::string_view script);
