// Pieces of the assembler shared by its source files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace asm6809 {

// One value of an expression. `known` is false when it depends on a symbol
// that has no value (yet).
struct Value {
    int64_t v = 0;
    bool known = true;
};

// What an expression may look up: symbols and the current address.
struct ExpressionContext {
    // Returns false when the name has no value.
    bool (*lookup)(void* owner, std::string_view name, int64_t& value) = nullptr;
    void* owner = nullptr;
    int64_t current_address = 0;
    std::string undefined;  // first name that had no value
};

// Evaluates the whole of `text`. On a syntax error returns false with
// `error` set; an undefined name is not a syntax error (known = false, and
// the name is left in context.undefined).
bool evaluate(std::string_view text, ExpressionContext& context, Value& result, std::string& error);

// Text helpers.
std::string_view trim(std::string_view s);
std::string upper(std::string_view s);
bool equals_ignore_case(std::string_view a, std::string_view b);
bool is_name_start(char c);
bool is_name_char(char c);
// Position of the first ',' at nesting depth 0 outside quotes, or npos.
std::size_t find_top_level(std::string_view s, char wanted, std::size_t from = 0);
std::size_t find_last_top_level(std::string_view s, char wanted);
// Removes a ';' comment (quote aware) and trailing blanks.
std::string_view strip_comment(std::string_view s);

}  // namespace asm6809
