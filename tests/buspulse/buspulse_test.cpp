// The buspulse image on the board: SPI2's set-up, the frames, the bus clock
// and the silence of the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"

namespace {

constexpr uint32_t kRcc = 0x40023800, kAhb1enr = kRcc + 0x30, kApb1enr = kRcc + 0x40;
constexpr uint32_t kGpiob = 0x40020400, kGpiod = 0x40020C00;
constexpr uint32_t kMODER = 0x00, kOTYPER = 0x04, kOSPEEDR = 0x08, kPUPDR = 0x0C, kAFRL = 0x20, kAFRH = 0x24;
constexpr uint32_t kSpi2 = 0x40003800;
constexpr uint32_t kCR1 = kSpi2 + 0x00, kSR = kSpi2 + 0x08, kDR = kSpi2 + 0x0C, kCRCPR = kSpi2 + 0x10,
                   kI2SCFGR = kSpi2 + 0x1C;
constexpr uint32_t kUsart3 = 0x40004800;
constexpr uint16_t SPI_SR_RXNE = 0x0001, SPI_SR_TXE = 0x0002, SPI_SR_OVR = 0x0040;
constexpr uint16_t SPI_I2SCFGR_I2SMOD = 0x0800;
constexpr uint64_t kBudget = 5'000'000;

bool in_block(const f4sim::Access& a, uint32_t base) { return a.address >= base && a.address < base + 0x400; }

// Each pin of 13 to 15 gets `value` in a field of `width` bits; the rest keeps `before`.
uint32_t with_pins13to15(uint32_t before, uint32_t width, uint32_t value) {
  const uint32_t field = (1u << width) - 1;
  for (int pin = 13; pin <= 15; ++pin) {
    const int shift = int(width) * pin % 32;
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
    for (uint32_t offset : {kMODER, kOTYPER, kOSPEEDR, kPUPDR, kAFRL, kAFRH})
      gpiob_at_main.push_back(board->read32(kGpiob + offset));
  }

  // Runs on until SPI2 has sent at least `frames` frames.
  void run_frames(size_t frames) {
    for (int i = 0; i < 100 && board->spi_frames(2).size() < frames; ++i) board->run(10'000);
    ASSERT_GE(board->spi_frames(2).size(), frames);
  }

  std::unique_ptr<f4sim::Board> board;
  std::vector<uint32_t> gpiob_at_main;
};

TEST_F(Buspulse, SetUpLeavesSpi2MasterOnPb13ToPb15AndTheRestOfPortB) {
  start();
  run_frames(1);
  EXPECT_TRUE(board->read32(kApb1enr) & 0x4000) << "SPI2EN";
  EXPECT_TRUE(board->read32(kAhb1enr) & 0x0002) << "GPIOBEN";
  EXPECT_EQ(board->read32(kGpiob + kMODER), with_pins13to15(gpiob_at_main[0], 2, 0b10));
  EXPECT_EQ(board->read32(kGpiob + kOTYPER), with_pins13to15(gpiob_at_main[1], 1, 0));
  EXPECT_EQ(board->read32(kGpiob + kOSPEEDR), with_pins13to15(gpiob_at_main[2], 2, 0b10));
  EXPECT_EQ(board->read32(kGpiob + kPUPDR), with_pins13to15(gpiob_at_main[3], 2, 0b00));
  EXPECT_EQ(board->read32(kGpiob + kAFRL), gpiob_at_main[4]);
  EXPECT_EQ(board->read32(kGpiob + kAFRH), with_pins13to15(gpiob_at_main[5], 4, 5));
  EXPECT_EQ(board->read16(kCR1), 0x034F);
  EXPECT_EQ(board->read16(kCRCPR), 7);
  EXPECT_EQ(board->read16(kI2SCFGR) & SPI_I2SCFGR_I2SMOD, 0) << "SPI mode, not I2S";
}

TEST_F(Buspulse, EveryFrameIs0x5AAndTheBufferIsRefilledEachTimeItEmpties) {
  start();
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
    if (in_block(a, kSpi2)) spi.push_back(a);
  size_t i = 0;
  while (i < spi.size() && !(spi[i].address == kCR1 && spi[i].write && (spi[i].value & 0x40))) ++i;
  ASSERT_LT(i, spi.size()) << "SPE set";
  size_t writes = 0;
  bool overrun_seen = false;
  uint64_t first_overrun_read = 0;
  for (++i; i + 1 < spi.size(); ++i) {
    const f4sim::Access& a = spi[i];
    ASSERT_TRUE(!a.write && a.address == kSR) << "access " << i << " at 0x" << std::hex << a.address;
    const f4sim::Access& next = spi[i + 1];
    if (a.value & SPI_SR_TXE) {
      ASSERT_TRUE(next.write && next.address == kDR && next.width == 2 && next.value == 0x5A) << "after read " << i;
      ++writes;
      ++i;
    } else {
      ASSERT_TRUE(!next.write && next.address == kSR) << "after read " << i;
    }
    if ((a.value & SPI_SR_OVR) && !overrun_seen) {
      overrun_seen = true;
      first_overrun_read = a.at;
      EXPECT_TRUE(a.value & SPI_SR_RXNE);
    }
  }
  EXPECT_GE(writes + 2, frames.size());
  ASSERT_TRUE(overrun_seen) << "nothing reads DR, so the receive side overruns";
  // The overrun comes with the second received frame, not before.
  EXPECT_GT(first_overrun_read, frames[1].at);
  EXPECT_LT(first_overrun_read, frames[2].at + frames[2].length);
  EXPECT_GT(frames.size(), 40u) << "transmission goes on through the overrun";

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
  for (const ClockCase c : {ClockCase{true, 42'000'000, 10'500'000}, ClockCase{false, 16'000'000, 4'000'000}}) {
    SCOPED_TRACE(c.crystal ? "crystal" : "no crystal");
    gpiob_at_main.clear();
    start(c.crystal);
    run_frames(3);
    EXPECT_EQ(board->pclk1_hz(), c.pclk1_hz);
    const uint32_t br = board->read16(kCR1) >> 3 & 7;
    EXPECT_EQ(board->pclk1_hz() >> (br + 1), c.sck_hz);
    // A frame is eight SCK periods, in core clocks.
    EXPECT_EQ(board->spi_frames(2)[1].length, 8ull * board->sysclk_hz() / c.sck_hz);
  }
}

TEST_F(Buspulse, NoConsole) {
  start();
  run_frames(5);
  for (const f4sim::Access& a : board->accesses()) {
    EXPECT_FALSE(in_block(a, kUsart3)) << "USART3 touched at 0x" << std::hex << a.address;
    EXPECT_FALSE(in_block(a, kGpiod)) << "port D touched at 0x" << std::hex << a.address;
  }
  EXPECT_EQ(board->read32(kApb1enr) & 0x40000, 0u) << "USART3EN";
  EXPECT_EQ(board->read32(kAhb1enr) & 0x8, 0u) << "GPIODEN";
  EXPECT_TRUE(board->uart_frames(3).empty());
}

}  // namespace
