#include "services/media.h"

#include <string>

#include <sys/stat.h>

#include "services/cartridge.h"
#include "services/disk.h"

std::string tape_name;
std::string disk_name;
std::string cartridge_name;

bool media_name_allowed(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // On this system a backslash is an ordinary character of a file name.
    return name.find('/') == std::string_view::npos;
}

std::FILE* open_media_file(std::string_view name)
{
    if (!media_name_allowed(name))
        return nullptr;
    std::string path = media_folder;
    path += '/';
    path += name;
    std::FILE* file = std::fopen(path.c_str(), "rb+");
    if (!file)
        return nullptr;
    // A directory, a pipe or a device under a media name is refused: reads
    // from a pipe would block the emulation, and a device is no image.
    struct stat status {};
    const bool usable = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)
                        && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (!usable) {
        std::fclose(file);
        return nullptr;
    }
    // No stdio buffer: every byte the firmware reads comes from the file as
    // it is now, even when another program changed or truncated it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

int media_refusal(int kind, const char* name)
{
    switch (kind) {
    case 1: return disk_image_refusal(name);
    case 2: return cartridge_image_refusal(name);
    default: return 0;  // any file can be a tape
    }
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
