// The peripheral models as the core reaches them: stores and loads of the
// test image, of their own width, with time counted in guest instructions.
// The core runs on the 16 MHz internal oscillator, every bus at HCLK.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

using namespace chip;

constexpr uint32_t SPI_RXNE = 1u << 0, SPI_OVR = 1u << 6;

struct CorePeripherals : ::testing::Test {
  void SetUp() override {
    board.load(f4test::image("board-core"));
    ASSERT_EQ(board.run(100'000).reason, f4sim::Stop::SelfLoop);
  }

  void store16(uint32_t address, uint32_t value) { board.call("store16", {address, value}); }
  void store32(uint32_t address, uint32_t value) { board.call("store32", {address, value}); }
  uint32_t load16(uint32_t address) { return board.call("load16", {address}); }
  uint32_t load32(uint32_t address) { return board.call("load32", {address}); }
  uint32_t poll16(uint32_t address, uint32_t bits) { return board.call("poll16", {address, bits}); }
  // Lets at least n instructions pass.
  void idle(uint32_t n) { board.call("count_down", {n / 2 + 1}); }

  // The core's last access: its width and direction.
  f4sim::Access last_access() const {
    EXPECT_FALSE(board.accesses().empty());
    return board.accesses().back();
  }

  f4sim::Board board;
};

TEST_F(CorePeripherals, ClockGatingAndPeripheralReset) {
  store32(GPIOD + GPIO_MODER, 0x55000000);
  EXPECT_EQ(load32(GPIOD + GPIO_MODER), 0u) << "GPIOD's clock is off: the write is lost";

  store32(RCC_AHB1ENR, load32(RCC_AHB1ENR) | 0x8);
  store32(GPIOD + GPIO_MODER, 0x55000000);
  EXPECT_EQ(load32(GPIOD + GPIO_MODER), 0x55000000u);
  EXPECT_EQ(last_access().width, 4);

  store32(RCC_AHB1RSTR, 0x8);
  EXPECT_EQ(load32(GPIOD + GPIO_MODER), 0u) << "held in reset: back to the reset value";
  store32(GPIOD + GPIO_MODER, 0x55000000);
  EXPECT_EQ(load32(GPIOD + GPIO_MODER), 0u) << "and deaf while held";
  store32(RCC_AHB1RSTR, 0);
  store32(GPIOD + GPIO_MODER, 0x55000000);
  EXPECT_EQ(load32(GPIOD + GPIO_MODER), 0x55000000u);
}

TEST_F(CorePeripherals, BitSetResetHalvesAndWord) {
  store32(RCC_AHB1ENR, 0x8);
  store32(GPIOD + GPIO_MODER, 0x55000000);  // PD12 to PD15 outputs
  struct Step {
    uint32_t offset;
    int width;
    uint32_t value;
    uint32_t odr;
  };
  const Step steps[] = {
      {GPIO_BSRR, 2, 0xF000, 0xF000},      // set half
      {GPIO_BSRR + 2, 2, 0x5000, 0xA000},  // reset half
      {GPIO_BSRR, 4, 0x20001000, 0x9000},  // both halves in one word
      {GPIO_BSRR, 4, 0x40004000, 0xD000},  // set and reset of one pin: set wins
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.offset) + " <- " + std::to_string(s.value));
    if (s.width == 2) {
      store16(GPIOD + s.offset, s.value);
    } else {
      store32(GPIOD + s.offset, s.value);
    }
    const f4sim::Access a = last_access();
    EXPECT_EQ(a.address, GPIOD + s.offset);
    EXPECT_EQ(a.width, s.width);
    EXPECT_TRUE(a.write);
    EXPECT_EQ(load32(GPIOD + GPIO_ODR), s.odr);
    for (int pin = 12; pin < 16; ++pin)
      EXPECT_EQ(board.pin('D', pin), ((s.odr >> pin) & 1) != 0) << "PD" << pin;
  }
  EXPECT_EQ(load32(GPIOD + GPIO_BSRR), 0u) << "write-only";
}

// 8N1 at BRR 0x100 on a 16 MHz bus: a frame lasts 10 x 256 instructions.
TEST_F(CorePeripherals, UsartTxeRxneAndTheFrameTime) {
  constexpr uint32_t kFrame = 10 * 0x100;
  store32(RCC_APB1ENR, 1u << 18);
  store16(USART3 + USART_BRR, 0x100);
  store16(USART3 + USART_CR1, 0x200C);  // UE, TE, RE
  idle(2 * kFrame);                     // the idle frame of the enable passes

  store16(USART3 + USART_DR, 'a');
  EXPECT_EQ(poll16(USART3 + USART_SR, USART_SR_TXE), 1u) << "an idle line takes the byte at once";
  store16(USART3 + USART_DR, 'b');
  const uint32_t reads = poll16(USART3 + USART_SR, USART_SR_TXE);
  EXPECT_NEAR(4.0 * reads, kFrame, 8.0) << "'b' waits one frame behind 'a'";
  EXPECT_EQ(load16(USART3 + USART_SR) & USART_SR_TC, 0u);
  poll16(USART3 + USART_SR, USART_SR_TC);

  const std::vector<f4sim::Frame>& frames = board.uart_frames(3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].data, 'a');
  EXPECT_EQ(frames[1].data, 'b');
  EXPECT_EQ(frames[0].length, kFrame);
  EXPECT_EQ(frames[1].at - frames[0].at, kFrame) << "back to back";
  EXPECT_EQ(board.uart_text(3), "ab");

  board.uart_receive(3, "x");
  const uint32_t rx_reads = poll16(USART3 + USART_SR, USART_SR_RXNE);
  EXPECT_NEAR(4.0 * rx_reads, kFrame, 8.0) << "a byte arrives one frame time after it is queued";
  EXPECT_EQ(load16(USART3 + USART_DR), 'x');
  EXPECT_EQ(last_access().width, 2);
  EXPECT_EQ(load16(USART3 + USART_SR) & USART_SR_RXNE, 0u) << "reading DR takes the byte";
}

