// What every test of an example image checks at its end: the image touched
// nothing the board does not model, and set nothing it cannot honour beyond
// the settings the test names.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "f4sim/board.hpp"

namespace f4test {

// The console driver turns USART3's transmitter on before it sets the rate:
// the idle frame of the enable goes out at BRR 0.
inline const std::string console_enabled_before_its_rate =
    "USART3: BRR 0 with the transmitter or receiver on: no baud rate, the board gives a frame one "
    "instruction";

inline void expect_nothing_unmodelled(const f4sim::Board& board,
                                      const std::set<std::string>& tolerated = {}) {
  for (const f4sim::UnmodelledAccess& a : board.unmodelled_accesses())
    ADD_FAILURE() << "the image touched what the board does not model, at 0x" << std::hex << a.pc << " ("
                  << board.symbol_at(a.pc) << "): " << a.description;
  for (const f4sim::Unhonoured& u : board.unhonoured())
    if (!tolerated.contains(u.block + ": " + u.setting))
      ADD_FAILURE() << "a setting the board cannot honour: " << u.block << ": " << u.setting;
}

}  // namespace f4test
