// The media section of a snapshot (services/media.h).
#include <cstdint>
#include <limits>

#include "machine/host.h"
#include "machine/machine_settings.h"
#include "services/cartridge.h"
#include "services/disk.h"
#include "services/media.h"
#include "services/tape.h"

namespace {

// Longer than any file name a host allows.
constexpr std::size_t longest_media_name = 4096;

// Opens `name` with `open` unless it is loaded already; true when the drive
// then holds it (or is empty as asked).
bool reopen(const std::string& name, const std::string& loaded, std::FILE* file, void (*open)(const char*))
{
    if (!name.empty() && file && name == loaded)
        return true;
    open(name.c_str());
    return name.empty() || loaded == name;
}

}  // namespace

void save_media_state(SnapshotWriter& out)
{
    out.text(tape_file ? tape_name : std::string());
    out.i64(tape_position);
    out.i64(tape_block.load());
    out.i64(tape_blocks.load());
    out.text(disk_file ? disk_name : std::string());
    out.text(cartridge_name);
    out.u8(static_cast<uint8_t>(settings.tape_write_protect != 0));
    out.u8(static_cast<uint8_t>(settings.disk_write_protect != 0));
}

bool read_media_state(SnapshotReader& in, SavedMedia& media)
{
    media.tape = in.text(longest_media_name);
    media.tape_position = static_cast<long>(in.in_range(in.i64(), 0, std::numeric_limits<long>::max()));
    media.tape_block = in.in_range(in.i64(), 0, INT64_MAX);
    media.tape_blocks = in.in_range(in.i64(), 0, INT64_MAX);
    media.disk = in.text(longest_media_name);
    media.cartridge = in.text(longest_media_name);
    media.tape_write_protect = in.u8_in(0, 1);
    media.disk_write_protect = in.u8_in(0, 1);
    return in.ok();
}

bool load_media_state(SnapshotReader& in, std::vector<std::string>& missing)
{
    SavedMedia media;
    if (!read_media_state(in, media))
        return false;
    settings.tape_write_protect = media.tape_write_protect;
    settings.disk_write_protect = media.disk_write_protect;
    if (!reopen(media.tape, tape_name, tape_file, open_tape))
        missing.push_back(media.tape);
    if (tape_file) {
        tape_position = media.tape_position;
        tape_block = media.tape_block;
        tape_blocks = media.tape_blocks;
        machine_host.tape_counter_changed();
    }
    if (!reopen(media.disk, disk_name, disk_file, open_disk))
        missing.push_back(media.disk);
    // The bytes of a cartridge loaded under the same name are the ones it
    // had then; another is read from its file again.
    if (media.cartridge != cartridge_name && !reload_cartridge_memory(media.cartridge))
        missing.push_back(media.cartridge);
    // A saved protection that was off does not open a read-only image.
    keep_read_only_media_protected();
    return true;
}
