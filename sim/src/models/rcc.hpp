// Reset and clock control (RM0090 7): oscillators with ready flags,
// the system clock switch, the bus prescalers, and the reset and clock
// enable bits that gate every other model.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"
#include "models/model.hpp"

namespace f4sim::models {

enum class Bus { AHB1, AHB2, AHB3, APB1, APB2 };

// A peripheral's bit in its bus's RSTR and ENR registers (same position in both).
struct Gate {
  Bus bus;
  uint32_t bit;
};

class Rcc : public Model {
 public:
  static constexpr uint32_t base = 0x40023800;
  static constexpr uint32_t hsi_hz = 16'000'000;
  static constexpr uint32_t hse_hz = 8'000'000;  // the Discovery board's crystal

  explicit Rcc(const Options& options);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  bool clock_enabled(Gate gate) const;
  bool held_in_reset(Gate gate) const;
  // Clocked and out of reset: the block takes writes and acts.
  bool running(Gate gate) const { return clock_enabled(gate) && !held_in_reset(gate); }
  // The model behind `gate` hears of every write to the RCC.
  void connect(Model& model, Gate gate) { gated_.push_back({&model, gate}); }

  uint32_t sysclk_hz() const;
  uint32_t hclk_hz() const;
  uint32_t pclk1_hz() const;
  uint32_t pclk2_hz() const;
  // HCLK cycles (guest instructions) per cycle of the bus clock.
  unsigned bus_divider(Bus bus) const;

 private:
  static constexpr size_t words = 0x88 / 4;

  uint32_t& reg(uint32_t offset) { return regs_[offset / 4]; }
  uint32_t reg(uint32_t offset) const { return regs_[offset / 4]; }

  bool hsi_ready() const;
  bool hse_ready() const;
  bool pll_source_ready() const;
  bool pll_ready() const;
  bool plli2s_ready() const;
  bool source_ready(unsigned sw) const;
  uint32_t control() const;  // RCC_CR as read
  uint32_t pll_hz() const;

  void count_oscillator_poll();
  void follow_clock_switch(bool poll);
  void store(uint32_t offset, Write w);
  void write_control(Write w);
  void write_config(Write w);

  struct Gated {
    Model* model;
    Gate gate;
  };
  std::vector<Gated> gated_;

  Options options_;
  std::array<uint32_t, words> regs_{};
  unsigned hse_polls_ = 0;
  unsigned pll_polls_ = 0;
  unsigned plli2s_polls_ = 0;
  unsigned switch_polls_ = 0;
  unsigned sws_ = 0;  // the source that actually drives SYSCLK
};

}  // namespace f4sim::models