// Master, software slave select, /4: two frames sent and DR never read.
TEST_F(CorePeripherals, SpiOverrunUntilDrThenSrIsRead) {
  store32(RCC_APB1ENR, 1u << 14);
  store16(SPI2 + SPI_CR1, 0x034F);
  store16(SPI2 + SPI_DR, 0x5A);
  poll16(SPI2 + SPI_SR, SPI_RXNE);
  EXPECT_EQ(load16(SPI2 + SPI_SR) & SPI_OVR, 0u);
  store16(SPI2 + SPI_DR, 0xA5);
  EXPECT_GT(poll16(SPI2 + SPI_SR, SPI_OVR), 1u) << "the second frame still had to finish";

  const std::vector<f4sim::Frame>& frames = board.spi_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].data, 0x5A);
  EXPECT_EQ(frames[1].data, 0xA5);
  EXPECT_EQ(frames[0].length, 8u * 4u);

  load16(SPI2 + SPI_DR);
  EXPECT_EQ(load16(SPI2 + SPI_SR) & SPI_OVR, SPI_OVR) << "this read clears it";
  EXPECT_EQ(load16(SPI2 + SPI_SR) & (SPI_OVR | SPI_RXNE), 0u);
}

// A load or store that reaches nothing modelled ends the run after that
// instruction, naming it; the tests' view of the block is "no memory".
TEST_F(CorePeripherals, AnAccessToWhatIsNotModelledStopsTheRunAtItsInstruction) {
  struct Case {
    const char* routine;
    uint32_t address;
    const char* detail;
  };
  const Case cases[] = {
      {"load32", TIM2 + 0x24, "TIM2 is not modelled: 4-byte read at offset 0x024 (0x40000024)"},
      {"store16", USART3 + 0x1C,
       "USART3 has no register modelled there: 2-byte write of 0x0007 at offset 0x01c (0x4000481c)"},
      {"load32", 0xE000ED90,  // MPU_TYPE: the board has no MPU
       "system control space has no register modelled there: 4-byte read at offset 0xd90 (0xe000ed90)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    const uint64_t before = board.instructions();
    EXPECT_THROW(board.call(c.routine, {c.address, 7}), f4sim::RunError);
    const f4sim::Halt& h = board.last_halt();
    EXPECT_EQ(h.reason, f4sim::Stop::Unmodelled);
    EXPECT_EQ(h.pc, board.symbol(c.routine));
    EXPECT_EQ(h.symbol, c.routine);
    EXPECT_EQ(h.detail, c.detail);
    EXPECT_EQ(h.instructions, before + 1) << "the access is the routine's first instruction";
    ASSERT_FALSE(board.unmodelled_accesses().empty());
    EXPECT_EQ(board.unmodelled_accesses().back().pc, board.symbol(c.routine));
    EXPECT_EQ(board.reg(f4sim::PC), board.symbol(c.routine)) << "the core stands at it";
  }
  EXPECT_EQ(board.unmodelled_accesses().size(), 3u);
  EXPECT_THROW(board.read32(TIM2 + 0x24), f4sim::RunError);
  EXPECT_THROW(board.write16(USART3 + 0x1C, 1), f4sim::RunError);
  EXPECT_EQ(board.unmodelled_accesses().size(), 3u) << "the tests' view records nothing";
}

TEST_F(CorePeripherals, SettingsTheBoardCannotHonourAreNotedAndTheRunGoesOn) {
  store32(SYST_CSR, 1);  // ENABLE
  store32(SYST_CSR, 1);
  store32(RCC_APB1ENR, 1u << 14);
  store16(SPI2 + SPI_CR2, 0x80);  // TXEIE
  const std::vector<f4sim::Unhonoured>& notes = board.unhonoured();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].block, "SysTick");
  EXPECT_EQ(notes[0].setting, "ENABLE in SYST_CSR: SysTick does not count on the board");
  EXPECT_EQ(notes[1].block, "SPI2");
  EXPECT_TRUE(board.unmodelled_accesses().empty());
  board.load(f4test::image("board-core"));
  EXPECT_TRUE(board.unhonoured().empty()) << "a new image starts afresh";
}

// Code run from a block of the map the board lacks (ST's boot loader).
TEST_F(CorePeripherals, CodeInSystemMemoryIsNotModelled) {
  EXPECT_THROW(board.call(0x1FFF0000), f4sim::RunError);
  EXPECT_EQ(board.last_halt().reason, f4sim::Stop::Unmodelled);
  EXPECT_EQ(board.last_halt().detail,
            "system memory is not modelled: instruction fetch at offset 0x000 (0x1fff0000)");
  EXPECT_TRUE(board.faults().empty());
}

}  // namespace
