/*
 * Reads host files whole or in pieces, and writes them so that the old file stays as it was until
 * the new one is complete. Output is gathered in a temporary file beside its target, which commit
 * renames over the target; without a successful commit, abandon removes it. A small table of
 * temporary paths is shared with a signal handler, so that a stop by signal removes them too, and
 * the code that changes the table blocks those signals meanwhile. Failures come back as a false
 * result and a message in problem. Reading through HostImage takes regular files only, whereas
 * read_host_file also takes pipes and devices.
 */
#include "tools/media/host_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The name put before the notes on stderr. The pointer itself is not const, so a program can set
// its own name here.
const char* host_files_tool = "kavrel";

namespace {

constexpr std::size_t host_write_piece = 65536;

// What a file that is not a regular one is, for the messages.
const char* kind_of_file(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

std::string not_regular(const std::string& path, mode_t mode)
{
    return path + " is " + kind_of_file(mode) + ", not a regular file";
}

std::string not_regular_output(const std::string& path, mode_t mode)
{
    return "cannot write " + path + ": it is " + kind_of_file(mode) + ", not a regular file";
}

// What the system said, after a failed call.
std::string because(int error) { return std::string(": ") + std::strerror(error); }

// Without any write permission a file is left alone, even by a user (root)
// whom the system would let write it, as the emulator does.
bool writable(const std::string& path, mode_t mode)
{
    // The mode bits are tested first because the system's own check lets root through: a file of
    // mode 0444 has none of the three write bits and is refused for root too. AT_EACCESS makes the
    // second check use the effective user, the one that the later calls act as.
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string read_only(const std::string& path)
{
    return path + " is read-only: make it writable first (chmod u+w " + path + ")";
}

// ---- the new files removed when the tool is stopped by a signal

constexpr std::array<int, 3> cleanup_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t temporary_slots = 8;
// Includes the closing zero, so the longest path that fits has 4095 characters.
constexpr std::size_t temporary_path_max = 4096;

// Written with the signals blocked, read by the handler.
char temporary_paths[temporary_slots][temporary_path_max];
// A path may be read only while its flag is set. The flag's type is one that a signal handler may
// safely access.
volatile std::sig_atomic_t temporary_in_use[temporary_slots];
struct sigaction previous_actions[cleanup_signals.size()];
bool handlers_installed = false;

// Runs as a signal handler, so it keeps to calls that are allowed there: unlink, sigaction and
// raise, with no allocation and no stdio.
extern "C" void remove_temporaries_and_stop(int signal_number)
{
    for (std::size_t i = 0; i < temporary_slots; ++i)
        if (temporary_in_use[i])
            unlink(temporary_paths[i]);
    // Then the signal does what it did before: ends the tool, as a rule.
    for (std::size_t i = 0; i < cleanup_signals.size(); ++i)
        if (cleanup_signals[i] == signal_number)
            sigaction(signal_number, &previous_actions[i], nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and is delivered on
    // return, when the earlier action is already back in place.
    raise(signal_number);
}

void install_handlers()
{
    if (handlers_installed)
        return;
    handlers_installed = true;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_stop;
    // The mask holds all the cleanup signals, so that a second one cannot interrupt the handler
    // halfway through the table.
    sigemptyset(&action.sa_mask);
    for (int signal_number : cleanup_signals)
        sigaddset(&action.sa_mask, signal_number);
    for (std::size_t i = 0; i < cleanup_signals.size(); ++i) {
        // A null new action only asks for the present one. It is saved before the handler is
        // installed, since the handler needs it as soon as it can run.
        sigaction(cleanup_signals[i], nullptr, &previous_actions[i]);
        // A signal ignored when the tool started (nohup) stays ignored.
        if (previous_actions[i].sa_handler != SIG_IGN)
            sigaction(cleanup_signals[i], &action, nullptr);
    }
}

// Blocks the cleanup signals while it lives.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : cleanup_signals)
            sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    // Puts back the mask found at the start instead of unblocking the signals. That lets holders
    // nest: commit holds the signals while forget_temporary holds them again, and they stay
    // blocked until the outer one ends.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Makes the new file from `pattern` (ending in XXXXXX) and enters it in the
// table, with no signal in between; -1 without a file.
int make_temporary(std::string& pattern, int& slot)
{
    // mkstemp writes the real name over the XXXXXX in pattern, so the caller's string becomes the
    // path. The slot is -1 when the path is too long or all the slots are taken; the file can
    // still be used then, and commit or abandon deals with it, but the signal handler does not
    // know of it.
    install_handlers();
    SignalsHeld held;
    const int fd = mkstemp(pattern.data());
    slot = -1;
    if (fd < 0 || pattern.size() >= temporary_path_max)
        return fd;
    for (std::size_t i = 0; i < temporary_slots; ++i)
        if (!temporary_in_use[i]) {
            // The path goes in before the flag is set, so that a set flag means a complete path.
            std::memcpy(temporary_paths[i], pattern.c_str(), pattern.size() + 1);
            temporary_in_use[i] = 1;
            slot = static_cast<int>(i);
            break;
        }
    return fd;
}

void release_slot(int slot)
{
    if (slot >= 0)
        temporary_in_use[slot] = 0;
}

constexpr std::string_view temporary_marker = ".kavrel-";

// Tells the new files that a killed run (whose process is gone) left
// beside `name` in `directory`.
void note_leftovers(const std::filesystem::path& directory, const std::string& name)
{
    // The constructor of HostFileWriter builds names of the same form, and the two must change
    // together. For out.bin written by process 1234 the name is .out.bin.kavrel-1234- and six
    // characters.
    const std::string prefix = "." + name + std::string(temporary_marker);
    DIR* folder = opendir(directory.empty() ? "." : directory.c_str());
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view file = entry->d_name;
        if (!file.starts_with(prefix))
            continue;
        const std::string_view rest = file.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        // Takes only digits, a dash and six characters. For 1234-Ab3xYz the dash is at 4 and the
        // size is 11, so 11 - 4 - 1 = 6 fits.
        if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6 ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
        // Signal 0 sends nothing and only asks whether the process exists. A refusal for lack of
        // permission also means that it exists, so ESRCH alone counts as gone.
        if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;  // its tool may still be writing it
        const std::string shown = directory.empty() ? std::string(file) : (directory / file).string();
        std::fprintf(stderr, "%s: note: %s was left by an earlier run that was stopped while writing %s; remove it\n",
                     host_files_tool, shown.c_str(), name.c_str());
    }
    closedir(folder);
}

}  // namespace

bool read_host_file(const std::string& path, Bytes& bytes, std::string& problem, std::size_t limit, const char* what)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot open " + path + because(errno);
        return false;
    }
    struct stat status {};
    // A regular file that is too large is refused by its size before anything is read, and bytes
    // is left as it was.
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
        // The limit is checked before the piece is added, so bytes never grows beyond it. With a
        // limit of 100000, a first piece of 65536 is kept and a second of 40000 is not, as the sum
        // would be 105536.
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

HostImage::~HostImage()
{
    if (fd_ >= 0)
        close(fd_);
}

bool HostImage::open(const std::string& path, std::string& problem)
{
    // Looked at before it is opened, so that no device is opened at all
    // (opening some has effects); then again once open, for what was opened.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        problem = not_regular(path, status.st_mode);
        return false;
    }
    // Without waiting for a writer, should a FIFO have taken its place.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        problem = "cannot open " + path + because(errno);
        return false;
    }
    const bool looked = fstat(fd_, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        problem = looked ? not_regular(path, status.st_mode) : "cannot read " + path;
        close(fd_);
        fd_ = -1;
        return false;
    }
    // O_NONBLOCK was needed only for the opening, so it is taken off again and the other flags are
    // kept.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // The size at opening bounds all later reads: what is appended to the file afterwards is not
    // read.
    size_ = left_ = static_cast<std::size_t>(status.st_size);
    return true;
}

