// Reset values, clock gating, peripheral reset, the access log, and the
// wiring: what answers where, and the word on what is not modelled.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chip.hpp"
#include "wiring.hpp"

using namespace f4test;

namespace {

// Drives the peripheral models through Chip, with no program running, and checks what they have in
// common: reset values, clock gates, block resets, and the records of accesses, unmodelled
// registers, unsupported settings and pin levels. Table-driven tests that write build a new Chip
// for each row, so one row cannot affect the next. A gated block takes writes only after its
// enable bit is set in RCC, which is why many tests begin there. Reads and writes count as the
// core's, while peek and poke act as the debugger and are not logged.
struct ResetValue {
  const char* name;
  uint32_t address;
  uint32_t value;
};

// A row without an added offset means the block's first register: MODER for a port, SR for a
// USART. 0xA8000000 in GPIOA_MODER is binary 10, alternate function, for pins 13 to 15, and 0x280
// in GPIOB_MODER is the same for pins 3 and 4.
const ResetValue reset_values[] = {
    {"RCC_CR", RCC_CR, 0x00000083},
    {"RCC_PLLCFGR", RCC_PLLCFGR, 0x24003010},
    {"RCC_CFGR", RCC_CFGR, 0},
    {"RCC_AHB1ENR", RCC_AHB1ENR, 0x00100000},
    {"RCC_APB1ENR", RCC_APB1ENR, 0},
    {"RCC_AHB1LPENR", RCC_AHB1LPENR, 0x7E6791FF},
    {"RCC_APB1LPENR", RCC_APB1LPENR, 0x36FEC9FF},
    {"RCC_APB2LPENR", RCC_APB2LPENR, 0x00075F33},
    {"RCC_CSR", RCC_CSR, 0x0E000000},
    {"RCC_PLLI2SCFGR", RCC_PLLI2SCFGR, 0x20003000},
    {"PWR_CR", PWR_CR, 0x00004000},
    {"FLASH_ACR", FLASH_ACR, 0},
    {"FLASH_CR", FLASH_CR, 0x80000000},
    {"GPIOA_MODER", gpio('A'), 0xA8000000},
    {"GPIOA_PUPDR", gpio('A') + GPIO_PUPDR, 0x64000000},
    {"GPIOB_MODER", gpio('B'), 0x00000280},
    {"GPIOB_OSPEEDR", gpio('B') + GPIO_OSPEEDR, 0x000000C0},
    {"GPIOB_PUPDR", gpio('B') + GPIO_PUPDR, 0x00000100},
    {"GPIOD_MODER", gpio('D'), 0},
    {"GPIOI_ODR", gpio('I') + GPIO_ODR, 0},
    {"USART1_SR", USART1, 0x00C0},
    {"UART5_SR", UART5, 0x00C0},
    {"USART6_BRR", USART6 + USART_BRR, 0},
    {"SPI2_SR", SPI2 + SPI_SR, 0x0002},
    {"SPI2_CRCPR", SPI2 + SPI_CRCPR, 7},
    {"SPI3_I2SPR", SPI3 + SPI_I2SPR, 2},
};

TEST(Front, RegistersStartAtTheirResetValues) {
  Chip chip;
  // No clock is switched on first, so this also shows that a block with its gate off still answers
  // reads.
  for (const ResetValue& r : reset_values) EXPECT_EQ(chip.read32(r.address), r.value) << r.name;
}

TEST(Front, RegionsCoverEveryRowOfTheWiringInWholePages) {
  Chip chip;
  const auto regions = chip.peripherals.regions();
  // Subtracting the base, instead of adding the size to it, keeps the test right for a region that
  // ends at the top of the address space, where the sum would wrap to 0.
  auto mapped = [&](uint32_t a) {
    for (const f4sim::Region& r : regions)
      if (a >= r.base && a - r.base < r.size) return true;
    return false;
  };
  for (const f4sim::Region& r : regions) {
    EXPECT_EQ(r.base % 0x1000, 0u);
    EXPECT_EQ(r.size % 0x1000, 0u);
  }
  for (const f4sim::wiring::Row& r : f4sim::wiring::rows()) {
    // The first and the last byte are tested, so a region that covers only the start of a row
    // fails.
    EXPECT_TRUE(mapped(r.base)) << r.name;
    EXPECT_TRUE(mapped(r.base + r.size - 1)) << r.name;
  }
  EXPECT_FALSE(mapped(0x40008000)) << "reserved APB1 space after DAC: a bus fault, as before";
  EXPECT_TRUE(mapped(0xE000E000)) << "the system control space is a row of the wiring";
}

// The rows agree with RCC: every clock gate a row names is a bit that RCC's
// enable register of that bus keeps, and the modelled rows are where their
// models answer.
TEST(Front, WiringRowsNameRealClockGatesAndUniqueBlocks) {
  std::set<std::string> names;
  for (const f4sim::wiring::Row& r : f4sim::wiring::rows()) {
    EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
    // Compares pointers: row_at must return the very element of rows(), so a row whose base lies
    // inside another row found first fails here.
    EXPECT_EQ(f4sim::wiring::row_at(r.base), &r) << r.name;
    const auto gate = r.gate();
    // A row without a gate has no enable bit to check.
    if (!gate) continue;
    Chip chip;
    // The enable registers are one word apart, but a reserved word lies between those of AHB3 and
    // APB1, hence the extra 4 from APB1 on. With APB1 as bus 3 the offset from RCC_AHB1ENR is 12 +
    // 4 = 16.
    const uint32_t enable =
        RCC_AHB1ENR + 4 * static_cast<uint32_t>(gate->bus) + (gate->bus >= f4sim::models::Bus::APB1 ? 4 : 0);
    chip.set_bits(enable, gate->bit);
    EXPECT_TRUE(chip.read32(enable) & gate->bit) << r.name << " on " << r.bus_name();
  }
  EXPECT_EQ(f4sim::wiring::row_at(0x40023400), nullptr) << "reserved between CRC and RCC";
  EXPECT_STREQ(f4sim::wiring::row_at(0x1FFF7A18)->name, "unique device ID");
  EXPECT_STREQ(f4sim::wiring::row_at(USART6 + 0x3FF)->name, "USART6");
}

// An access that reaches no register of a model is recorded once, with the
// block and offset; reads give 0 and writes are dropped.
TEST(Front, AccessesToWhatIsNotModelledAreRecordedWithBlockAndOffset) {
  struct Case {
    uint32_t address;
    unsigned width;
    bool write;
    const char* block;
    uint32_t offset;
    // True if the block has a model but no register at that offset, false if the block has no
    // model at all.
    bool unknown_register;
    // Null where the wording is not compared.
    const char* description;
  };
  const Case cases[] = {
      {TIM2 + 0x24, 4, false, "TIM2", 0x24, false,
       "TIM2 is not modelled: 4-byte read at offset 0x024 (0x40000024)"},
      {0x40023000, 4, false, "CRC", 0, false,
       "CRC is not modelled: 4-byte read at offset 0x000 (0x40023000)"},
      {0x40013C14, 4, true, "EXTI", 0x14, false,
       "EXTI is not modelled: 4-byte write of 0x00000001 at offset 0x014 (0x40013c14)"},
      {0x40005400, 2, false, "I2C1", 0, false, nullptr},
      {0x50060808, 4, false, "RNG", 8, false, nullptr},
      {0x1FFF7A10, 4, false, "unique device ID", 0, false, nullptr},
      {0xE0001004, 4, false, "DWT", 4, false, nullptr},
      {0x42000000, 4, true, "peripheral bit-band alias", 0, false, nullptr},
      {USART3 + 0x1C, 2, true, "USART3", 0x1C, true,
       "USART3 has no register modelled there: 2-byte write of 0x0001 at offset 0x01c (0x4000481c)"},
      {SPI2 + 0x24, 2, false, "SPI2", 0x24, true, nullptr},
      {RCC + 0x1C, 4, false, "RCC", 0x1C, true, nullptr},
      {FLASH_IF + 0x18, 4, false, "flash interface", 0x18, true, nullptr},
      {gpio('D') + 0x28, 4, false, "GPIOD", 0x28, true, nullptr},
      {0x40029400, 4, false, "reserved address space", 0, false,
       "nothing at 0x40029400 (reserved address space): 4-byte read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Chip chip;
    chip.now = 42;
    if (c.write)
      chip.peripherals.write(c.address, c.width, 1);
    else
      EXPECT_EQ(chip.peripherals.read(c.address, c.width), 0u);
    // A reference, not a copy, so the pc that take_unmodelled_stop fills in further down shows up
    // in seen[0].
    const auto& seen = chip.peripherals.unmodelled();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at, 42u);
    EXPECT_EQ(seen[0].address, c.address);
    EXPECT_EQ(seen[0].width, c.width);
    EXPECT_EQ(seen[0].write, c.write);
    EXPECT_EQ(seen[0].block, c.block);
    EXPECT_EQ(seen[0].offset, c.offset);
    EXPECT_EQ(seen[0].unknown_register, c.unknown_register);
    if (c.description) EXPECT_EQ(seen[0].description, c.description);
    EXPECT_FALSE(chip.peripherals.answers(c.address, c.width));
    // The first call reports the pending stop and puts the given pc into the record. The second
    // finds nothing pending, so one access cannot stop the board twice.
    EXPECT_TRUE(chip.peripherals.take_unmodelled_stop(0x08000100));
    EXPECT_EQ(seen[0].pc, 0x08000100u);
    EXPECT_FALSE(chip.peripherals.take_unmodelled_stop(0x08000100)) << "handed over once";
  }
}

TEST(Front, ModelledRegistersAndTheDebuggersViewRecordNothing) {
  Chip chip;
  chip.set_bits(RCC_APB1ENR, 1u << 18);
  chip.read16(USART3 + 0x18);         // GTPR, the last register
  // GPIOD's clock is still off, so the write is lost, but the register is modelled and nothing is
  // recorded.
  chip.write32(gpio('D') + 0x24, 0);  // AFRH, the last register
  chip.read32(RCC + 0x84);            // PLLI2SCFGR
  // TIM2 has no model, and a core access to it would be recorded, as the test above shows.
  chip.peripherals.peek(TIM2, 4);
  chip.peripherals.poke(TIM2, 4, 1);
  EXPECT_TRUE(chip.peripherals.unmodelled().empty());
  EXPECT_FALSE(chip.peripherals.take_unmodelled_stop(0));
  EXPECT_TRUE(chip.peripherals.answers(USART3 + 0x18, 2));
}

// Settings that the models store but cannot act on are noted once each, and
// stay noted through a reset; a new image starts afresh.
TEST(Front, SettingsTheBoardCannotHonourAreNotedOnce) {
  struct Case {
    // An enable_bit of 0 suits RCC, which has no gate of its own: setting no bits leaves the
    // register as it was.
    uint32_t enable_register, enable_bit;
    uint32_t address, value;
    const char* block;
    const char* setting;
  };
  const Case cases[] = {
      {RCC_APB1ENR, 1u << 18, USART3 + 0x0C, 0x00A0, "USART3",
       "PEIE, TXEIE, TCIE, RXNEIE or IDLEIE in CR1: no interrupt is raised"},
      {RCC_APB2ENR, 1u << 4, USART1 + 0x14, 0x0080, "USART1", "DMAT or DMAR in CR3: no DMA request is made"},
      {RCC_APB1ENR, 1u << 17, USART2 + 0x0C, 0x2008, "USART2",
       "BRR 0 with the transmitter or receiver on: no baud rate, the board gives a frame one instruction"},
      {RCC_APB1ENR, 1u << 14, SPI2 + 0x04, 0x0040, "SPI2",
       "TXEIE, RXNEIE or ERRIE in CR2: no interrupt is raised"},
      {RCC_APB2ENR, 1u << 12, SPI1 + 0x00, 0x0040, "SPI1",
       "SPE with MSTR clear in CR1: slave mode is not modelled"},
      {RCC_APB1ENR, 1u << 15, SPI3 + 0x1C, 0x0800, "SPI3", "I2SMOD in I2SCFGR: I2S mode is not modelled"},
      {RCC_AHB1ENR, 0, RCC + 0x0C, 0x0100, "RCC", "a ready interrupt enable in CIR: no interrupt is raised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    Chip chip;
    chip.set_bits(c.enable_register, c.enable_bit);
    chip.now = 5;
    chip.write32(c.address, c.value);
    // The same setting again must not add a second note.
    chip.write32(c.address, c.value);
    chip.peripherals.reset();
    // The reset switched the clock off, and without it the next write would be dropped and prove
    // nothing. In the RCC row a plain 0 would clear bit 20, which is set after reset, so it is
    // added back.
    chip.write32(c.enable_register, c.enable_bit | (c.enable_register == RCC_AHB1ENR ? 0x00100000 : 0));
    chip.write32(c.address, c.value);
    const auto& notes = chip.peripherals.unhonoured();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].at, 5u);
    EXPECT_EQ(notes[0].block, c.block);
    EXPECT_EQ(notes[0].setting, c.setting);
    EXPECT_TRUE(chip.peripherals.unmodelled().empty());
    // The reset above has just been shown to keep the note, so it is this call that removes it.
    chip.peripherals.clear_reports();  // as a new image is loaded: registers reset too
    chip.peripherals.reset();
    EXPECT_TRUE(chip.peripherals.unhonoured().empty());
  }
  Chip chip;
  chip.set_bits(RCC_APB1ENR, 1u << 18);
  // The rate has to come first: 0x200C switches the transmitter and receiver on, and with BRR
  // still 0 that would be noted, as in the USART2 row.
  chip.write16(USART3 + 0x08, 0x16C);
  chip.write16(USART3 + 0x0C, 0x200C);
  EXPECT_TRUE(chip.peripherals.unhonoured().empty()) << "a console at a real rate asks nothing unmodelled";
}

