// The board's wiring: every block of the STM32F405/407 memory map (RM0090
// 2, table 1) outside flash and RAM, with its bus, its clock gate
// and the model that answers there. Rows without a model are the blocks the
// board does not model: any access to them stops the run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/memory_map.hpp"
#include "models/rcc.hpp"

namespace f4sim::wiring {

// The buses of RM0090 in models::Bus order, and the core's own buses.
enum class Bus : uint8_t { AHB1, AHB2, AHB3, APB1, APB2, Core, Internal };

enum class Model : uint8_t { None, Rcc, FlashInterface, Pwr, Gpio, Usart, Spi, SystemControl };

struct Row {
  const char* name;
  uint32_t base;
  uint32_t size;
  Bus bus;
  uint32_t enable_bit;  // its bit in the bus's RCC enable and reset registers; 0: none
  Model model = Model::None;
  uint8_t unit = 0;  // GPIOA = 0, USART1 = 0, SPI1 = 0, ...

  bool contains(uint32_t address) const { return core::contains(base, size, address); }
  // The RCC bits that clock it and hold it in reset, when it has them.
  std::optional<models::Gate> gate() const;
  const char* bus_name() const;
};

// In address order; no two rows overlap.
std::span<const Row> rows();
// The row holding the address, or nullptr (reserved address space).
const Row* row_at(uint32_t address);

}  // namespace f4sim::wiring
