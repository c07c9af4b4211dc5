// The blink image on the board: port D's accesses, pin levels, the delay.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"

namespace {

using namespace chip;

constexpr uint32_t kModer = GPIOD + GPIO_MODER, kOtyper = GPIOD + GPIO_OTYPER, kOdr = GPIOD + GPIO_ODR;
constexpr uint32_t kBsrrl = GPIOD + GPIO_BSRRL, kBsrrh = GPIOD + GPIO_BSRRH;
constexpr uint16_t kLed[4] = {0x1000, 0x2000, 0x4000, 0x8000};
constexpr int kSteps = 13;  // three full rounds and the start of a fourth
constexpr uint64_t kStartBudget = 20'000'000;
constexpr uint64_t kStepBudget = 20'000'000;

bool on_port_d(const f4sim::Access& a) { return a.address >= GPIOD && a.address < GPIOD + GPIO_STRIDE; }

struct Blink : ::testing::Test {
  void TearDown() override {
    f4test::expect_nothing_unmodelled(board, {f4test::console_enabled_before_its_rate});
  }
  void SetUp() override {
    board.load(f4test::image("blink"));
    const f4sim::Halt h = board.run_to("main", kStartBudget);
    ASSERT_EQ(h.reason, f4sim::Stop::Breakpoint) << h.detail;
    board.clear_breakpoints();
    moder_at_main = board.read32(kModer);
    otyper_at_main = board.read32(kOtyper);
    odr_at_main = board.read32(kOdr);
    changes_at_main = board.pin_changes().size();
    pd8_at_main = board.pin('D', 8);
    pd9_at_main = board.pin('D', 9);
    board.clear_accesses();
  }

  // Port D's accesses by the core since main started.
  std::vector<f4sim::Access> port_d() const {
    std::vector<f4sim::Access> out;
    for (const f4sim::Access& a : board.accesses())
      if (on_port_d(a)) out.push_back(a);
    return out;
  }

  // Runs until port D has seen `writes` writes to BSRR since main started.
  void run_until_bsrr_writes(size_t writes) {
    auto count = [&] {
      size_t n = 0;
      for (const f4sim::Access& a : port_d()) n += a.write && (a.address == kBsrrl || a.address == kBsrrh);
      return n;
    };
    for (int chunk = 0; count() < writes && chunk < kSteps * 100; ++chunk) board.run(kStepBudget / 100);
    ASSERT_GE(count(), writes);
  }

