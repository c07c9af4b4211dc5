/*
 * Models the clock controller: oscillators and PLLs that become ready after a number of polls, the
 * SYSCLK switch, the bus frequencies and the per-block reset and enable bits. Registers live in
 * one array, but the ready flags and SWS are worked out on each read from poll counters and sws_.
 * Reads that observe advance those counters, so firmware waiting in a loop makes progress. Each
 * write is wrapped in two calls to the gated models, one before the registers change and one
 * after, so that they can settle time on the old clocks first.
 */
#include "models/rcc.hpp"

#include "models/register_map.hpp"

namespace f4sim::models {
namespace {

using enum Access;

// Register offsets (RM0090 7.3).
constexpr uint32_t CR = 0x00, PLLCFGR = 0x04, CFGR = 0x08, CIR = 0x0C;
constexpr uint32_t CSR = 0x74;

// The ready flags are read-only to software; control() computes them and ignores their stored
// bits.
constexpr Field cr_fields[] = {
    {"HSION", 0},  {"HSIRDY", 1, 1, ReadOnly},  {"HSITRIM", 3, 5}, {"HSICAL", 8, 8, ReadOnly},
    {"HSEON", 16}, {"HSERDY", 17, 1, ReadOnly}, {"HSEBYP", 18},    {"CSSON", 19},
    {"PLLON", 24}, {"PLLRDY", 25, 1, ReadOnly}, {"PLLI2SON", 26},  {"PLLI2SRDY", 27, 1, ReadOnly}};
// Bits 28-30 hold 2 at reset (the PLLR field of the family's larger parts): stored as written.
constexpr Field pllcfgr_fields[] = {{"PLLM", 0, 6}, {"PLLN", 6, 9},  {"PLLP", 16, 2},
                                    {"PLLSRC", 22}, {"PLLQ", 24, 4}, {"PLLR", 28, 3}};
// SW is what software asks for, SWS what is in use. SWS is filled in from sws_ on a read, so its
// stored bits carry no meaning.
constexpr Field cfgr_fields[] = {{"SW", 0, 2},       {"SWS", 2, 2, ReadOnly}, {"HPRE", 4, 4},
                                 {"PPRE1", 10, 3},   {"PPRE2", 13, 3},        {"RTCPRE", 16, 5},
                                 {"MCO1", 21, 2},    {"I2SSRC", 23},          {"MCO1PRE", 24, 3},
                                 {"MCO2PRE", 27, 3}, {"MCO2", 30, 2}};
// The ready flags stay clear (no interrupt is raised), so the clear bits act on nothing.
constexpr Field cir_fields[] = {
    {"RDYF", 0, 6, ReadOnly},   {"CSSF", 7, 1, ReadOnly},  {"LSIRDYIE", 8},  {"LSERDYIE", 9},
    {"HSIRDYIE", 10},           {"HSERDYIE", 11},          {"PLLRDYIE", 12}, {"PLLI2SRDYIE", 13},
    {"RDYC", 16, 6, WriteOnly}, {"CSSC", 23, 1, WriteOnly}};
// The reset, enable and low-power enable registers: one field per block,
// named by the block (RM0090 adds RST, EN or LPEN).
constexpr Field ahb1rstr_fields[] = {{"GPIOA", 0}, {"GPIOB", 1}, {"GPIOC", 2},   {"GPIOD", 3}, {"GPIOE", 4},
                                     {"GPIOF", 5}, {"GPIOG", 6}, {"GPIOH", 7},   {"GPIOI", 8}, {"CRC", 12},
                                     {"DMA1", 21}, {"DMA2", 22}, {"ETHMAC", 25}, {"OTGHS", 29}};
// Wider than the reset list: the backup SRAM, the CCM RAM and the extra Ethernet and USB clocks
// can be gated but have no reset bit.
constexpr Field ahb1enr_fields[] = {{"GPIOA", 0},     {"GPIOB", 1},      {"GPIOC", 2},    {"GPIOD", 3},
                                    {"GPIOE", 4},     {"GPIOF", 5},      {"GPIOG", 6},    {"GPIOH", 7},
                                    {"GPIOI", 8},     {"CRC", 12},       {"BKPSRAM", 18}, {"CCMDATARAM", 20},
                                    {"DMA1", 21},     {"DMA2", 22},      {"ETHMAC", 25},  {"ETHMACTX", 26},
                                    {"ETHMACRX", 27}, {"ETHMACPTP", 28}, {"OTGHS", 29},   {"OTGHSULPI", 30}};
constexpr Field ahb1lpenr_fields[] = {
    {"GPIOA", 0},     {"GPIOB", 1},      {"GPIOC", 2},  {"GPIOD", 3},     {"GPIOE", 4},   {"GPIOF", 5},
    {"GPIOG", 6},     {"GPIOH", 7},      {"GPIOI", 8},  {"CRC", 12},      {"FLITF", 15},  {"SRAM1", 16},
    {"SRAM2", 17},    {"BKPSRAM", 18},   {"DMA1", 21},  {"DMA2", 22},     {"ETHMAC", 25}, {"ETHMACTX", 26},
    {"ETHMACRX", 27}, {"ETHMACPTP", 28}, {"OTGHS", 29}, {"OTGHSULPI", 30}};
// One list serves the reset, enable and low-power registers of AHB2, as the lists below do for
// AHB3 and APB1, because the bit positions agree.
constexpr Field ahb2_fields[] = {{"DCMI", 0}, {"CRYP", 4}, {"HASH", 5}, {"RNG", 6}, {"OTGFS", 7}};
constexpr Field ahb3_fields[] = {{"FSMC", 0}};
constexpr Field apb1_fields[] = {{"TIM2", 0},   {"TIM3", 1},  {"TIM4", 2},    {"TIM5", 3},    {"TIM6", 4},
                                 {"TIM7", 5},   {"TIM12", 6}, {"TIM13", 7},   {"TIM14", 8},   {"WWDG", 11},
                                 {"SPI2", 14},  {"SPI3", 15}, {"USART2", 17}, {"USART3", 18}, {"UART4", 19},
                                 {"UART5", 20}, {"I2C1", 21}, {"I2C2", 22},   {"I2C3", 23},   {"CAN1", 25},
                                 {"CAN2", 26},  {"PWR", 28},  {"DAC", 29}};
// The three ADCs share one reset bit but have separate enable bits, hence two lists for APB2.
constexpr Field apb2rstr_fields[] = {{"TIM1", 0},  {"TIM8", 1},   {"USART1", 4}, {"USART6", 5},
                                     {"ADC", 8},   {"SDIO", 11},  {"SPI1", 12},  {"SYSCFG", 14},
                                     {"TIM9", 16}, {"TIM10", 17}, {"TIM11", 18}};
constexpr Field apb2enr_fields[] = {{"TIM1", 0},  {"TIM8", 1},   {"USART1", 4}, {"USART6", 5}, {"ADC1", 8},
                                    {"ADC2", 9},  {"ADC3", 10},  {"SDIO", 11},  {"SPI1", 12},  {"SYSCFG", 14},
                                    {"TIM9", 16}, {"TIM10", 17}, {"TIM11", 18}};
// Storage only: there is no LSE on the board and no RTC.
constexpr Field bdcr_fields[] = {
    {"LSEON", 0}, {"LSERDY", 1, 1, ReadOnly}, {"LSEBYP", 2}, {"RTCSEL", 8, 2}, {"RTCEN", 15}, {"BDRST", 16}};
constexpr Field csr_fields[] = {{"LSION", 0},
                                {"LSIRDY", 1, 1, ReadOnly},
                                {"RMVF", 24, 1, WriteOnly},
                                {"BORRSTF", 25, 1, ReadOnly},
                                {"PINRSTF", 26, 1, ReadOnly},
                                {"PORRSTF", 27, 1, ReadOnly},
                                {"SFTRSTF", 28, 1, ReadOnly},
                                {"WDGRSTF", 29, 1, ReadOnly},
                                {"WWDGRSTF", 30, 1, ReadOnly},
                                {"LPWRRSTF", 31, 1, ReadOnly}};
// SSCGR and PLLI2SCFGR are kept as written; no frequency computed below depends on them.
constexpr Field sscgr_fields[] = {{"MODPER", 0, 13}, {"INCSTEP", 13, 15}, {"SPREADSEL", 30}, {"SSCGEN", 31}};
constexpr Field plli2scfgr_fields[] = {{"PLLI2SN", 6, 9}, {"PLLI2SR", 28, 3}};

// Reset values of the F405/407.
constexpr Register registers[] = {
    {"CR", CR, 0x00000083, cr_fields},
    {"PLLCFGR", PLLCFGR, 0x24003010, pllcfgr_fields},
    {"CFGR", CFGR, 0, cfgr_fields},
    {"CIR", CIR, 0, cir_fields},
    {"AHB1RSTR", 0x10, 0, ahb1rstr_fields},
    {"AHB2RSTR", 0x14, 0, ahb2_fields},
    {"AHB3RSTR", 0x18, 0, ahb3_fields},
    {"APB1RSTR", 0x20, 0, apb1_fields},
    {"APB2RSTR", 0x24, 0, apb2rstr_fields},
    {"AHB1ENR", 0x30, 0x00100000, ahb1enr_fields},  // CCM data RAM clock on
    {"AHB2ENR", 0x34, 0, ahb2_fields},
    {"AHB3ENR", 0x38, 0, ahb3_fields},
    {"APB1ENR", 0x40, 0, apb1_fields},
    {"APB2ENR", 0x44, 0, apb2enr_fields},
    {"AHB1LPENR", 0x50, 0x7E6791FF, ahb1lpenr_fields},
    {"AHB2LPENR", 0x54, 0x000000F1, ahb2_fields},
    {"AHB3LPENR", 0x58, 0x00000001, ahb3_fields},
    {"APB1LPENR", 0x60, 0x36FEC9FF, apb1_fields},
    {"APB2LPENR", 0x64, 0x00075F33, apb2enr_fields},
    {"BDCR", 0x70, 0, bdcr_fields},
    {"CSR", CSR, 0x0E000000, csr_fields},  // power-on, pin and brown-out reset flags
    {"SSCGR", 0x80, 0, sscgr_fields},
    {"PLLI2SCFGR", 0x84, 0x20003000, plli2scfgr_fields},
};
constexpr RegisterMap map = registers;
static_assert(well_formed(map));

constexpr uint32_t CR_HSION = fields(map, CR, {"HSION"}), CR_HSIRDY = fields(map, CR, {"HSIRDY"});
constexpr uint32_t CR_HSEON = fields(map, CR, {"HSEON"}), CR_HSERDY = fields(map, CR, {"HSERDY"});
constexpr uint32_t CR_PLLON = fields(map, CR, {"PLLON"}), CR_PLLRDY = fields(map, CR, {"PLLRDY"});
constexpr uint32_t CR_PLLI2SON = fields(map, CR, {"PLLI2SON"}), CR_PLLI2SRDY = fields(map, CR, {"PLLI2SRDY"});
constexpr uint32_t CR_CSSON = fields(map, CR, {"CSSON"});
constexpr uint32_t PLLCFGR_PLLSRC_HSE = fields(map, PLLCFGR, {"PLLSRC"});
constexpr uint32_t CFGR_SW = fields(map, CFGR, {"SW"}), CFGR_SWS = fields(map, CFGR, {"SWS"});
// SW and SWS use the same codes, so sws_ can be compared with the SW field directly.
constexpr unsigned SW_HSI = 0, SW_HSE = 1, SW_PLL = 2;
constexpr uint32_t CIR_READY_INTERRUPTS =
    fields(map, CIR, {"LSIRDYIE", "LSERDYIE", "HSIRDYIE", "HSERDYIE", "PLLRDYIE", "PLLI2SRDYIE"});
constexpr uint32_t CSR_LSION = fields(map, CSR, {"LSION"}), CSR_LSIRDY = fields(map, CSR, {"LSIRDY"});
constexpr uint32_t CSR_RMVF = fields(map, CSR, {"RMVF"});
constexpr uint32_t CSR_RESET_FLAGS =
    fields(map, CSR, {"BORRSTF", "PINRSTF", "PORRSTF", "SFTRSTF", "WDGRSTF", "WWDGRSTF", "LPWRRSTF"});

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
// Each enable register lies 0x20 above the reset register of its bus: APB1 has 0x20 and 0x40.
constexpr uint32_t enable_offset(Bus bus) { return reset_offset(bus) + 0x20; }

// HPRE: 0xxx /1, then /2, /4, /8, /16, /64, /128, /256, /512.
unsigned ahb_divider(uint32_t hpre) {
  // There is no /32, so the shifts jump from 4 to 6: HPRE 1011 gives 1 << 4 = 16, and 1100 gives 1
  // << 6 = 64.
  static constexpr unsigned shift[8] = {1, 2, 3, 4, 6, 7, 8, 9};
  return (hpre & 0x8) ? 1u << shift[hpre & 7] : 1;
}
// PPRE1/PPRE2: 0xx /1, then /2, /4, /8, /16.
unsigned apb_divider(uint32_t ppre) { return (ppre & 0x4) ? 2u << (ppre & 3) : 1; }

}  // namespace

Rcc::Rcc(const Options& options) : options_(options) { reset(); }

// Clears the whole array first, so that slots without a register read 0. The counters and sws_
// must go back together with the registers, or an oscillator could show ready too early. The gated
// models are not told from here.
void Rcc::reset() {
  regs_.fill(0);
  for (const Register& r : registers) reg(r.offset) = r.reset;
  hse_polls_ = pll_polls_ = plli2s_polls_ = switch_polls_ = 0;
  sws_ = SW_HSI;
}

// The HSI has no start-up delay: it is ready as soon as HSION is set.
bool Rcc::hsi_ready() const { return reg(CR) & CR_HSION; }

// Without a crystal the HSE never becomes ready, however often firmware polls.
bool Rcc::hse_ready() const {
  return (reg(CR) & CR_HSEON) && options_.crystal && hse_polls_ >= options_.ready_delay;
}

bool Rcc::pll_source_ready() const { return (reg(PLLCFGR) & PLLCFGR_PLLSRC_HSE) ? hse_ready() : hsi_ready(); }

// The input is checked again on each call, so the PLL loses its ready state at once when its
// source stops, even with its poll count complete.
bool Rcc::pll_ready() const {
  return (reg(CR) & CR_PLLON) && pll_source_ready() && pll_polls_ >= options_.ready_delay;
}

// The I2S PLL shares the main PLL's input (RM0090 7.2).
bool Rcc::plli2s_ready() const {
  return (reg(CR) & CR_PLLI2SON) && pll_source_ready() && plli2s_polls_ >= options_.ready_delay;
}

bool Rcc::source_ready(unsigned sw) const {
  switch (sw) {
    case SW_HSI: return hsi_ready();
    case SW_HSE: return hse_ready();
    case SW_PLL: return pll_ready();
    // Asking for this code therefore never completes a switch, and SYSCLK stays on the old source.
    default: return false;  // 11 is not allowed
  }
}

uint32_t Rcc::control() const {
  // The stored flags are dropped before the live ones go in. After reset the register holds 0x83:
  // masking leaves 0x81, and HSION being on brings HSIRDY back.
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
  // Counts stop at the delay, so long polling cannot overflow them.
  if ((cr & CR_HSEON) && options_.crystal && hse_polls_ < delay) ++hse_polls_;
  // Tested after the HSE count, so the poll that makes the HSE ready already counts for the PLL.
  // With a delay of 2 and both switched on together, HSERDY shows on the second read and PLLRDY on
  // the third.
  const bool input = pll_source_ready();
  // A PLL whose input is lost has to wait the full delay again.
  if (!input) pll_polls_ = plli2s_polls_ = 0;
  if ((cr & CR_PLLON) && input && pll_polls_ < delay) ++pll_polls_;
  if ((cr & CR_PLLI2SON) && input && plli2s_polls_ < delay) ++plli2s_polls_;
}

// SWS takes SW's value after ready_delay reads of RCC_CFGR, once the chosen
// source is ready; until then the old source keeps driving SYSCLK.
void Rcc::follow_clock_switch(bool poll) {
  const unsigned sw = reg(CFGR) & CFGR_SW;
  // Polls made before the chosen source is ready do not count towards the switch.
  if (sw == sws_ || !source_ready(sw)) return;
  if (poll && switch_polls_ < options_.ready_delay) ++switch_polls_;
  // With a delay of 0 this holds even when poll is false, so the switch completes within the write
  // that asks for it, if the source is ready.
  if (switch_polls_ >= options_.ready_delay) {
    sws_ = sw;
    switch_polls_ = 0;
  }
}

// Polls are counted before the value is built, so the read that completes a delay already shows
// the new flag or SWS. With observe false no counter moves. CSR needs no poll: LSIRDY simply
// mirrors LSION.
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
  // The merged value is corrected before it is stored. For example, when SYSCLK runs from the PLL
  // on the HSE, writing 0 to the whole register leaves HSEON and PLLON set and clears HSION.
  uint32_t cr = w.merge(reg(CR), writable(map, CR));
  const bool pll_source_hse = reg(PLLCFGR) & PLLCFGR_PLLSRC_HSE;
  if (sws_ == SW_HSI || (sws_ == SW_PLL && !pll_source_hse)) cr |= CR_HSION;
  // Keeps the bit only if it was already on, whereas HSION and PLLON are forced on.
  if (sws_ == SW_HSE || (sws_ == SW_PLL && pll_source_hse)) cr |= reg(CR) & CR_HSEON;
  if (sws_ == SW_PLL) cr |= CR_PLLON;
  // Uses the corrected value, so a refused switch-off does not restart the count. An oscillator
  // really switched off waits the full delay when it is next turned on.
  if (!(cr & CR_HSEON)) hse_polls_ = 0;
  if (!(cr & CR_PLLON)) pll_polls_ = 0;
  if (!(cr & CR_PLLI2SON)) plli2s_polls_ = 0;
  reg(CR) = cr;
}