// A block's enable register, its bit, and a register that stores what is written.
struct GatedBlock {
  const char* name;
  uint32_t enable_register;
  uint32_t reset_register;
  // The block has the same bit position in its enable and its reset register.
  uint32_t bit;
  uint32_t stored;  // register address
  // Must differ from the register's reset value and read back unchanged, or the tests could not
  // tell a kept write from a dropped one. SPI_CRCPR resets to 7, so 0x31 serves.
  uint32_t value;
};

const GatedBlock gated_blocks[] = {
    {"GPIOD", RCC_AHB1ENR, RCC_AHB1RSTR, 1u << 3, gpio('D') + 0x14, 0x1234},
    {"USART3", RCC_APB1ENR, RCC_APB1RSTR, 1u << 18, USART3 + 0x08, 0x16C},
    {"USART6", RCC_APB2ENR, RCC_APB2RSTR, 1u << 5, USART6 + USART_BRR, 0x2D9},
    {"SPI1", RCC_APB2ENR, RCC_APB2RSTR, 1u << 12, SPI1 + 0x10, 0x31},
    {"SPI3", RCC_APB1ENR, RCC_APB1RSTR, 1u << 15, SPI3 + 0x10, 0x31},
    {"PWR", RCC_APB1ENR, RCC_APB1RSTR, 1u << 28, PWR, 0x4100},
};

