// Memo cartridge images: the header reader takes any bytes, and its
// checksum verdict agrees with the sum it reports; the tools' header
// writer makes a header the reader accepts with the same name and start.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "services/formats/cartridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const ByteView image(data, size);
    CartridgeHeader header;
    std::string problem;
    if (read_cartridge_header(image, header, problem)) {
        FUZZ_CHECK(header.checksum_ok == (header.checksum == cartridge_checksum(image)));
        // 24 characters and the end mark, or 25 read without finding one
        FUZZ_CHECK(header.name.size() <= cartridge_name_max + (header.name_ended ? 0 : 1));
    }
    if (size < 3)
        return 0;
    // a header written over the input's first bank reads back
    Bytes bank(cartridge_bank_size, 0);
    std::copy_n(data, std::min<std::size_t>(size, bank.size()), bank.begin());
    const std::string name(reinterpret_cast<const char*>(data + 2), std::min<std::size_t>(size - 2, data[0] % 30));
    const uint16_t start = static_cast<uint16_t>(data[1] << 8 | data[0]);
    if (write_cartridge_header(bank, name, start, problem)) {
        CartridgeHeader back;
        FUZZ_CHECK(read_cartridge_header(bank, back, problem));
        FUZZ_CHECK(back.checksum_ok);
        FUZZ_CHECK(back.start_address == start);
        FUZZ_CHECK(back.name == name);
    }
    return 0;
}
