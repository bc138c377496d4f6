#include "shell/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/host_keys.h"

std::FILE* settings_file = nullptr;
bool settings_read_only = false;
bool settings_file_foreign = false;
bool settings_header_read = false;

namespace {

// How the file is written: through the stream a caller gave
// (load_settings_from), or by a new file renamed over "kavrel.ini"; or not
// at all (it could not be opened, or it is no regular file).
enum class Writing { in_place, by_rename, never };
Writing writing = Writing::never;

// The eight fields in file order.
std::array<int32_t*, 8> settings_fields()
{
    return {&settings.language,           &settings.cpu_speed,
            &settings.window_width,       &settings.window_height,
            &settings.frame_skip,         &settings.tape_write_protect,
            &settings.disk_write_protect, &settings.joystick_priority};
}

bool read_int32(std::FILE* file, int32_t& value)
{
    std::array<unsigned char, 4> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return false;
    // Built byte by byte, so the host's byte order does not matter: 64 01 00 00 reads as 0x64 +
    // 0x100 = 356. The casts come before the shifts because a byte promoted to int could overflow
    // when shifted by 24.
    const uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    value = static_cast<int32_t>(v);
    return true;
}

using Header = std::array<unsigned char, settings_header_size>;

void put_int32(Header& header, std::size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        header[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The magic and the current settings; the reserved words stay zero.
Header current_header()
{
    Header header{};
    std::copy(settings_magic.begin(), settings_magic.end(), header.begin());
    std::size_t at = settings_magic.size();
    for (const int32_t* field : settings_fields()) {
        put_int32(header, at, *field);
        at += 4;
    }
    return header;
}

// Any nonzero value counts as set: -1 becomes 1, where a clamp to 0..1 would turn it into 0.
int32_t flag(int32_t value) { return value != 0 ? 1 : 0; }

void clamp_settings()
{
    settings.language = std::clamp(settings.language, 0, 1);
    settings.cpu_speed = std::clamp(settings.cpu_speed, 100, 9000);
    settings.window_width = std::clamp(settings.window_width, 336, 1344);
    settings.window_height = std::clamp(settings.window_height, 216, 864);
    settings.frame_skip = std::clamp(settings.frame_skip, 1, 64);
    settings.tape_write_protect = flag(settings.tape_write_protect);
    settings.disk_write_protect = flag(settings.disk_write_protect);
    settings.joystick_priority = flag(settings.joystick_priority);
}

bool may_write()
{
    return writing != Writing::never && !settings_read_only && !settings_file_foreign;
}

// Writes the file anew: its bytes as they are, with `bytes` at `offset` (the
// file grows with zeros up to it when shorter), into a new file beside it,
// which then replaces it. A link named "kavrel.ini" is replaced by the file,
// never followed to its target. A file that held no settings header yet
// gets the current one, so that what is written is always a settings file.
void replace_settings_file(long offset, const unsigned char* bytes, std::size_t size)
{
    struct stat old {};
    const bool had_file = settings_file && fstat(fileno(settings_file), &old) == 0;
    const std::size_t old_size = had_file ? static_cast<std::size_t>(old.st_size) : 0;
    if (settings_file && std::fseek(settings_file, 0, SEEK_SET) != 0)
        return;
    struct Overlay {
        std::size_t at;
        const unsigned char* bytes;
        std::size_t size;
    };
    const Header header = current_header();
    std::vector<Overlay> overlays;
    if (old_size < header.size())
        overlays.push_back({0, header.data(), header.size()});
    overlays.push_back({static_cast<std::size_t>(offset), bytes, size});
    std::size_t total = old_size;
    for (const Overlay& overlay : overlays)
        total = std::max(total, overlay.at + overlay.size);

    const std::string name(settings_file_name);
    std::string temporary = "." + name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return;
    // The permissions of the file it replaces, or those a new file gets.
    if (had_file) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool written = true;
    std::array<unsigned char, 4096> piece{};
    for (std::size_t at = 0; written && at < total;) {
        const std::size_t length = std::min(piece.size(), total - at);
        piece.fill(0);
        if (at < old_size) {
            const std::size_t wanted = std::min(length, old_size - at);
            written = std::fread(piece.data(), 1, wanted, settings_file) == wanted;
        }
        for (const Overlay& overlay : overlays) {
            const std::size_t from = std::max(at, overlay.at);
            const std::size_t to = std::min(at + length, overlay.at + overlay.size);
            if (from < to)
                std::copy(overlay.bytes + (from - overlay.at), overlay.bytes + (to - overlay.at),
                          piece.begin() + static_cast<long>(from - at));
        }
        for (std::size_t done = 0; written && done < length;) {
            const ssize_t n = ::write(fd, piece.data() + done, length - done);
            written = n > 0 || (n < 0 && errno == EINTR);
            done += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        at += length;
    }
    written = written && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), name.c_str()) != 0) {
        unlink(temporary.c_str());
        return;
    }
    // The stream follows the new file, for the next write.
    if (settings_file)
        std::fclose(settings_file);
    settings_file = std::fopen(name.c_str(), "rb");
}

void write_at(long offset, const unsigned char* bytes, std::size_t size)
{
    if (!may_write())
        return;
    if (writing == Writing::by_rename) {
        replace_settings_file(offset, bytes, size);
        return;
    }
    if (!settings_file || std::fseek(settings_file, offset, SEEK_SET) != 0)
        return;
    std::fwrite(bytes, 1, size, settings_file);
    std::fflush(settings_file);
}

void write_layout(long offset, const std::array<uint8_t, 256>& map) { write_at(offset, map.data(), map.size()); }

}  // namespace