// Returns 0 at the end and after a failure alike, so a caller has to look at failed() to tell them
// apart. A failure lasts: later calls return 0 at once.
std::size_t HostImage::read(std::span<uint8_t> out)
{
    if (fd_ < 0 || failed_ || left_ == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, out.data(), std::min(out.size(), left_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed_ = true;
            return 0;
        }
        // A file cut short meanwhile ends where it ends now.
        left_ = got == 0 ? 0 : left_ - static_cast<std::size_t>(got);
        return static_cast<std::size_t>(got);
    }
}

// A single read may give less than was asked for, so it repeats until the buffer is full or
// nothing more comes. A file cut short meanwhile gives fewer bytes and still counts as success.
bool HostImage::read_up_to(Bytes& bytes, std::size_t most)
{
    bytes.resize(std::min(left_, most));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t got = read(std::span<uint8_t>(bytes).subspan(filled));
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return !failed_;
}

bool read_image_file(const std::string& path, Bytes& bytes, std::string& problem, std::size_t limit, const char* what)
{
    HostImage image;
    if (!image.open(path, problem))
        return false;
    // Checked before reading because read_up_to would quietly stop at the limit and return true.
    if (image.size() > limit) {
        problem = path + " is " + std::to_string(image.size()) + " bytes, more than " + what + " (" +
                  std::to_string(limit) + " bytes)";
        return false;
    }
    if (!image.read_up_to(bytes, limit)) {
        problem = "cannot read " + path;
        return false;
    }
    return true;
}