void Rcc::write_config(Write w) {
  const uint32_t old_sw = reg(CFGR) & CFGR_SW;
  reg(CFGR) = w.merge(reg(CFGR), writable(map, CFGR));
  // A new choice of source starts its own count; rewriting CFGR with the same SW keeps the polls
  // made so far.
  if ((reg(CFGR) & CFGR_SW) != old_sw) switch_polls_ = 0;
}

// The order matters: note the reset bits, let the models settle on the old clocks, store, then
// tell them of the new state. This happens on a write to any offset, since prescalers, PLL
// settings and enables can all affect a model.
void Rcc::write(uint32_t offset, Write w) {
  std::array<uint32_t, 5> resets_before;
  // The Bus values serve as indices 0 to 4 here and in the lookup below.
  for (int bus = 0; bus < 5; ++bus) resets_before[bus] = reg(reset_offset(static_cast<Bus>(bus)));
  for (const Gated& g : gated_) g.model->clocks_changing();
  store(offset, w);
  for (const Gated& g : gated_) {
    const bool was_in_reset = resets_before[static_cast<int>(g.gate.bus)] & g.gate.bit;
    // Only a rising reset bit counts. Writing 1 to GPIOA in AHB1RSTR resets the port once; writing
    // 1 again, or clearing the bit, passes false.
    g.model->clocks_changed(!was_in_reset && held_in_reset(g.gate));
  }
}

