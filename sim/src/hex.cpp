/*
 * Formats a number as 0x and hex digits, zero-padded to a minimum width.
 */
#include "hex.hpp"

#include <cstdio>

namespace f4sim {

std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

}  // namespace f4sim
