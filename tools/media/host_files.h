// Host files as the media tools read and write them (the tools and the
// tests; the machine opens its media itself).
#pragma once

#include <cstddef>
#include <span>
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

// An image as the tools read it: only a regular file (a FIFO, a device or
// a directory is refused, naming what it is, without waiting for a writer
// or reading a byte), and no further than the size it had when it was
// opened, whatever is added to it meanwhile.
class HostImage {
public:
    HostImage() = default;
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    bool open(const std::string& path, std::string& problem);
    // The size when it was opened.
    std::size_t size() const { return size_; }
    // Up to out.size() bytes of what is left; 0 at the end or on a failure.
    std::size_t read(std::span<uint8_t> out);
    // What is left, up to `most` bytes, into `bytes`; false on a failure.
    bool read_up_to(Bytes& bytes, std::size_t most);
    bool failed() const { return failed_; }

private:
    int fd_ = -1;
    std::size_t size_ = 0;
    std::size_t left_ = 0;
    bool failed_ = false;
};

// A whole image (a HostImage), refusing one larger than `limit` bytes.
bool read_image_file(const std::string& path, Bytes& bytes, std::string& problem, std::size_t limit,
                     const char* what);

// The tool's name, which its notes on the error stream begin with.
extern const char* host_files_tool;

// A host file written anew as a whole or not at all: the bytes go to a new
// file beside it (kept in pieces of 64 KB on the way), which commit()
// flushes to the disk, then renames over it; on any failure, or when the
// writer is dropped without commit, the old file is left as it was and the
// new one removed. A failure while writing is kept and told by commit().
// A path that names something other than a regular file (a device, a
// FIFO, a directory, also through a link) is refused, and so is a file
// without write permission. The new file is named ".NAME.kavrel-PID-XXXXXX"
// and removed when the tool is stopped by SIGINT, SIGTERM or SIGHUP; one
// that a killed run left beside NAME is told as a note.
class HostFileWriter {
public:
    explicit HostFileWriter(const std::string& path);
    ~HostFileWriter();
    HostFileWriter(const HostFileWriter&) = delete;
    HostFileWriter& operator=(const HostFileWriter&) = delete;

    void write(ByteView bytes);
    bool commit(std::string& problem);
    void abandon();
    // The writer has failed: commit will say why.
    bool failed() const { return failed_; }

private:
    bool put(const uint8_t* data, std::size_t size);
    void forget_temporary();

    std::string path_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int slot_ = -1;  // in the table of files removed on a signal
    bool failed_ = false;
    std::string problem_;
    Bytes pending_;
};

// Writes a host file as a whole or not at all (a HostFileWriter).
bool write_host_file(const std::string& path, ByteView bytes, std::string& problem);
// Writes `path` anew as its old bytes (copied in pieces, whatever its size,
// from an image: a regular file, as long as it was when it was opened)
// followed by `bytes`, with the same all-or-nothing rule.
bool append_host_file(const std::string& path, ByteView bytes, std::string& problem);
// True when the two paths name the same existing file.
bool same_host_file(const std::string& a, const std::string& b);
