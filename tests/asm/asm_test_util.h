// Helpers of the assembler tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/asm/assembler.h"

inline std::unique_ptr<AsmResult> assemble_snippet(std::string_view source, std::string_view name = "<text>",
                                                   const std::vector<std::string>& dirs = {}) {
    auto result = std::make_unique<AsmResult>();
    assemble_text(*result, source, name, dirs);
    return result;
}

// The bytes written from `address` on, up to the first address not written.
inline std::vector<uint8_t> written_from(const AsmResult& r, uint16_t address) {
    std::vector<uint8_t> out;
    for (uint32_t a = address; a <= 0xFFFF && r.written[a]; ++a) out.push_back(r.memory[a]);
    return out;
}

inline std::string join_errors(const AsmResult& r) {
    std::string s;
    for (const std::string& e : r.errors) s += e + "\n";
    return s;
}
