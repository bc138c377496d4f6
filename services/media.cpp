#include "services/media.h"

#include <string>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/cartridge.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/tape.h"
#include "machine/machine_settings.h"

std::string tape_name;
std::string disk_name;
std::string cartridge_name;

bool media_name_allowed(std::string_view name)
{
    // Names of sub-folders and a file, each after a '/': none empty, none
    // "." or "..", so that the name stays inside the media folder. On this
    // system a backslash is an ordinary character of a file name.
    for (std::size_t start = 0;;) {
        const std::size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

std::FILE* open_media_file(std::string_view name, bool* read_only)
{
    if (read_only)
        *read_only = false;
    if (!media_name_allowed(name))
        return nullptr;
    std::string path = media_folder;
    path += '/';
    path += name;
    // Without O_NONBLOCK, opening a pipe for reading would wait for a writer.
    bool only_read = false;
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        only_read = true;
    }
    if (fd < 0)
        return nullptr;
    // A directory, a pipe or a device under a media name is refused: reads
    // from a pipe would block the emulation, and a device is no image.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // A file with no write permission bit at all stays unwritten even for a
    // super-user, whom the host would let write it.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        only_read = true;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // A stream for reading refuses every write, whatever the descriptor allows.
    std::FILE* file = fdopen(fd, only_read ? "rb" : "rb+");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    // No stdio buffer: every byte the firmware reads comes from the file as
    // it is now, even when another program changed or truncated it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (read_only)
        *read_only = only_read;
    return file;
}

bool medium_read_only(int kind)
{
    return kind == 0 ? tape_file && tape_file_read_only : kind == 1 && disk_file && disk_file_read_only;
}

bool set_write_protection(int kind, int protect)
{
    if (kind < 0 || kind > 1)
        return false;
    if (protect == 0 && medium_read_only(kind))
        return false;
    (kind == 0 ? settings.tape_write_protect : settings.disk_write_protect) = protect != 0 ? 1 : 0;
    return true;
}

void keep_read_only_media_protected()
{
    if (medium_read_only(0))
        settings.tape_write_protect = 1;
    if (medium_read_only(1))
        settings.disk_write_protect = 1;
}

int media_refusal(int kind, const char* name)
{
    switch (kind) {
    case 1: return disk_image_refusal(name);
    case 2: return cartridge_image_refusal(name);
    default: return 0;  // any file can be a tape
    }
}

std::string make_blank_medium(int kind, const std::string& folder)
{
    static constexpr const char* suffixes[] = {".k7", ".fd"};
    if (kind < 0 || kind > 1 || (!folder.empty() && (folder.back() != '/' ||
                                                    !media_name_allowed(folder.substr(0, folder.size() - 1)))))
        return "";
    const Bytes image = kind == 1 ? formatted_face() : Bytes{};
    constexpr int most_tries = 10000;
    for (int n = 1; n <= most_tries; ++n) {
        const std::string name = folder + "new-" + std::to_string(n) + suffixes[kind];
        const std::string path = std::string(media_folder) + "/" + name;
        // Created only when no file has the name: nothing is ever replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return "";
        }
        std::size_t written = 0;
        while (written < image.size()) {
            const ssize_t got = ::write(fd, image.data() + written, image.size() - written);
            if (got <= 0)
                break;
            written += static_cast<std::size_t>(got);
        }
        const bool closed = ::close(fd) == 0;
        if (written != image.size() || !closed) {
            std::remove(path.c_str());
            return "";
        }
        return name;
    }
    return "";
}

long media_file_size(std::FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}
