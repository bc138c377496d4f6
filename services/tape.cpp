#include "services/tape.h"

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/machine_settings.h"
#include "machine/reset.h"

std::FILE* tape_file = nullptr;
bool tape_file_read_only = false;
std::atomic<int64_t> tape_block{0};
std::atomic<int64_t> tape_blocks{0};
long tape_position = 0;
void (*tape_stop)(int message) = reset_and_show_message;

namespace {

// A buffered update stream needs a seek between a read and a write; seeking
// to the known position before every access covers both directions.
bool at_tape_position()
{
    return std::fseek(tape_file, tape_position, SEEK_SET) == 0;
}

void count_byte()
{
    ++tape_position;
    if (tape_position % tape_block_size == 0) {
        tape_block = static_cast<int64_t>(tape_position / tape_block_size);
        machine_host.tape_counter_changed();
    }
}

}  // namespace

void reset_and_show_message(int message)
{
    machine_reset();
    machine_host.show_message(message);
}

void open_tape(const char* name)
{
    if (tape_file) {
        std::fclose(tape_file);
        tape_file = nullptr;
    }
    // The file is closed now, so the status bar must not keep its name.
    if (!name || !*name) {
        tape_name.clear();
        return;
    }
    tape_file = open_media_file(name, &tape_file_read_only);
    if (tape_file_read_only)
        settings.tape_write_protect = 1;
    if (!tape_file) {
        tape_name.clear();
        return;
    }
    tape_name = name;
    const long size = media_file_size(tape_file);
    tape_position = 0;
    tape_block = 0;
    tape_blocks = size > 0 ? static_cast<int64_t>(size / tape_block_size) : 0;
    std::rewind(tape_file);
    machine_host.tape_counter_changed();
}

void tape_read_byte()
{
    if (!tape_file) {
        tape_stop(message_no_tape);
        return;
    }
    const int byte = at_tape_position() ? std::fgetc(tape_file) : EOF;
    if (byte == EOF) {
        // The end of the image, or a host read error: the tape rewinds.
        std::clearerr(tape_file);
        tape_stop(message_end_of_tape);
        tape_position = 0;
        std::rewind(tape_file);
        tape_block = 0;
        machine_host.tape_counter_changed();
        return;
    }
    cpu.set_A(static_cast<uint8_t>(byte));
    mem_write(tape_byte_address, static_cast<uint8_t>(byte));
    count_byte();
}

void tape_write_byte()
{
    if (!tape_file) {
        tape_stop(message_no_tape);
        return;
    }
    if (settings.tape_write_protect != 0) {
        tape_stop(message_tape_write_error);
        return;
    }
    // The byte reaches the host file before the service returns.
    if (!at_tape_position() || std::fputc(cpu.A(), tape_file) == EOF || std::fflush(tape_file) != 0) {
        std::clearerr(tape_file);
        tape_stop(message_tape_write_error);
        return;
    }
    mem_write(tape_byte_address, 0);
    count_byte();
}
