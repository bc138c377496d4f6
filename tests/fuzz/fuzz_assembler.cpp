// The assembler's source text: any text assembles or gives errors, never
// a crash or a hang; what assembles is deterministic and its symbol table
// reads back as source.
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "tools/asm/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Short sources reach every statement form; long ones only slow the run.
    if (size > 1024)
        return 0;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    // Results are large: kept from one input to the next (each call resets it).
    static auto first = std::make_unique<AsmResult>();
    static auto second = std::make_unique<AsmResult>();
    static auto symbols = std::make_unique<AsmResult>();
    assemble_text(*first, source);
    assemble_text(*second, source);
    FUZZ_CHECK(first->errors == second->errors);
    FUZZ_CHECK(first->memory == second->memory);
    if (first->ok()) {
        for (const std::string& e : first->errors)
            FUZZ_CHECK(e.empty());
        assemble_text(*symbols, first->symbol_text());
        FUZZ_CHECK(symbols->ok());
    }
    return 0;
}