TEST(Front, BlockWithItsClockOffTakesNoWrites) {
  for (const GatedBlock& b : gated_blocks) {
    Chip chip;
    const uint32_t before = chip.read32(b.stored);
    // The same write is made before and after the gate opens, so only the clock can explain the
    // different outcome.
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), before) << b.name;
    chip.set_bits(b.enable_register, b.bit);
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), b.value) << b.name;
  }
}

TEST(Front, BlockHeldInResetReturnsToResetValuesAndStaysThere) {
  for (const GatedBlock& b : gated_blocks) {
    Chip chip;
    chip.set_bits(b.enable_register, b.bit);
    const uint32_t reset_value = chip.read32(b.stored);
    chip.write32(b.stored, b.value);
    // The clock stays on throughout, so a write lost from here on is lost because of the reset bit
    // and not the gate.
    chip.set_bits(b.reset_register, b.bit);
    EXPECT_EQ(chip.read32(b.stored), reset_value) << b.name;
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), reset_value) << b.name << " while held";
    chip.clear_bits(b.reset_register, b.bit);
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), b.value) << b.name << " released";
  }
}

TEST(Front, ResetOfOneBlockLeavesItsNeighbours) {
  Chip chip;
  chip.set_bits(RCC_APB1ENR, (1u << 17) | (1u << 18));
  chip.write16(USART2 + 0x08, 0x111);
  chip.write16(USART3 + 0x08, 0x222);
  // Both USARTs have their bits in this register, 17 and 18, so a reset that ignored the bit
  // position would clear USART2 too.
  chip.set_bits(RCC_APB1RSTR, 1u << 18);
  EXPECT_EQ(chip.read16(USART2 + 0x08), 0x111u);
  EXPECT_EQ(chip.read16(USART3 + 0x08), 0u);
}

