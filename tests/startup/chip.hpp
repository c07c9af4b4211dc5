// Addresses and values of the chip (RM0090) that the start-up tests look at,
// and a helper that brings an image from reset to its main.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace chip {

constexpr uint32_t flash_base = 0x08000000;
constexpr uint32_t sram_base = 0x20000000;
constexpr uint32_t stack_top = 0x2001C000;  // _estack: the first 112 KiB of SRAM

constexpr uint32_t rcc = 0x40023800;
constexpr uint32_t rcc_cr = rcc + 0x00;
constexpr uint32_t rcc_pllcfgr = rcc + 0x04;
constexpr uint32_t rcc_cfgr = rcc + 0x08;
constexpr uint32_t rcc_cir = rcc + 0x0C;
constexpr uint32_t rcc_ahb1rstr = rcc + 0x10;
constexpr uint32_t rcc_apb1rstr = rcc + 0x20;
constexpr uint32_t rcc_apb2rstr = rcc + 0x24;
constexpr uint32_t rcc_ahb1enr = rcc + 0x30;
constexpr uint32_t rcc_apb1enr = rcc + 0x40;
constexpr uint32_t rcc_apb2enr = rcc + 0x44;
constexpr uint32_t rcc_plli2scfgr = rcc + 0x84;
constexpr uint32_t flash_acr = 0x40023C00;
constexpr uint32_t pwr_cr = 0x40007000;
constexpr uint32_t scb_vtor = 0xE000ED08;
constexpr uint32_t scb_cpacr = 0xE000ED88;

constexpr uint32_t cr_hsion = 1u << 0, cr_hserdy = 1u << 17, cr_hseon = 1u << 16;
constexpr uint32_t cr_hsebyp = 1u << 18, cr_csson = 1u << 19;
constexpr uint32_t cr_pllon = 1u << 24, cr_pllrdy = 1u << 25;
constexpr uint32_t cr_plli2son = 1u << 26, cr_plli2srdy = 1u << 27;

constexpr uint32_t gpiob = 0x40020400;
constexpr uint32_t spi2 = 0x40003800;

// A test image brought from reset to the first instruction of main.
inline f4sim::Halt boot_to_main(f4sim::Board& board, const std::string& image) {
  board.load(f4test::image(image));
  const f4sim::Halt halt = board.run_to("main", 2'000'000);
  EXPECT_EQ(halt.reason, f4sim::Stop::Breakpoint) << halt.detail;
  return halt;
}

}  // namespace chip