// CR, CFGR and CSR have side effects and are handled apart. Other registers apply their own table
// entry, and a write to an offset outside the table is dropped.
void Rcc::store(uint32_t offset, Write w) {
  if (offset == CR) {
    write_control(w);
  } else if (offset == CFGR) {
    write_config(w);
  } else if (offset == CSR) {
    reg(CSR) = w.merge(reg(CSR), writable(map, CSR));
    // Acts only if the write carries the byte with RMVF. After power-on, 0x0E000000 loses bits 25
    // to 27 and becomes 0.
    if (w.value & w.lanes & CSR_RMVF) reg(CSR) &= ~CSR_RESET_FLAGS;
  } else if (const Register* r = find(map, offset)) {
    reg(offset) = r->after(reg(offset), w);
  }
  // Runs before the models hear of the change, so a switch completed here is already part of the
  // new clocks.
  follow_clock_switch(false);
}

// The same gate bit is used in the enable and the reset register of the bus, so a Gate fits blocks
// whose bit agrees in both.
bool Rcc::clock_enabled(Gate gate) const { return reg(enable_offset(gate.bus)) & gate.bit; }
bool Rcc::held_in_reset(Gate gate) const { return reg(reset_offset(gate.bus)) & gate.bit; }

// f(VCO) = f(input) * PLLN / PLLM, f(PLL out) = f(VCO) / PLLP (RM0090 7.3.2).
uint32_t Rcc::pll_hz() const {
  // Works from the settings alone, without asking whether the PLL is ready. The reset value
  // 0x24003010 selects the HSI with PLLM 16, PLLN 192 and PLLP field 0, which means /2: a 16 MHz
  // input gives 96 MHz.
  const uint32_t cfg = reg(PLLCFGR);
  const uint64_t input = (cfg & PLLCFGR_PLLSRC_HSE) ? hse_hz : hsi_hz;
  const uint64_t m = cfg & 0x3F;
  const uint64_t n = (cfg >> 6) & 0x1FF;
  const uint64_t p = 2 * (((cfg >> 16) & 3) + 1);
  // PLLM can be written as 0, which would divide by zero below; the frequency is then reported as
  // 0.
  if (m == 0) return 0;
  // Multiplying first loses less to rounding, and needs 64 bits: 16 MHz times 511 is over 8
  // billion.
  return static_cast<uint32_t>(input * n / m / p);
}

