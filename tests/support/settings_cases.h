// The files a user may have as "kavrel.ini" (one that is not a settings
// file, a link, a read-only file...) and what must be there after the
// program ran in that folder: the same table for the settings module, the
// headless runner and the program in its window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

enum class SettingsFileKind {
    regular,        // kavrel.ini holds `content`
    read_only,      // the same, mode 0444
    link,           // kavrel.ini is a link to "shared.ini", which holds `content`
    dangling_link,  // kavrel.ini is a link to "gone.ini", which is not there
};

struct SettingsFileCase {
    std::string name;
    SettingsFileKind kind;
    std::vector<uint8_t> content;
    bool foreign;  // not a settings file: never written, defaults used
    // What kavrel.ini holds after a run that saved (a settings file that
    // may be written): the header rewritten, its values clamped.
    std::vector<uint8_t> saved;
};

std::vector<SettingsFileCase> settings_file_cases();

// A case is shown by its name in test listings.
inline void PrintTo(const SettingsFileCase& c, std::ostream* out) { *out << c.name; }

// Makes the case's files in `folder`.
void make_settings_case(const SettingsFileCase& c, const std::filesystem::path& folder);

// What differs in `folder` from what must be there after a run that saved
// the settings as it ended (`saved`: the program) or did not (the headless
// runner), the settings untouched meanwhile; "" when nothing does.
std::string settings_case_faults(const SettingsFileCase& c, const std::filesystem::path& folder, bool saved);