// Does all that can be refused early, before any data is written. A failure is kept in failed_ and
// problem_; write then does nothing and commit reports it, so callers need not check in between.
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
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        failed_ = true;
        problem_ = not_regular_output(path, old.st_mode);
        return;
    }
    if (exists && !writable(target_, old.st_mode)) {
        failed_ = true;
        problem_ = read_only(path);
        return;
    }
    note_leftovers(target.parent_path(), target.filename().string());
    const std::string stem =
        "." + target.filename().string() + std::string(temporary_marker) + std::to_string(getpid()) + "-XXXXXX";
    // In the target's own directory, because a rename works only within one file system.
    temporary_ = target.parent_path().empty() ? stem : (target.parent_path() / stem).string();
    fd_ = make_temporary(temporary_, slot_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        failed_ = true;
        problem_ = "cannot create a file beside " + path + because(error);
        return;
    }
    // The new file keeps the old one's permissions, or gets the usual ones.
    if (exists) {
        fchmod(fd_, old.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
        // makes a file that only its owner can use; with a mask of 022 this makes it 0644.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    pending_.reserve(host_write_piece);
}

HostFileWriter::~HostFileWriter() { abandon(); }

// One call may write only a part, so it goes on from where that ended. Size 0 succeeds without a
// call.
bool HostFileWriter::put(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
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
    // Keeps pending_ within 65536 bytes. With 60000 pending, a write of 10000 first puts out the
    // 60000 and then holds the 10000. A write of 70000 goes straight to the file after them, and
    // bytes is emptied so that it is not added again below.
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

void HostFileWriter::forget_temporary()
{
    // Flag, slot and path change together with the signals blocked. By now the file is renamed or
    // removed, so the handler must not unlink that name any more.
    SignalsHeld held;
    release_slot(slot_);
    slot_ = -1;
    temporary_.clear();
}

bool HostFileWriter::commit(std::string& problem)
{
    if (fd_ >= 0 && !failed_) {
        bool written = put(pending_.data(), pending_.size());
        // The data is brought to disk before the rename, so that the target's name is not given to
        // a file whose contents could still be lost.
        written = written && fsync(fd_) == 0;
        // close stands first in the expression so that it is called even when an earlier step
        // failed; its own error counts as a failed write.
        written = (close(fd_) == 0) && written;
        fd_ = -1;
        // What took the file's place meanwhile is not replaced either.
        struct stat now {};
        // lstat looks at a link itself, so a link put at the target meanwhile is refused as well.
        // A target that no longer exists is no obstacle.
        if (written && lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            failed_ = true;
            problem_ = not_regular_output(path_, now.st_mode);
        } else if (written) {
            // Held over both the rename and forget_temporary, so that the handler never finds a
            // path in the table that has already become the target.
            SignalsHeld held;
            if (std::rename(temporary_.c_str(), target_.c_str()) == 0) {
                forget_temporary();
                return true;
            }
        }
        if (!failed_) {
            failed_ = true;
            problem_ = "cannot write " + path_;
        }
    }
    abandon();
    problem = problem_;
    return false;
}

void HostFileWriter::abandon()
{
    // Giving up an unfinished file counts as a failure, so later writes are ignored. After a
    // successful commit temporary_ is empty, and the destructor's call has no file to remove.
    if (!failed_ && !temporary_.empty()) {
        failed_ = true;
        problem_ = "cannot write " + path_;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        // Removed before its slot is released: a signal in between only makes the handler unlink a
        // missing file, while the other order could leave the file behind.
        std::remove(temporary_.c_str());
        forget_temporary();
    }
    pending_ = Bytes{};
}

bool write_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    HostFileWriter writer(path);
    writer.write(bytes);
    return writer.commit(problem);
}

// Copies the old contents and then bytes into a new file, so a failure midway leaves the old file
// unchanged. The file must already exist. The old one can be read throughout, since it is replaced
// only in commit.
bool append_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    HostImage image;
    if (!image.open(path, problem))
        return false;
    HostFileWriter writer(path);
    std::array<uint8_t, host_write_piece> chunk;
    std::size_t got;
    while (!writer.failed() && (got = image.read(chunk)) > 0)
        writer.write(ByteView(chunk.data(), got));
    // Without this check a failed read would look like the end of the file, and commit would
    // replace the old file with a shortened copy.
    if (image.failed()) {
        writer.abandon();
        problem = "cannot write " + path;
        return false;
    }
    writer.write(bytes);
    return writer.commit(problem);
}

// Compares the files themselves, not the spelling of the paths, so a link and its target are the
// same. An error, such as for a missing file, gives false.
bool same_host_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