uint32_t Rcc::sysclk_hz() const {
  // Follows sws_, not SW, so the frequency changes only when the switch has taken place.
  switch (sws_) {
    case SW_HSE: return hse_hz;
    case SW_PLL: return pll_hz();
    default: return hsi_hz;
  }
}

uint32_t Rcc::hclk_hz() const { return sysclk_hz() / ahb_divider((reg(CFGR) >> 4) & 0xF); }
uint32_t Rcc::pclk1_hz() const { return hclk_hz() / bus_divider(Bus::APB1); }
uint32_t Rcc::pclk2_hz() const { return hclk_hz() / bus_divider(Bus::APB2); }

// Divider from HCLK to the bus clock; AHB buses run at HCLK itself. PPRE1 = 101 gives 2 << 1 = 4,
// so an HCLK of 168 MHz makes a PCLK1 of 42 MHz.
unsigned Rcc::bus_divider(Bus bus) const {
  const uint32_t cfgr = reg(CFGR);
  switch (bus) {
    case Bus::APB1: return apb_divider((cfgr >> 10) & 7);
    case Bus::APB2: return apb_divider((cfgr >> 13) & 7);
    default: return 1;
  }
}

bool Rcc::knows(uint32_t offset) const { return find(map, offset) != nullptr; }

namespace {

// The ready interrupts and the clock security system are stored only.
constexpr StoredOnly rcc_settings[] = {
    {CIR, CIR_READY_INTERRUPTS, "a ready interrupt enable in CIR: no interrupt is raised"},
    {CR, CR_CSSON, "CSSON in CR: the clock security system is not modelled"},
};

}  // namespace

// Looks at the stored registers, so a setting is reported for as long as its bit is set. The bits
// match the texts of unhonoured_setting(), which uses the same list.
uint32_t Rcc::unhonoured() const {
  return in_force(rcc_settings, [&](uint32_t offset) { return reg(offset); });
}

const char* Rcc::unhonoured_setting(int bit) const { return what_of(rcc_settings, bit); }

}  // namespace f4sim::models
