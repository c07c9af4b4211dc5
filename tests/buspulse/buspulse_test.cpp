// The buspulse image on the board: SPI2's set-up, the frames, the bus clock
// and the silence of the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"

namespace {

using namespace chip;

// Boots buspulse on a fresh simulated board, stops at main, then lets it send a given number of
// SPI2 frames before looking at the result. Port B is recorded at main, so a test can separate
// what main changed from what start-up left. The checks draw on three views of the same run:
// register values at the end, the ordered log of register accesses, and the frames seen on the
// line. A test has to call `start()` before anything else, since the board does not exist until
// then.
constexpr uint16_t SPI_SR_RXNE = 0x0001, SPI_SR_TXE = 0x0002, SPI_SR_OVR = 0x0040;
constexpr uint16_t SPI_I2SCFGR_I2SMOD = 0x0800;
constexpr uint64_t kBudget = 5'000'000;

// The range is half open: an address at `base + BLOCK_SPAN` already belongs to the next block.
bool in_block(const f4sim::Access& a, uint32_t base) {
  return a.address >= base && a.address < base + BLOCK_SPAN;
}

// Each pin of 13 to 15 gets `value` in a field of `width` bits; the rest keeps `before`.
uint32_t with_pins13to15(uint32_t before, uint32_t width, uint32_t value) {
  const uint32_t field = (1u << width) - 1;
  for (int pin = 13; pin <= 15; ++pin) {
    // The remainder handles registers that hold only half the port. With 4-bit fields pin 13 gives
    // 52 % 32 = 20, its place in AFRH, which starts at pin 8; with 2-bit fields it is simply 26.
    const int shift = int(width) * pin % 32;
    // The old field is cleared before the new value goes in. `value` must fit in `width` bits, or
    // it would spill into the next pin's field.
    before = (before & ~(field << shift)) | value << shift;
  }
  return before;
}

struct Buspulse : ::testing::Test {
  void TearDown() override { f4test::expect_nothing_unmodelled(*board); }
  void start(bool crystal = true) {
    f4sim::Options options;
    options.crystal = crystal;
    board = std::make_unique<f4sim::Board>(options);
    board->load(f4test::image("buspulse"));
    ASSERT_EQ(board->run_to("main", kBudget).reason, f4sim::Stop::Breakpoint);
    board->clear_breakpoints();
    // The order fixes the indexes the set-up test uses, from 0 for MODER to 5 for AFRH. Values are
    // appended, so a second `start()` in one test needs the vector emptied first.
    for (uint32_t offset : {GPIO_MODER, GPIO_OTYPER, GPIO_OSPEEDR, GPIO_PUPDR, GPIO_AFRL, GPIO_AFRH})
      gpiob_at_main.push_back(board->read32(GPIOB + offset));
  }

