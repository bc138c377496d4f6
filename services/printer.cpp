#include "services/printer.h"

#include "cpu6809/cpu.h"

std::FILE* printer_file = nullptr;

void print_byte()
{
    if (!printer_file) {
        printer_file = std::fopen(printer_file_name, "ab");
        if (!printer_file)
            return;
    }
    // Each byte reaches the host file at once: nothing printed is lost if
    // the program ends abruptly.
    if (std::fputc(cpu.B(), printer_file) == EOF || std::fflush(printer_file) != 0) {
        close_printer_file();
        return;
    }
    cpu.CC &= static_cast<uint8_t>(~CC_C);
}

void close_printer_file()
{
    if (printer_file)
        std::fclose(printer_file);
    printer_file = nullptr;
}
