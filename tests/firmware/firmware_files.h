// The assembled firmware as the build leaves it in build/firmware: the two
// images, and the symbol tables of the banks, for tests that look inside.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The bytes of build/firmware/NAME (empty if the file cannot be read).
std::vector<uint8_t> firmware_file(const std::string& name);

// The symbols of build/firmware/BANK.sym ("name EQU $XXXX" lines).
std::map<std::string, uint16_t> firmware_symbols(const std::string& bank);

// The address of one symbol of a bank; fails the test (and gives 0) when
// the bank has no such symbol.
uint16_t firmware_symbol(const std::string& bank, const std::string& name);

// Bytes as a bank shows them in its window: bank 0..3 of internal.rom at
// $0000-$3FFF, bank 0..1 of monitor.rom at $E000-$FFFF.
std::vector<uint8_t> internal_bank(int bank);
std::vector<uint8_t> monitor_bank(int bank);
