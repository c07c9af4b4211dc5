// How the board writes addresses and register values in its messages.
#pragma once

#include <cstdint>
#include <string>

namespace f4sim {

// "0x0800012c"; `digits` pads with zeros (an offset: 3, a byte: 2).
std::string hex(uint32_t value, int digits = 8);

}  // namespace f4sim
