// The bits of RCC_CR and the stack top that the start-up tests look at, and
// a helper that brings an image from reset to its main.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"

namespace chip {

constexpr uint32_t stack_top = 0x2001C000;  // _estack: the first 112 KiB of SRAM

constexpr uint32_t RCC_CR_HSION = 1u << 0, RCC_CR_HSEON = 1u << 16, RCC_CR_HSERDY = 1u << 17;
constexpr uint32_t RCC_CR_HSEBYP = 1u << 18, RCC_CR_CSSON = 1u << 19;
constexpr uint32_t RCC_CR_PLLON = 1u << 24, RCC_CR_PLLRDY = 1u << 25;
constexpr uint32_t RCC_CR_PLLI2SON = 1u << 26, RCC_CR_PLLI2SRDY = 1u << 27;

// A test image brought from reset to the first instruction of main.
inline f4sim::Halt boot_to_main(f4sim::Board& board, const std::string& image) {
  board.load(f4test::image(image));
  const f4sim::Halt halt = board.run_to("main", 2'000'000);
  EXPECT_EQ(halt.reason, f4sim::Stop::Breakpoint) << halt.detail;
  return halt;
}

}  // namespace chip
