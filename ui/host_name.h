// Host file names as the interface shows them. The interface draws Latin-1
// text; host file names are UTF-8 on today's systems (or, on older ones,
// already Latin-1 bytes).
#pragma once

#include <string>
#include <string_view>

// What stands for a character that Latin-1 has no letter for.
inline constexpr char unshown_character = '?';

// The name in Latin-1: a valid UTF-8 name has each character turned into
// its Latin-1 letter, or into unshown_character when there is none; a name
// that is not valid UTF-8 is taken as Latin-1 bytes as they stand. Control
// characters, which have no picture, show as unshown_character too.
std::string shown_name(std::string_view host_name);
