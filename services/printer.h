// The printer service: bytes printed by the firmware go to a host file.
#pragma once

#include <cstdio>

inline constexpr const char* printer_file_name = "kavrel-printer.txt";

// Open from the first printed byte on (append mode); null before.
extern std::FILE* printer_file;

// Trap $51: appends the byte in B to the printer file and clears C. When the
// file cannot be opened or written the byte is lost and CC is unchanged.
void print_byte();

// Closes the printer file; the next printed byte opens it again.
void close_printer_file();
