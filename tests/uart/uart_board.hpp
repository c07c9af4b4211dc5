// The support image on the board, halted where a test wants it, with the
// addresses of the chip's registers and helpers for UART records, the
// access log and frame timing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "figures.hpp"
#include "support_fixture.hpp"

namespace uart_test {

using namespace chip;
using f4test::START_BUDGET;

constexpr uint16_t CR1_ENABLE = 0x200C;  // UE, TE, RE

constexpr uint32_t NO_PIN = 0xFFFFFFFF;

inline std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", v);
  return s;
}

// A uart_t: _dev, cfg, speed.
struct UartRecord {
  uint32_t dev;
  int32_t cfg;
  int32_t speed;
};

class UartBoard : public ::testing::Test {
 protected:
  // Loads the image and runs it to `stop`: a symbol, or "" for the idle loop after main.
  void start(const std::string& stop = "", f4sim::Options options = {},
             const std::string& image = "support-test") {
    board_ = std::make_unique<f4sim::Board>(options);
    f4test::start_image(board(), image, stop);
  }

  f4sim::Board& board() { return *board_; }
  uint32_t sym(const std::string& name) { return board().symbol(name); }
  int32_t call(const std::string& fn, const std::vector<uint32_t>& args = {}, uint64_t budget = 20'000'000) {
    return static_cast<int32_t>(board().call(fn, args, budget));
  }

  // Test-owned RAM of the image: records first, then data.
  uint32_t scratch(uint32_t offset = 0) { return sym("uart_probe_scratch") + offset; }
  uint32_t record(unsigned i = 0) { return scratch(16 * i); }
  uint32_t data_area() { return scratch(256); }

  UartRecord read_record(uint32_t at) {
    return {board().read32(at), static_cast<int32_t>(board().read32(at + 4)),
            static_cast<int32_t>(board().read32(at + 8))};
  }
  void write_record(uint32_t at, const UartRecord& r) {
    board().write32(at, r.dev);
    board().write32(at + 4, static_cast<uint32_t>(r.cfg));
    board().write32(at + 8, static_cast<uint32_t>(r.speed));
  }

  uint32_t put_bytes(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    if (at == 0) at = data_area();
    board().write(at, bytes);
    return at;
  }
  uint32_t put_text(const std::string& s) {
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    return put_bytes(bytes);
  }

  uint16_t usart_reg(int n, uint32_t offset) { return board().read16(usart(n) + offset); }
  void set_usart_reg(int n, uint32_t offset, uint16_t v) { board().write16(usart(n) + offset, v); }

  // Opens port n (1 to 6) into record i with a bit rate and the 8N1 frame,
  // pins left alone. OVER8 is set first when asked for.
  uint32_t open_port(int n, int32_t speed, bool over8 = false, unsigned i = 0) {
    const uint32_t rec = record(i);
    EXPECT_EQ(call("uartopen", {static_cast<uint32_t>(n - 1), rec}), 1);
    if (over8) set_usart_reg(n, USART_CR1, usart_reg(n, USART_CR1) | USART_CR1_OVER8);
    EXPECT_EQ(call("uartsetspeed", {rec, static_cast<uint32_t>(speed)}), 1);
    return rec;
  }

  // The console's uart_t, behind descriptor 1.
  uint32_t console_uart() { return f4test::console_uart(board()); }

  // Register accesses of the log within [first, end).
  std::vector<f4sim::Access> accesses_in(uint32_t first, uint32_t end) {
    std::vector<f4sim::Access> out;
    for (const f4sim::Access& a : board().accesses())
      if (a.address >= first && a.address < end) out.push_back(a);
    return out;
  }
  std::vector<f4sim::Access> writes_in(uint32_t first, uint32_t end) {
    std::vector<f4sim::Access> out;
    for (const f4sim::Access& a : accesses_in(first, end))
      if (a.write) out.push_back(a);
    return out;
  }
  std::vector<f4sim::Access> usart_accesses(int n) {
    return accesses_in(usart(n), usart(n) + USART_BLOCK_SIZE);
  }

  std::unique_ptr<f4sim::Board> board_;
};

// Frames that arrived on port n since `first`.
inline std::vector<f4sim::Frame> frames_since(f4sim::Board& board, int n, size_t first) {
  const std::vector<f4sim::Frame>& all = board.uart_frames(n);
  return std::vector<f4sim::Frame>(all.begin() + static_cast<long>(first), all.end());
}

inline std::string text_of(const std::vector<f4sim::Frame>& frames) {
  std::string s;
  for (const f4sim::Frame& f : frames) s.push_back(static_cast<char>(f.data & 0xFF));
  return s;
}

// The bit rate of back-to-back frames of `bits_per_frame` bit times, from
// their start times: core clocks per frame turned into bit/s.
inline double line_rate(const std::vector<f4sim::Frame>& frames, double bits_per_frame, uint32_t sysclk_hz) {
  const double period =
      static_cast<double>(frames.back().at - frames.front().at) / static_cast<double>(frames.size() - 1);
  return sysclk_hz * bits_per_frame / period;
}

}  // namespace uart_test