TEST(Front, LogHoldsTheCoreAccessesInOrderButNotTheDebuggers) {
  Chip chip;
  chip.now = 7;
  // The reset value 0x00100000 plus bit 3, the clock of GPIOD, which the writes below need.
  chip.write32(RCC_AHB1ENR, 0x00100008);
  chip.now = 9;
  // Offset 0x1A is the upper half of BSRR. The log must keep the access as made, two bytes wide
  // with value 0x1000, and not as a 32-bit write.
  chip.peripherals.write(gpio('D') + 0x1A, 2, 0x1000);
  chip.peripherals.peek(RCC_CR, 4);
  chip.peripherals.poke(gpio('D') + 0x14, 4, 0xFF);
  const uint32_t cr = chip.peripherals.read(RCC_CR, 1);
  const auto& log = chip.peripherals.accesses();
  // Two writes and one byte read; the peek and the poke are missing. The list is a reference and
  // the read32 at the end adds to it, so the size is checked first.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].at, 7u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].address, RCC_AHB1ENR);
  EXPECT_EQ(log[0].value, 0x00100008u);
  EXPECT_EQ(log[1].at, 9u);
  EXPECT_EQ(log[1].width, 2);
  EXPECT_EQ(log[1].value, 0x1000u);
  EXPECT_FALSE(log[2].write);
  EXPECT_EQ(log[2].width, 1);
  EXPECT_EQ(log[2].value, cr);
  EXPECT_EQ(cr, 0x83u);
  EXPECT_EQ(chip.read32(gpio('D') + 0x14), 0xFFu);  // the debugger's write took effect
}

