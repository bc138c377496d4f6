/*
 * Builds the settings files that a load or save may meet, puts one in a folder as kavrel.ini, and
 * afterwards compares the folder with what should be there. A case from settings_file_cases goes
 * to make_settings_case first, then the code under test runs, and settings_case_faults gets the
 * same case and folder with whether a save took place. Faults come back as text fragments joined
 * together, so an empty string means that the folder is as expected.
 */
#include "support/settings_cases.h"

#include <fstream>
#include <iterator>
#include <random>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string magic = "kavrelini-01";

// The 12 bytes of the magic, then each field in four bytes, lowest first (1000 becomes E8 03 00
// 00), then zeros up to 64 bytes. Eight fields end at byte 44; more than 13 would be cut off by
// the resize.
std::vector<uint8_t> header(const std::vector<int32_t>& fields)
{
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    for (int32_t field : fields)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(field) >> (8 * b)));
    bytes.resize(64, 0);
    return bytes;
}

// A settings file with a saved keyboard layout; its processor speed (50)
// is below the range and is saved as 100.
std::vector<uint8_t> valid_file(int32_t cpu_speed)
{
    // The layout's 256 bytes follow the header, 320 in all. Its first byte, at offset 64, is 84;
    // the others stay within 0 to 83, as with c = 84, which gives 0.
    std::vector<uint8_t> bytes = header({1, cpu_speed, 800, 500, 3, 0, 0, 1});
    for (int c = 0; c < 256; ++c)
        bytes.push_back(static_cast<uint8_t>(c == 0 ? 84 : c % 84));
    return bytes;
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> random_bytes()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(19);
    std::vector<uint8_t> bytes(700);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    bytes[0] = 'K';  // never the magic
    bytes[64] = 84;  // what marks a saved keyboard layout
    return bytes;
}

std::vector<uint8_t> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns "" on a match. The path itself must be a regular file: symlink_status does not follow
// links, so a link to the right bytes is still reported, and a missing file is not mistaken for an
// empty one.
std::string expect_bytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return path.filename().string() + " is not a regular file; ";
    const std::vector<uint8_t> found = read_bytes(path);
    if (found == bytes)
        return "";
    if (found.size() == bytes.size())
        return path.filename().string() + "'s " + std::to_string(found.size()) + " bytes are not those expected; ";
    return path.filename().string() + " holds " + std::to_string(found.size()) + " bytes, not " +
           std::to_string(bytes.size()) + "; ";
}

std::string expect_link(const fs::path& path, const std::string& target)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path.filename().string() + " is no longer a link; ";
    // Compares the target as written in the link, a relative name here, without needing the target
    // to exist.
    return fs::read_symlink(path, error).string() == target ? "" : path.filename().string() + " links elsewhere; ";
}

}  // namespace

std::vector<SettingsFileCase> settings_file_cases()
{
    // Foreign content, which has to survive a save unchanged.
    const std::vector<uint8_t> notes =
        text("Notes for Saturday:\n- bring the TO9+ joysticks\n- copy DEMO.BAS to a fresh disk\n- ask about the "
             "light pen\n");
    const std::vector<uint8_t> valid = valid_file(50);
    const std::vector<uint8_t> valid_saved = valid_file(100);
    // The truncated case keeps five bytes, less than the magic. The dangling link has no content
    // to start from, so its saved form is a header alone, without a layout.
    return {
        {"notes_file", SettingsFileKind::regular, notes, true, {}},
        {"random_bytes", SettingsFileKind::regular, random_bytes(), true, {}},
        {"truncated", SettingsFileKind::regular, std::vector<uint8_t>(valid.begin(), valid.begin() + 5), true, {}},
        {"link", SettingsFileKind::link, valid, false, valid_saved},
        {"dangling_link", SettingsFileKind::dangling_link, {}, false, header({0, 1000, 672, 432, 2, 1, 1, 0})},
        {"read_only", SettingsFileKind::read_only, valid, false, valid},
        {"valid_file", SettingsFileKind::regular, valid, false, valid_saved},
    };
}

// Expects an existing folder without these names in it: create_symlink throws when the link's name
// is taken.
void make_settings_case(const SettingsFileCase& c, const fs::path& folder)
{
    auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const fs::path ini = folder / "kavrel.ini";
    switch (c.kind) {
    case SettingsFileKind::regular:
    case SettingsFileKind::read_only:
        write(ini, c.content);
        // Done after writing, because a read-only file could not ordinarily be opened for output.
        if (c.kind == SettingsFileKind::read_only)
            fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        break;
    case SettingsFileKind::link:
        write(folder / "shared.ini", c.content);
        // A relative target is looked up from the link's own folder, so the case works wherever
        // the folder is.
        fs::create_symlink("shared.ini", ini);
        break;
    case SettingsFileKind::dangling_link:
        fs::create_symlink("gone.ini", ini);
        break;
    }
}

std::string settings_case_faults(const SettingsFileCase& c, const fs::path& folder, bool saved)
{
    const fs::path ini = folder / "kavrel.ini";
    std::string faults;
    std::error_code error;
    switch (c.kind) {
    case SettingsFileKind::regular:
        // A foreign file is compared with its first content even when saved is true.
        faults += expect_bytes(ini, saved && !c.foreign ? c.saved : c.content);
        break;
    case SettingsFileKind::read_only: {
        // The value of saved makes no difference here: content and mode 0444 must both be as they
        // were made.
        faults += expect_bytes(ini, c.content);
        struct stat status {};
        if (stat(ini.c_str(), &status) != 0 || (status.st_mode & 07777) != 0444)
            faults += "kavrel.ini is no longer read-only; ";
        break;
    }
    case SettingsFileKind::link:
        // The link's target is never written: a save replaces the link.
        faults += expect_bytes(folder / "shared.ini", c.content);
        // After a save kavrel.ini must be a regular file with the saved bytes; without one it must
        // still be the link.
        faults += saved ? expect_bytes(ini, c.saved) : expect_link(ini, "shared.ini");
        break;
    case SettingsFileKind::dangling_link:
        // symlink_status also finds a link made under that name, even one that leads nowhere.
        if (fs::exists(fs::symlink_status(folder / "gone.ini", error)))
            faults += "the link's target was made; ";
        faults += saved ? expect_bytes(ini, c.saved) : expect_link(ini, "gone.ini");
        break;
    }
    // Nothing else is left in the folder (a new file that was not renamed).
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".kavrel.ini"))
            faults += name + " is left; ";
    }
    return faults;
}