void reset_settings() { settings = Settings{}; }

void load_settings()
{
    reset_settings();
    if (settings_file) {
        std::fclose(settings_file);
        settings_file = nullptr;
    }
    settings_read_only = false;
    settings_file_foreign = false;
    settings_header_read = false;
    writing = Writing::never;
    const std::string name(settings_file_name);
    // Looked at before it is opened: a FIFO or a device is not opened at
    // all (a FIFO would wait for a writer).
    struct stat status {};
    if (stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return;  // a directory or a device: no settings file, never written
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Missing (or a link to nothing): the defaults, and a new file at
        // shutdown. A file that is there but cannot be read is left alone.
        if (errno == ENOENT)
            writing = Writing::by_rename;
        return;
    }
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return;
    }
    // A file the user made read-only is still read; nothing is written to
    // it, even by a user (root) whom the system would let write it.
    const bool read_only = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                           faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0;
    load_settings_from(file, read_only);
    writing = Writing::by_rename;
}

void load_settings_from(std::FILE* file, bool read_only)
{
    reset_settings();
    settings_file = file;
    settings_read_only = read_only;
    settings_file_foreign = false;
    settings_header_read = false;
    writing = Writing::in_place;
    if (!settings_file || std::fseek(settings_file, 0, SEEK_SET) != 0)
        return;
    std::array<char, settings_magic.size()> magic{};
    const std::size_t got = std::fread(magic.data(), 1, magic.size(), settings_file);
    if (got != magic.size() || std::string_view(magic.data(), magic.size()) != settings_magic) {
        // Anything but an empty file is someone else's: it is never written.
        settings_file_foreign = got > 0;
        return;
    }
    std::size_t fields_read = 0;
    for (int32_t* field : settings_fields()) {
        int32_t value = 0;
        if (!read_int32(settings_file, value))
            break;
        *field = value;
        ++fields_read;
    }
    clamp_settings();
    std::array<unsigned char, settings_header_size - settings_magic.size() - 4 * 8> reserved{};
    settings_header_read = fields_read == settings_fields().size() &&
                           std::fread(reserved.data(), 1, reserved.size(), settings_file) == reserved.size();
}

void save_settings()
{
    const Header header = current_header();
    write_at(0, header.data(), header.size());
    if (settings_file)
        std::fclose(settings_file);
    settings_file = nullptr;
    writing = Writing::never;
}

void save_key_layout_to_file() { write_layout(key_layout_offset, key_map); }

void save_joystick_layout_to_file() { write_layout(joystick_layout_offset, joystick_map); }
