// How a Thumb instruction moves the stack pointer down, decoded once per
// address so that the board can keep the lowest SP without reading SP
// after every instruction.
#pragma once

#include <cstdint>

namespace f4sim::core {

// The classes of an instruction; a value of stack_drop_base + d means the
// instruction lowers SP by exactly d bytes.
constexpr uint16_t stack_unclassified = 0;
constexpr uint16_t stack_untouched = 1;  // leaves SP alone or raises it by a known amount
constexpr uint16_t stack_unknown = 2;    // writes SP with a value its encoding does not tell
constexpr uint16_t stack_drop_base = 3;

// `first` is the instruction's first halfword, `second` the one after it
// (read only for 32-bit encodings).
uint16_t stack_effect(uint16_t first, uint16_t second);

}  // namespace f4sim::core
