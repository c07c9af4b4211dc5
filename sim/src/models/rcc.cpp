#include "models/rcc.hpp"

namespace f4sim::models {
namespace {

// Register offsets (RM0090 7.3).
constexpr uint32_t CR = 0x00, PLLCFGR = 0x04, CFGR = 0x08, CIR = 0x0C;
constexpr uint32_t CSR = 0x74;

// RCC_CR bits.
constexpr uint32_t CR_HSION = 1u << 0, CR_HSIRDY = 1u << 1;
constexpr uint32_t CR_HSEON = 1u << 16, CR_HSERDY = 1u << 17;
constexpr uint32_t CR_PLLON = 1u << 24, CR_PLLRDY = 1u << 25;
constexpr uint32_t CR_PLLI2SON = 1u << 26, CR_PLLI2SRDY = 1u << 27;
constexpr uint32_t CR_WRITABLE = 0x050D00F9;  // ON bits, HSITRIM, HSEBYP, CSSON

constexpr uint32_t PLLCFGR_PLLSRC_HSE = 1u << 22;

constexpr uint32_t CFGR_SW = 0x3, CFGR_SWS = 0xC;
constexpr unsigned SW_HSI = 0, SW_HSE = 1, SW_PLL = 2;

constexpr uint32_t CSR_LSION = 1u << 0, CSR_LSIRDY = 1u << 1, CSR_RMVF = 1u << 24;
constexpr uint32_t CSR_RESET_FLAGS = 0xFE000000;

struct Layout {
  uint32_t offset;
  uint32_t reset;
  uint32_t writable;
};

// Reset values and writable bits of the F405/407 (reserved bits keep their reset value).
constexpr Layout layout[] = {
    {CR, 0x00000083, CR_WRITABLE},
    // Bits 28-30 hold 2 at reset (the PLLR field of the family's larger parts): stored as written.
    {PLLCFGR, 0x24003010, 0x7F437FFF},
    {CFGR, 0x00000000, 0xFFFFFCF3},
    {CIR, 0x00000000, 0x00003F00},  // ready interrupt enables; the flags stay clear
    {0x10, 0, 0x226011FF},          // AHB1RSTR
    {0x14, 0, 0x000000F1},          // AHB2RSTR
    {0x18, 0, 0x00000001},          // AHB3RSTR
    {0x20, 0, 0x36FEC9FF},          // APB1RSTR
    {0x24, 0, 0x00075933},          // APB2RSTR
    {0x30, 0x00100000, 0x7E7411FF}, // AHB1ENR: CCM data RAM clock on
    {0x34, 0, 0x000000F1},          // AHB2ENR
    {0x38, 0, 0x00000001},          // AHB3ENR
    {0x40, 0, 0x36FEC9FF},          // APB1ENR
    {0x44, 0, 0x00075F33},          // APB2ENR
    {0x50, 0x7E6791FF, 0x7E6791FF}, // AHB1LPENR
    {0x54, 0x000000F1, 0x000000F1}, // AHB2LPENR
    {0x58, 0x00000001, 0x00000001}, // AHB3LPENR
    {0x60, 0x36FEC9FF, 0x36FEC9FF}, // APB1LPENR
    {0x64, 0x00075F33, 0x00075F33}, // APB2LPENR
    {0x70, 0, 0x00018305},          // BDCR: storage; no LSE on the board
    {CSR, 0x0E000000, CSR_LSION},   // power-on, pin and brown-out reset flags
    {0x80, 0, 0xCFFFFFFF},          // SSCGR
    {0x84, 0x20003000, 0x70007FC0}, // PLLI2SCFGR
};

constexpr const Layout* find(uint32_t offset) {
  for (const Layout& l : layout)
    if (l.offset == offset) return &l;
  return nullptr;
}

constexpr uint32_t reset_offset(Bus bus) {
  switch (bus) {
    case Bus::AHB1: return 0x10;
    case Bus::AHB2: return 0x14;
    case Bus::AHB3: return 0x18;
    case Bus::APB1: return 0x20;
    case Bus::APB2: return 0x24;
  }
  return 0x10;
}
constexpr uint32_t enable_offset(Bus bus) { return reset_offset(bus) + 0x20; }

// HPRE: 0xxx /1, then /2, /4, /8, /16, /64, /128, /256, /512.
unsigned ahb_divider(uint32_t hpre) {
  static constexpr unsigned shift[8] = {1, 2, 3, 4, 6, 7, 8, 9};
  return (hpre & 0x8) ? 1u << shift[hpre & 7] : 1;
}
// PPRE1/PPRE2: 0xx /1, then /2, /4, /8, /16.
unsigned apb_divider(uint32_t ppre) { return (ppre & 0x4) ? 2u << (ppre & 3) : 1; }

}  // namespace

Rcc::Rcc(const Options& options) : options_(options) { reset(); }

void Rcc::reset() {
  regs_.fill(0);
  for (const Layout& l : layout) reg(l.offset) = l.reset;
  hse_polls_ = pll_polls_ = plli2s_polls_ = switch_polls_ = 0;
  sws_ = SW_HSI;
}

bool Rcc::hsi_ready() const { return reg(CR) & CR_HSION; }

bool Rcc::hse_ready() const {
  return (reg(CR) & CR_HSEON) && options_.crystal && hse_polls_ >= options_.ready_delay;
}

bool Rcc::pll_source_ready() const {
  return (reg(PLLCFGR) & PLLCFGR_PLLSRC_HSE) ? hse_ready() : hsi_ready();
}

bool Rcc::pll_ready() const {
  return (reg(CR) & CR_PLLON) && pll_source_ready() && pll_polls_ >= options_.ready_delay;
}

// The I2S PLL shares the main PLL's input (RM0090 7.2).
bool Rcc::plli2s_ready() const {
  return (reg(CR) & CR_PLLI2SON) && pll_source_ready() &&
         plli2s_polls_ >= options_.ready_delay;
}

bool Rcc::source_ready(unsigned sw) const {
  switch (sw) {
    case SW_HSI: return hsi_ready();
    case SW_HSE: return hse_ready();
    case SW_PLL: return pll_ready();
    default: return false;  // 11 is not allowed
  }
}

uint32_t Rcc::control() const {
  uint32_t cr = reg(CR) & ~(CR_HSIRDY | CR_HSERDY | CR_PLLRDY | CR_PLLI2SRDY);
  if (hsi_ready()) cr |= CR_HSIRDY;
  if (hse_ready()) cr |= CR_HSERDY;
  if (pll_ready()) cr |= CR_PLLRDY;
  if (plli2s_ready()) cr |= CR_PLLI2SRDY;
  return cr;
}

// Each read of RCC_CR is one poll: an oscillator that is on (and, for a PLL,
// whose input is ready) shows its ready flag after ready_delay of them.
void Rcc::count_oscillator_poll() {
  const unsigned delay = options_.ready_delay;
  const uint32_t cr = reg(CR);
  if ((cr & CR_HSEON) && options_.crystal && hse_polls_ < delay) ++hse_polls_;
  const bool input = pll_source_ready();
  if (!input) pll_polls_ = plli2s_polls_ = 0;
  if ((cr & CR_PLLON) && input && pll_polls_ < delay) ++pll_polls_;
  if ((cr & CR_PLLI2SON) && input && plli2s_polls_ < delay) ++plli2s_polls_;
}

// SWS takes SW's value after ready_delay reads of RCC_CFGR, once the chosen
// source is ready; until then the old source keeps driving SYSCLK.
void Rcc::follow_clock_switch(bool poll) {
  const unsigned sw = reg(CFGR) & CFGR_SW;
  if (sw == sws_ || !source_ready(sw)) return;
  if (poll && switch_polls_ < options_.ready_delay) ++switch_polls_;
  if (switch_polls_ >= options_.ready_delay) {
    sws_ = sw;
    switch_polls_ = 0;
  }
}

uint32_t Rcc::read(uint32_t offset, bool observe) {
  uint32_t value = 0;
  if (offset == CR) {
    if (observe) count_oscillator_poll();
    value = control();
  } else if (offset == CFGR) {
    if (observe) follow_clock_switch(true);
    value = (reg(CFGR) & ~CFGR_SWS) | (sws_ << 2);
  } else if (offset == CSR) {
    value = reg(CSR) & ~CSR_LSIRDY;
    if (value & CSR_LSION) value |= CSR_LSIRDY;
  } else if (offset < words * 4) {
    value = reg(offset);
  }
  follow_clock_switch(false);
  return value;
}

// An oscillator that drives SYSCLK, directly or through the PLL, cannot be
// switched off (RM0090 7.3.1).
void Rcc::write_control(Write w) {
  uint32_t cr = w.merge(reg(CR), CR_WRITABLE);
  const bool pll_source_hse = reg(PLLCFGR) & PLLCFGR_PLLSRC_HSE;
  if (sws_ == SW_HSI || (sws_ == SW_PLL && !pll_source_hse)) cr |= CR_HSION;
  if (sws_ == SW_HSE || (sws_ == SW_PLL && pll_source_hse)) cr |= reg(CR) & CR_HSEON;
  if (sws_ == SW_PLL) cr |= CR_PLLON;
  if (!(cr & CR_HSEON)) hse_polls_ = 0;
  if (!(cr & CR_PLLON)) pll_polls_ = 0;
  if (!(cr & CR_PLLI2SON)) plli2s_polls_ = 0;
  reg(CR) = cr;
}

void Rcc::write_config(Write w) {
  const uint32_t old_sw = reg(CFGR) & CFGR_SW;
  reg(CFGR) = w.merge(reg(CFGR), find(CFGR)->writable);
  if ((reg(CFGR) & CFGR_SW) != old_sw) switch_polls_ = 0;
}

void Rcc::write(uint32_t offset, Write w) {
  std::array<uint32_t, 5> resets_before;
  for (int bus = 0; bus < 5; ++bus) resets_before[bus] = reg(reset_offset(static_cast<Bus>(bus)));
  for (const Gated& g : gated_) g.model->clocks_changing();
  store(offset, w);
  for (const Gated& g : gated_) {
    const bool was_in_reset = resets_before[static_cast<int>(g.gate.bus)] & g.gate.bit;
    g.model->clocks_changed(!was_in_reset && held_in_reset(g.gate));
  }
}

void Rcc::store(uint32_t offset, Write w) {
  if (offset == CR) {
    write_control(w);
  } else if (offset == CFGR) {
    write_config(w);
  } else if (offset == CSR) {
    reg(CSR) = w.merge(reg(CSR), CSR_LSION);
    if (w.value & w.lanes & CSR_RMVF) reg(CSR) &= ~CSR_RESET_FLAGS;
  } else if (const Layout* l = find(offset)) {
    reg(offset) = w.merge(reg(offset), l->writable);
  }
  follow_clock_switch(false);
}

bool Rcc::clock_enabled(Gate gate) const { return reg(enable_offset(gate.bus)) & gate.bit; }
bool Rcc::held_in_reset(Gate gate) const { return reg(reset_offset(gate.bus)) & gate.bit; }

// f(VCO) = f(input) * PLLN / PLLM, f(PLL out) = f(VCO) / PLLP (RM0090 7.3.2).
uint32_t Rcc::pll_hz() const {
  const uint32_t cfg = reg(PLLCFGR);
  const uint64_t input = (cfg & PLLCFGR_PLLSRC_HSE) ? hse_hz : hsi_hz;
  const uint64_t m = cfg & 0x3F;
  const uint64_t n = (cfg >> 6) & 0x1FF;
  const uint64_t p = 2 * (((cfg >> 16) & 3) + 1);
  if (m == 0) return 0;
  return static_cast<uint32_t>(input * n / m / p);
}

uint32_t Rcc::sysclk_hz() const {
  switch (sws_) {
    case SW_HSE: return hse_hz;
    case SW_PLL: return pll_hz();
    default: return hsi_hz;
  }
}

uint32_t Rcc::hclk_hz() const { return sysclk_hz() / ahb_divider((reg(CFGR) >> 4) & 0xF); }
uint32_t Rcc::pclk1_hz() const { return hclk_hz() / bus_divider(Bus::APB1); }
uint32_t Rcc::pclk2_hz() const { return hclk_hz() / bus_divider(Bus::APB2); }

unsigned Rcc::bus_divider(Bus bus) const {
  const uint32_t cfgr = reg(CFGR);
  switch (bus) {
    case Bus::APB1: return apb_divider((cfgr >> 10) & 7);
    case Bus::APB2: return apb_divider((cfgr >> 13) & 7);
    default: return 1;
  }
}

bool Rcc::knows(uint32_t offset) const { return find(offset) != nullptr; }

// The ready interrupts and the clock security system are stored only.
constexpr uint32_t CIR_READY_INTERRUPTS = 0x3F00, CR_CSSON = 1u << 19;

uint32_t Rcc::unhonoured() const {
  return ((reg(CIR) & CIR_READY_INTERRUPTS) ? 1u : 0u) | ((reg(CR) & CR_CSSON) ? 2u : 0u);
}

const char* Rcc::unhonoured_setting(int bit) const {
  switch (bit) {
    case 0: return "a ready interrupt enable in CIR: no interrupt is raised";
    case 1: return "CSSON in CR: the clock security system is not modelled";
    default: return "";
  }
}

}  // namespace f4sim::models