  f4sim::Board board;
  uint32_t moder_at_main = 0, otyper_at_main = 0, odr_at_main = 0;
  size_t changes_at_main = 0;
  bool pd8_at_main = false, pd9_at_main = false;
};

TEST_F(Blink, LedsBecomePushPullOutputsAndNothingElseOfPortDChanges) {
  run_until_bsrr_writes(1);
  uint32_t moder = moder_at_main;
  for (int pin = 12; pin <= 15; ++pin) moder = (moder & ~(3u << 2 * pin)) | 1u << 2 * pin;
  EXPECT_EQ(board.read32(kModer), moder);
  EXPECT_EQ(board.read32(kOtyper), otyper_at_main & ~0xF000u);
  EXPECT_EQ(moder_at_main >> 16 & 0xF, 0xAu) << "console pins PD8 and PD9 in alternate-function mode";
}

TEST_F(Blink, EachStepIsFourSingleBitWritesInTableOrder) {
  run_until_bsrr_writes(4 * kSteps);
  std::vector<f4sim::Access> d = port_d();

  // The set-up before the loop only touches MODER and OTYPER; from the first
  // BSRR write on, port D sees nothing but BSRR writes.
  size_t first = 0;
  while (first < d.size() &&
         !(d[first].write && (d[first].address == kBsrrl || d[first].address == kBsrrh))) {
    EXPECT_TRUE(d[first].address == kModer || d[first].address == kOtyper) << std::hex << d[first].address;
    ++first;
  }
  ASSERT_GE(d.size() - first, size_t(4 * kSteps));
  for (int step = 0; step < kSteps; ++step) {
    const int lit = step % 4;
    for (int w = 0; w < 4; ++w) {
      const f4sim::Access& a = d[first + 4 * step + w];
      SCOPED_TRACE("step " + std::to_string(step + 1) + " write " + std::to_string(w + 1));
      EXPECT_TRUE(a.write);
      EXPECT_EQ(a.width, 2);
      EXPECT_EQ(a.address, w == lit ? kBsrrl : kBsrrh);
      EXPECT_EQ(a.value, kLed[w]);
    }
  }
  for (size_t i = first; i < d.size(); ++i) {
    EXPECT_TRUE(d[i].write && d[i].width == 2 && (d[i].address == kBsrrl || d[i].address == kBsrrh))
        << "access " << i << " to 0x" << std::hex << d[i].address;
  }
}

TEST_F(Blink, FirstChangeComesAfterOneFullDelay) {
  run_until_bsrr_writes(1);
  uint64_t first_write = 0;
  for (const f4sim::Access& a : port_d())
    if (a.write && (a.address == kBsrrl || a.address == kBsrrh)) {
      first_write = a.at;
      break;
    }

  // Run a fresh board to just past that write: the step's counter, in
  // main's frame, holds its end value 0x100000 then.
  f4sim::Board fresh;
  fresh.load(f4test::image("blink"));
  ASSERT_EQ(fresh.run_to("main", kStartBudget).reason, f4sim::Stop::Breakpoint);
  const uint32_t sp_main = fresh.reg(f4sim::SP);
  fresh.clear_breakpoints();
  fresh.run(first_write + 1 - fresh.instructions());
  int counters = 0;
  for (uint32_t a = sp_main - 64; a < sp_main; a += 4) counters += fresh.read32(a) == 0x100000;
  EXPECT_EQ(counters, 1) << "one counter at 0x100000 in main's frame";

  // And the first change is PD12 going high; PD13 to PD15 stay low.
  const std::vector<f4sim::PinChange>& changes = board.pin_changes();
  ASSERT_GT(changes.size(), changes_at_main);
  EXPECT_EQ(changes[changes_at_main].port, 'D');
  EXPECT_EQ(changes[changes_at_main].pin, 12);
  EXPECT_TRUE(changes[changes_at_main].level);
  EXPECT_GE(changes[changes_at_main].at, first_write);
  EXPECT_EQ(odr_at_main & 0xF000, 0u);
}

TEST_F(Blink, ExactlyOneLedIsLitAfterEachStepAndTheRestStays) {
  run_until_bsrr_writes(4 * kSteps);
  std::vector<f4sim::Access> d = port_d();
  std::vector<uint64_t> step_ends;
  int writes = 0;
  for (const f4sim::Access& a : d)
    if (a.write && (a.address == kBsrrl || a.address == kBsrrh) && ++writes % 4 == 0)
      step_ends.push_back(a.at);
  ASSERT_GE(step_ends.size(), size_t(kSteps));

  // Replay the pin changes since main: levels of every pin at each step's end.
  const std::vector<f4sim::PinChange>& changes = board.pin_changes();
  uint32_t odr = odr_at_main;
  size_t next = changes_at_main;
  for (int step = 0; step < kSteps; ++step) {
    for (; next < changes.size() && changes[next].at <= step_ends[step]; ++next) {
      const f4sim::PinChange& c = changes[next];
      ASSERT_EQ(c.port, 'D') << "a pin of port " << c.port << " changed";
      ASSERT_GE(c.pin, 12) << "PD" << int(c.pin) << " changed";
      odr = c.level ? odr | 1u << c.pin : odr & ~(1u << c.pin);
    }
    EXPECT_EQ(odr & 0xF000, uint32_t(kLed[step % 4])) << "after step " << step + 1;
    EXPECT_EQ(odr & ~0xF000u, odr_at_main & ~0xF000u) << "after step " << step + 1;
  }
  EXPECT_EQ(board.read32(kOdr) & ~0xF000u, odr_at_main & ~0xF000u);
  EXPECT_EQ(board.pin('D', 8), pd8_at_main);
  EXPECT_EQ(board.pin('D', 9), pd9_at_main);

  // Guest instructions per step, for the record.
  RecordProperty("instructions_per_step", std::to_string(step_ends[kSteps - 1] - step_ends[kSteps - 2]));
  std::printf("blink: %llu instructions per step\n",
              static_cast<unsigned long long>(step_ends[kSteps - 1] - step_ends[kSteps - 2]));
}

}  // namespace
