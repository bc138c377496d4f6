// Names of the files the program saves by the date and time (snapshots,
// screenshots).
#pragma once

#include <string>

// "2027-01-03_14-30-05" with the suffix, for a file saved now into
// `folder`; a number after the time ("...-05-2.png") when that name is
// taken already.
std::string new_dated_name(const std::string& folder, const char* suffix);
