// Where things live in the STM32F407's address space (RM0090 2, memory map),
// as far as the board maps them.
#pragma once

#include <cstdint>

namespace f4sim::core {

constexpr uint32_t flash_base = 0x08000000;
constexpr uint32_t flash_size = 1u << 20;
// With BOOT0 low the flash also answers at 0: the core fetches its reset
// vectors there, and VTOR points there until the firmware moves it.
constexpr uint32_t flash_alias_base = 0x00000000;
constexpr uint32_t sram_base = 0x20000000;
constexpr uint32_t sram_size = 128u << 10;  // SRAM1 and SRAM2, contiguous
constexpr uint32_t ccm_base = 0x10000000;
constexpr uint32_t ccm_size = 64u << 10;
constexpr uint32_t card_base = 0x08080000;
constexpr uint32_t card_size = 512u << 10;

// A call() returns here. Nothing is mapped at this address (reserved space
// between the CCM RAM and the system memory), so it can never be code.
constexpr uint32_t return_sentinel = 0x1FFE0000;

// Whether `length` bytes from `address` lie within the block at `base`.
constexpr bool contains(uint32_t base, uint32_t size, uint64_t address, uint64_t length = 1) {
  return address >= base && address - base + length <= size;
}

struct Area {
  uint32_t base;
  uint32_t size;
  constexpr bool contains(uint64_t address, uint64_t length = 1) const {
    return core::contains(base, size, address, length);
  }
};

constexpr Area flash_area{flash_base, flash_size};
constexpr Area flash_alias_area{flash_alias_base, flash_size};
constexpr Area sram_area{sram_base, sram_size};
constexpr Area ccm_area{ccm_base, ccm_size};

}  // namespace f4sim::core
