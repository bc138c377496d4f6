// Host files as the media tools read and write them (the tools and the
// tests; the machine opens its media itself).
#pragma once

#include <cstddef>
#include <string>

#include "services/formats/disk.h"
#include "services/formats/names.h"

// The largest inputs the tools take into memory: anything larger is no
// valid image or payload and is refused before it is read.
inline constexpr std::size_t host_file_limit = 16u << 20;
inline constexpr std::size_t disk_image_limit = std::size_t{disk_units} * disk_face_size;
inline constexpr std::size_t memory_limit = 65536;  // a cartridge, a machine-code segment
// The most a face's data blocks hold.
inline constexpr std::size_t disk_content_limit = std::size_t{disk_blocks - 2} * disk_block_size;

// Reads a whole host file, refusing one larger than `limit` bytes (what it
// is said to be in the message: "the largest disk image").
bool read_host_file(const std::string& path, Bytes& bytes, std::string& problem,
                    std::size_t limit = host_file_limit, const char* what = "any file the tools read");
// A host file written anew as a whole or not at all: the bytes go to a new
// file beside it (kept in pieces of 64 KB on the way), which commit()
// flushes to the disk, then renames over it; on any failure, or when the
// writer is dropped without commit, the old file is left as it was and the
// new one removed. A failure while writing is kept and told by commit().
class HostFileWriter {
public:
    explicit HostFileWriter(const std::string& path);
    ~HostFileWriter();
    HostFileWriter(const HostFileWriter&) = delete;
    HostFileWriter& operator=(const HostFileWriter&) = delete;

    void write(ByteView bytes);
    bool commit(std::string& problem);
    void abandon();

private:
    bool put(const uint8_t* data, std::size_t size);

    std::string path_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
    std::string problem_;
    Bytes pending_;
};

// Writes a host file as a whole or not at all (a HostFileWriter).
bool write_host_file(const std::string& path, ByteView bytes, std::string& problem);
// Writes `path` anew as its old bytes (copied in pieces, whatever its size)
// followed by `bytes`, with the same all-or-nothing rule.
bool append_host_file(const std::string& path, ByteView bytes, std::string& problem);
// True when the two paths name the same existing file.
bool same_host_file(const std::string& a, const std::string& b);
