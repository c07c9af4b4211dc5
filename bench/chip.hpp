// The few addresses of the chip that the benchmark reads the log by
// (RM0090 memory map).
#pragma once

#include <cstdint>

namespace f4bench::chip {

constexpr uint32_t flash_base = 0x08000000;
constexpr uint32_t ccm_base = 0x10000000;  // 64 KiB no image uses: room for the benchmark's data

constexpr uint32_t usart3 = 0x40004800;
constexpr uint32_t usart_block_size = 0x1C;
constexpr uint32_t usart_sr = 0x00, usart_cr1 = 0x0C;
constexpr uint16_t usart_cr1_over8 = 0x8000;
constexpr int console_port = 3;  // the board's numbering of USART3

constexpr uint32_t spi2 = 0x40003800;
constexpr uint32_t spi_block_size = 0x24;
constexpr uint32_t spi_sr = 0x08, spi_dr = 0x0C;
constexpr int buspulse_port = 2;  // SPI2

}  // namespace f4bench::chip
