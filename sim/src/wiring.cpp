/*
 * Finds which block of the chip holds an address, using one constant table sorted by base. The
 * order is checked while compiling, and row_at leans on it: a binary search picks the one row that
 * could hold the address, and that row's size decides. A row then turns its bus and enable bit
 * into a clock gate for the RCC model, or its bus into a name for messages. The table never
 * changes, so the pointers and the span handed out stay valid for the whole run.
 */
#include "wiring.hpp"

#include <algorithm>

namespace f4sim::wiring {
namespace {

using enum Bus;
constexpr uint32_t KiB = 1024;
constexpr uint32_t MiB = 1024 * KiB;

// A row that stops after its enable bit takes Row's defaults: no model, unit 0. Two rows may share
// a bit, as SPI2 and I2S2ext share bit 14 of APB1. A new row goes in at its address, not at the
// end.
constexpr Row table[] = {
    {"system memory", 0x1FFF0000, 30 * KiB, Internal, 0},
    {"OTP area", 0x1FFF7800, 528, Internal, 0},
    {"unique device ID", 0x1FFF7A10, 12, Internal, 0},
    {"flash size register", 0x1FFF7A22, 2, Internal, 0},
    {"option bytes", 0x1FFFC000, 16, Internal, 0},
    {"SRAM bit-band alias", 0x22000000, 32 * MiB, Core, 0},
    {"TIM2", 0x40000000, KiB, APB1, 1u << 0},
    {"TIM3", 0x40000400, KiB, APB1, 1u << 1},
    {"TIM4", 0x40000800, KiB, APB1, 1u << 2},
    {"TIM5", 0x40000C00, KiB, APB1, 1u << 3},
    {"TIM6", 0x40001000, KiB, APB1, 1u << 4},
    {"TIM7", 0x40001400, KiB, APB1, 1u << 5},
    {"TIM12", 0x40001800, KiB, APB1, 1u << 6},
    {"TIM13", 0x40001C00, KiB, APB1, 1u << 7},
    {"TIM14", 0x40002000, KiB, APB1, 1u << 8},
    {"RTC/BKP", 0x40002800, KiB, APB1, 0},
    {"WWDG", 0x40002C00, KiB, APB1, 1u << 11},
    {"IWDG", 0x40003000, KiB, APB1, 0},
    {"I2S2ext", 0x40003400, KiB, APB1, 1u << 14},
    {"SPI2", 0x40003800, KiB, APB1, 1u << 14, Model::Spi, 1},
    {"SPI3", 0x40003C00, KiB, APB1, 1u << 15, Model::Spi, 2},
    {"I2S3ext", 0x40004000, KiB, APB1, 1u << 15},
    {"USART2", 0x40004400, KiB, APB1, 1u << 17, Model::Usart, 1},
    {"USART3", 0x40004800, KiB, APB1, 1u << 18, Model::Usart, 2},
    {"UART4", 0x40004C00, KiB, APB1, 1u << 19, Model::Usart, 3},
    {"UART5", 0x40005000, KiB, APB1, 1u << 20, Model::Usart, 4},
    {"I2C1", 0x40005400, KiB, APB1, 1u << 21},
    {"I2C2", 0x40005800, KiB, APB1, 1u << 22},
    {"I2C3", 0x40005C00, KiB, APB1, 1u << 23},
    {"CAN1", 0x40006400, KiB, APB1, 1u << 25},
    {"CAN2", 0x40006800, KiB, APB1, 1u << 26},
    {"PWR", 0x40007000, KiB, APB1, 1u << 28, Model::Pwr},
    {"DAC", 0x40007400, KiB, APB1, 1u << 29},
    {"TIM1", 0x40010000, KiB, APB2, 1u << 0},
    {"TIM8", 0x40010400, KiB, APB2, 1u << 1},
    {"USART1", 0x40011000, KiB, APB2, 1u << 4, Model::Usart, 0},
    {"USART6", 0x40011400, KiB, APB2, 1u << 5, Model::Usart, 5},
    {"ADC1", 0x40012000, 0x100, APB2, 1u << 8},
    {"ADC2", 0x40012100, 0x100, APB2, 1u << 9},
    {"ADC3", 0x40012200, 0x100, APB2, 1u << 10},
    {"ADC common", 0x40012300, 0x100, APB2, 0},
    {"SDIO", 0x40012C00, KiB, APB2, 1u << 11},
    {"SPI1", 0x40013000, KiB, APB2, 1u << 12, Model::Spi, 0},
    {"SYSCFG", 0x40013800, KiB, APB2, 1u << 14},
    {"EXTI", 0x40013C00, KiB, APB2, 0},
    {"TIM9", 0x40014000, KiB, APB2, 1u << 16},
    {"TIM10", 0x40014400, KiB, APB2, 1u << 17},
    {"TIM11", 0x40014800, KiB, APB2, 1u << 18},
    {"GPIOA", 0x40020000, KiB, AHB1, 1u << 0, Model::Gpio, 0},
    {"GPIOB", 0x40020400, KiB, AHB1, 1u << 1, Model::Gpio, 1},
    {"GPIOC", 0x40020800, KiB, AHB1, 1u << 2, Model::Gpio, 2},
    {"GPIOD", 0x40020C00, KiB, AHB1, 1u << 3, Model::Gpio, 3},
    {"GPIOE", 0x40021000, KiB, AHB1, 1u << 4, Model::Gpio, 4},
    {"GPIOF", 0x40021400, KiB, AHB1, 1u << 5, Model::Gpio, 5},
    {"GPIOG", 0x40021800, KiB, AHB1, 1u << 6, Model::Gpio, 6},
    {"GPIOH", 0x40021C00, KiB, AHB1, 1u << 7, Model::Gpio, 7},
    {"GPIOI", 0x40022000, KiB, AHB1, 1u << 8, Model::Gpio, 8},
    {"CRC", 0x40023000, KiB, AHB1, 1u << 12},
    {"RCC", 0x40023800, KiB, AHB1, 0, Model::Rcc},
    {"flash interface", 0x40023C00, KiB, AHB1, 0, Model::FlashInterface},
    {"BKPSRAM", 0x40024000, 4 * KiB, AHB1, 1u << 18},
    {"DMA1", 0x40026000, KiB, AHB1, 1u << 21},
    {"DMA2", 0x40026400, KiB, AHB1, 1u << 22},
    {"Ethernet MAC", 0x40028000, 5 * KiB, AHB1, 1u << 25},
    {"USB OTG HS", 0x40040000, 256 * KiB, AHB1, 1u << 29},
    {"peripheral bit-band alias", 0x42000000, 32 * MiB, Core, 0},
    {"USB OTG FS", 0x50000000, 256 * KiB, AHB2, 1u << 7},
    {"DCMI", 0x50050000, KiB, AHB2, 1u << 0},
    {"CRYP", 0x50060000, KiB, AHB2, 1u << 4},
    {"HASH", 0x50060400, KiB, AHB2, 1u << 5},
    {"RNG", 0x50060800, KiB, AHB2, 1u << 6},
    {"FSMC external memory", 0x60000000, 0x40000000, AHB3, 1u << 0},
    {"FSMC control", 0xA0000000, 4 * KiB, AHB3, 1u << 0},
    // The core's private peripheral bus.
    {"ITM", 0xE0000000, 4 * KiB, Core, 0},
    {"DWT", 0xE0001000, 4 * KiB, Core, 0},
    {"FPB", 0xE0002000, 4 * KiB, Core, 0},
    {"system control space", 0xE000E000, 4 * KiB, Core, 0, Model::SystemControl},
    {"TPIU", 0xE0040000, 4 * KiB, Core, 0},
    {"ETM", 0xE0041000, 4 * KiB, Core, 0},
    {"DBGMCU", 0xE0042000, 4 * KiB, Core, 0},
    {"ROM table", 0xE00FF000, 4 * KiB, Core, 0},
};

// The end of a row is summed in 64 bits, since in 32 bits a row reaching the top of the address
// space would wrap to a small number and pass. Rows may touch: TIM2 ends at 0x40000000 + 0x400 =
// 0x40000400, where TIM3 begins.
constexpr bool ordered() {
  for (size_t i = 1; i < std::size(table); ++i)
    if (uint64_t(table[i - 1].base) + table[i - 1].size > table[i].base) return false;
  return true;
}
// A misplaced row stops the build here instead of making row_at miss blocks at run time.
static_assert(ordered(), "wiring rows in address order, without overlap");

}  // namespace

// The cast holds because the first five values of Bus follow models::Bus in order; Core and
// Internal come after APB2 and have no gate. USART3 gives APB1 with bit 18, EXTI gives nothing.
std::optional<models::Gate> Row::gate() const {
  if (enable_bit == 0 || bus > Bus::APB2) return std::nullopt;
  return models::Gate{static_cast<models::Bus>(bus), enable_bit};
}

// Indexed by the enumerator's value, so the names must keep the order of Bus, and a new bus needs
// its name here.
const char* Row::bus_name() const {
  static constexpr const char* names[] = {"AHB1", "AHB2", "AHB3", "APB1", "APB2", "Cortex-M4", "internal"};
  return names[static_cast<int>(bus)];
}

std::span<const Row> rows() { return table; }

const Row* row_at(uint32_t address) {
  const Row* end = std::end(table);
  // Finds the first row that starts above the address; the candidate is the row before it. For
  // 0x40000024 that is TIM3, and one step back is TIM2, which holds it. For 0x40002400 the step
  // back gives TIM14, which ends just there, so the result is nullptr.
  const Row* r = std::upper_bound(std::begin(table), end, address,
                                  [](uint32_t a, const Row& row) { return a < row.base; });
  // Below the first base, 0x1FFF0000, there is no row to step back to.
  if (r == std::begin(table)) return nullptr;
  --r;
  return r->contains(address) ? r : nullptr;
}

}  // namespace f4sim::wiring
