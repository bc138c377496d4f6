#include "tools/media/host_files.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

bool read_host_file(const std::string& path, Bytes& bytes, std::string& problem, std::size_t limit, const char* what)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot open " + path;
        return false;
    }
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > limit) {
        std::fclose(file);
        problem = path + " is " + std::to_string(static_cast<std::size_t>(status.st_size)) + " bytes, more than " +
                  what + " (" + std::to_string(limit) + " bytes)";
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    std::size_t got;
    bool too_long = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // a pipe or a device has no size to check beforehand
        if (bytes.size() + got > limit) {
            too_long = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (too_long) {
        problem = path + " holds more than " + what + " (" + std::to_string(limit) + " bytes)";
        bytes.clear();
        return false;
    }
    if (failed) {
        problem = "cannot read " + path;
        return false;
    }
    return true;
}

namespace {

constexpr std::size_t host_write_piece = 65536;

}  // namespace

HostFileWriter::HostFileWriter(const std::string& path) : path_(path)
{
    // Beside the real file when the path is a link, so that the rename
    // replaces the file and keeps the link.
    std::error_code error;
    std::filesystem::path target(path);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
        target = std::filesystem::canonical(target, error);
    else
        error.clear();  // a path that does not exist yet is made
    if (error) {
        failed_ = true;
        problem_ = "cannot write " + path + ": " + error.message();
        return;
    }
    target_ = target.string();
    const std::string stem = "." + target.filename().string() + ".XXXXXX";
    temporary_ = target.parent_path().empty() ? stem : (target.parent_path() / stem).string();
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) {
        failed_ = true;
        problem_ = "cannot create a file beside " + path;
        return;
    }
    // The new file keeps the old one's permissions, or gets the usual ones.
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0) {
        fchmod(fd_, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    pending_.reserve(host_write_piece);
}

HostFileWriter::~HostFileWriter() { abandon(); }

bool HostFileWriter::put(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void HostFileWriter::write(ByteView bytes)
{
    if (failed_ || fd_ < 0)
        return;
    if (pending_.size() + bytes.size() > host_write_piece) {
        failed_ = !put(pending_.data(), pending_.size());
        pending_.clear();
        if (!failed_ && bytes.size() >= host_write_piece) {
            failed_ = !put(bytes.data(), bytes.size());
            bytes = {};
        }
        if (failed_) {
            problem_ = "cannot write " + path_;
            return;
        }
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

bool HostFileWriter::commit(std::string& problem)
{
    if (fd_ >= 0 && !failed_) {
        bool written = put(pending_.data(), pending_.size());
        written = written && fsync(fd_) == 0;
        written = (close(fd_) == 0) && written;
        fd_ = -1;
        if (written && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
            temporary_.clear();
            return true;
        }
        failed_ = true;
        problem_ = "cannot write " + path_;
    }
    abandon();
    problem = problem_;
    return false;
}

void HostFileWriter::abandon()
{
    if (!failed_ && !temporary_.empty()) {
        failed_ = true;
        problem_ = "cannot write " + path_;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    pending_ = Bytes{};
}

bool write_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    HostFileWriter writer(path);
    writer.write(bytes);
    return writer.commit(problem);
}

bool append_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot open " + path;
        return false;
    }
    HostFileWriter writer(path);
    std::array<uint8_t, host_write_piece> chunk;
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        writer.write(ByteView(chunk.data(), got));
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        writer.abandon();
        problem = "cannot write " + path;
        return false;
    }
    writer.write(bytes);
    return writer.commit(problem);
}

bool same_host_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