TEST(Front, LoggingCanBeSwitchedOff) {
  f4sim::Options options;
  // Set before the Chip is built, because the options reach the models through its constructor.
  options.log_accesses = false;
  Chip chip(options);
  chip.write32(RCC_AHB1ENR, 1);
  chip.read32(RCC_CR);
  EXPECT_TRUE(chip.peripherals.accesses().empty());
}

TEST(Front, ResetClearsRegistersAndKeepsRecordsAndDrivenPins) {
  Chip chip;
  chip.set_bits(RCC_AHB1ENR, 1u << 3);
  chip.write32(gpio('D'), 0x01000000);  // PD12 output
  chip.write32(gpio('D') + 0x14, 0x1000);
  // A level driven from outside the chip, which a system reset must not change, unlike the output
  // on PD12.
  chip.peripherals.drive_pin('E', 2, true);
  chip.peripherals.reset();
  EXPECT_FALSE(chip.peripherals.pin_changes().empty()) << "a system reset keeps what left the chip";
  chip.peripherals.clear_records();
  EXPECT_EQ(chip.read32(RCC_AHB1ENR), 0x00100000u);
  // Uses peek because a read32 would be logged and make the count below 2.
  EXPECT_EQ(chip.peripherals.peek(gpio('D') + 0x14, 4), 0u);
  EXPECT_TRUE(chip.peripherals.pin_changes().empty());
  EXPECT_EQ(chip.peripherals.accesses().size(), 1u);  // the read just made
  EXPECT_TRUE(chip.peripherals.pin('E', 2));
}

}  // namespace