  // Runs on until SPI2 has sent at least `frames` frames.
  void run_frames(size_t frames) {
    // Runs in slices of 10,000, so it may overshoot the count, and gives up after a million in all
    // if SPI2 stays quiet.
    for (int i = 0; i < 100 && board->spi_frames(2).size() < frames; ++i) board->run(10'000);
    ASSERT_GE(board->spi_frames(2).size(), frames);
  }

  std::unique_ptr<f4sim::Board> board;
  std::vector<uint32_t> gpiob_at_main;
};

TEST_F(Buspulse, SetUpLeavesSpi2MasterOnPb13ToPb15AndTheRestOfPortB) {
  start();
  run_frames(1);
  EXPECT_TRUE(board->read32(RCC_APB1ENR) & 0x4000) << "SPI2EN";
  EXPECT_TRUE(board->read32(RCC_AHB1ENR) & 0x0002) << "GPIOBEN";
  EXPECT_EQ(board->read32(GPIOB + GPIO_MODER), with_pins13to15(gpiob_at_main[0], 2, 0b10));
  EXPECT_EQ(board->read32(GPIOB + GPIO_OTYPER), with_pins13to15(gpiob_at_main[1], 1, 0));
  EXPECT_EQ(board->read32(GPIOB + GPIO_OSPEEDR), with_pins13to15(gpiob_at_main[2], 2, 0b10));
  EXPECT_EQ(board->read32(GPIOB + GPIO_PUPDR), with_pins13to15(gpiob_at_main[3], 2, 0b00));
  // AFRL serves pins 0 to 7, so setting up pins 13 to 15 must leave it alone.
  EXPECT_EQ(board->read32(GPIOB + GPIO_AFRL), gpiob_at_main[4]);
  EXPECT_EQ(board->read32(GPIOB + GPIO_AFRH), with_pins13to15(gpiob_at_main[5], 4, 5));
  // 0x034F is SSM and SSI (0x300), SPE (0x40), a BR field of 1 (0x08), MSTR (0x04), and CPOL and
  // CPHA (0x03).
  EXPECT_EQ(board->read16(SPI2 + SPI_CR1), 0x034F);
  EXPECT_EQ(board->read16(SPI2 + SPI_CRCPR), 7);
  EXPECT_EQ(board->read16(SPI2 + SPI_I2SCFGR) & SPI_I2SCFGR_I2SMOD, 0) << "SPI mode, not I2S";
}

TEST_F(Buspulse, EveryFrameIs0x5AAndTheBufferIsRefilledEachTimeItEmpties) {
  start();
  // Drops the start-up accesses, so the log begins with main's own set-up.
  board->clear_accesses();
  run_frames(50);

  const std::vector<f4sim::Frame>& frames = board->spi_frames(2);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].data, 0x5A) << "frame " << i;
    EXPECT_EQ(frames[i].bits, 8) << "frame " << i;
  }

  // On SPI2, after the enable: status reads and data writes only; a read
  // that finds TXE set is followed by a 16-bit write of 0x005A, one that
  // finds it clear by another status read.
  std::vector<f4sim::Access> spi;
  for (const f4sim::Access& a : board->accesses())
    if (in_block(a, SPI2)) spi.push_back(a);
  size_t i = 0;
  while (i < spi.size() && !(spi[i].address == SPI2 + SPI_CR1 && spi[i].write && (spi[i].value & 0x40))) ++i;
  // Without an enabling write the index would have run off the end and the checks below would have
  // nothing to examine.
  ASSERT_LT(i, spi.size()) << "SPE set";
  size_t writes = 0;
  bool overrun_seen = false;
  uint64_t first_overrun_read = 0;
  // Starts just past the enabling write and stops one short of the end, because each step also
  // looks at the access that follows.
  for (++i; i + 1 < spi.size(); ++i) {
    const f4sim::Access& a = spi[i];
    ASSERT_TRUE(!a.write && a.address == SPI2 + SPI_SR)
        << "access " << i << " at 0x" << std::hex << a.address;
    const f4sim::Access& next = spi[i + 1];
    if (a.value & SPI_SR_TXE) {
      ASSERT_TRUE(next.write && next.address == SPI2 + SPI_DR && next.width == 2 && next.value == 0x5A)
          << "after read " << i;
      ++writes;
      // Skips the write just checked, so the next step starts on a status read again. In the other
      // branch the following read is not skipped, as its own flags have to be checked too.
      ++i;
    } else {
      ASSERT_TRUE(!next.write && next.address == SPI2 + SPI_SR) << "after read " << i;
    }
    if ((a.value & SPI_SR_OVR) && !overrun_seen) {
      overrun_seen = true;
      first_overrun_read = a.at;
      // The first received byte is never read, so RXNE is still set when the overrun is flagged.
      EXPECT_TRUE(a.value & SPI_SR_RXNE);
    }
  }
  EXPECT_GE(writes + 2, frames.size());
  ASSERT_TRUE(overrun_seen) << "nothing reads DR, so the receive side overruns";
  // The overrun comes with the second received frame, not before.
  EXPECT_GT(first_overrun_read, frames[1].at);
  // Status is polled all the time, so the flag raised at the end of the second frame must be
  // noticed before the third one ends.
  EXPECT_LT(first_overrun_read, frames[2].at + frames[2].length);
  EXPECT_GT(frames.size(), 40u) << "transmission goes on through the overrun";

  // The last frame and the one ten places earlier span ten intervals, which averages out jitter
  // and keeps the start of transmission out of the figure.
  const uint64_t per_frame = (frames.back().at - frames[frames.size() - 11].at) / 10;
  RecordProperty("instructions_per_frame", std::to_string(per_frame));
  std::printf("buspulse: %llu instructions per frame\n", static_cast<unsigned long long>(per_frame));
}

struct ClockCase {
  bool crystal;
  uint32_t pclk1_hz;
  uint32_t sck_hz;
};

TEST_F(Buspulse, SckIsApb1OverFourWithAndWithoutTheCrystal) {
  for (const ClockCase c :
       {ClockCase{true, 42'000'000, 10'500'000}, ClockCase{false, 16'000'000, 4'000'000}}) {
    SCOPED_TRACE(c.crystal ? "crystal" : "no crystal");
    // `start()` appends to this vector, and this test calls it twice.
    gpiob_at_main.clear();
    start(c.crystal);
    run_frames(3);
    EXPECT_EQ(board->pclk1_hz(), c.pclk1_hz);
    // The shift binds tighter than the mask, so this takes bits 3 to 5: 0x034F >> 3 is 0x69, and
    // its low three bits are 1.
    const uint32_t br = board->read16(SPI2 + SPI_CR1) >> 3 & 7;
    // The divider is 2 to the power BR + 1, so BR = 1 shifts by two: 42 MHz gives 10.5 MHz and 16
    // MHz gives 4 MHz. The divider stays the same in both cases; SCK follows the bus clock.
    EXPECT_EQ(board->pclk1_hz() >> (br + 1), c.sck_hz);
    // A frame is eight SCK periods, in core clocks.
    EXPECT_EQ(board->spi_frames(2)[1].length, 8ull * board->sysclk_hz() / c.sck_hz);
  }
}

TEST_F(Buspulse, NoConsole) {
  start();
  run_frames(5);
  // The log is not cleared after `start()`, so accesses made by the start-up code count here as
  // well as main's.
  for (const f4sim::Access& a : board->accesses()) {
    EXPECT_FALSE(in_block(a, USART3)) << "USART3 touched at 0x" << std::hex << a.address;
    EXPECT_FALSE(in_block(a, GPIOD)) << "port D touched at 0x" << std::hex << a.address;
  }
  EXPECT_EQ(board->read32(RCC_APB1ENR) & 0x40000, 0u) << "USART3EN";
  EXPECT_EQ(board->read32(RCC_AHB1ENR) & 0x8, 0u) << "GPIODEN";
  EXPECT_TRUE(board->uart_frames(3).empty());
}

}  // namespace
