// From reset to main: .data copied and .bss cleared before the clock set-up,
// SystemInit, __init_fs, bsp_init and main called in that order with the
// stack untouched, nothing constructed, and a defined end after main.
#include <string>
#include <vector>

#include "chip.hpp"

namespace {

constexpr uint32_t kPattern = 0xA5A5A5A5;
constexpr uint64_t kBudget = 2'000'000;

// Loads an image and fills all of SRAM with a pattern before the reset, so
// that every store of the reset sequence shows.
void load_over_pattern(f4sim::Board& board, const std::string& image) {
  board.load(f4test::image(image));
  board.write(chip::SRAM_BASE, std::vector<uint8_t>(chip::stack_top - chip::SRAM_BASE, 0xA5));
  board.reset();
}

// The first word in [from, to) that no longer holds the pattern, or
// `to` when the whole range holds the pattern.
uint32_t first_changed_word(f4sim::Board& board, uint32_t from, uint32_t to) {
  for (uint32_t a = from; a < to; a += 4)
    if (board.read32(a) != kPattern) return a;
  return to;
}

TEST(ResetSequence, DataCopiedAndBssClearedBeforeSystemInit) {
  f4sim::Board board;
  load_over_pattern(board, "startup-probe");
  const f4sim::Halt halt = board.run_to("SystemInit", kBudget);
  ASSERT_EQ(halt.reason, f4sim::Stop::Breakpoint) << halt.detail;

  const uint32_t sdata = board.symbol("_sdata"), edata = board.symbol("_edata");
  const uint32_t sbss = board.symbol("_sbss"), ebss = board.symbol("_ebss");
  ASSERT_LT(sdata, edata);
  ASSERT_LT(sbss, ebss);
  EXPECT_EQ(board.read(sdata, edata - sdata), board.read(board.symbol("_sidata"), edata - sdata));
  EXPECT_EQ(board.read32(board.symbol("probe_data") + 8), 0x33333333u);
  EXPECT_EQ(board.read8(board.symbol("probe_data_byte")), 0x5A);
  EXPECT_EQ(board.read32(board.symbol("OSC0")), 8000000u) << "the clock code's first read";
  EXPECT_EQ(board.read(sbss, ebss - sbss), std::vector<uint8_t>(ebss - sbss, 0));
  // Nothing above the data, and nothing pushed: the clock tree is still the reset one.
  EXPECT_EQ(first_changed_word(board, ebss, chip::stack_top), chip::stack_top);
  EXPECT_EQ(board.reg(f4sim::SP), chip::stack_top);
  EXPECT_EQ(board.read32(chip::RCC_CFGR), 0u);
}

// The board values come out of .data and .bss like every other global, in
// every image, read or not; VREF0 is the single-precision 3.3.
TEST(ResetSequence, BoardValuesHoldTheirFirstValues) {
  struct Value {
    const char* name;
    uint32_t bits;
  };
  for (const char* image : {"startup-probe", "memcard", "blink", "buspulse"}) {
    SCOPED_TRACE(image);
    f4sim::Board board;
    load_over_pattern(board, image);
    ASSERT_EQ(board.run_to("main", kBudget).reason, f4sim::Stop::Breakpoint);
    for (const Value& v : {Value{"OSC0", 8000000}, Value{"INTOSC", 4000000}, Value{"RTCOSC", 32768},
                           Value{"currentCpuFreq", 0}, Value{"VREF0", 0x40533333}}) {
      ASSERT_TRUE(board.find_symbol(v.name).has_value()) << v.name;
      EXPECT_EQ(board.read32(board.symbol(v.name)), v.bits) << v.name;
    }
  }
}

// Empty .data and .bss: both loops test before they store, so SRAM below the
// stack keeps every byte it had.
TEST(ResetSequence, EmptyDataAndBssStoreNothing) {
  for (const char* image : {"startup-empty", "startup-minimal"}) {
    SCOPED_TRACE(image);
    f4sim::Board board;
    load_over_pattern(board, image);
    ASSERT_EQ(board.symbol("_sdata"), board.symbol("_edata"));
    ASSERT_EQ(board.symbol("_sbss"), board.symbol("_ebss"));
    ASSERT_EQ(board.run_to("main", kBudget).reason, f4sim::Stop::Breakpoint);
    EXPECT_EQ(first_changed_word(board, chip::SRAM_BASE, board.lowest_sp()), board.lowest_sp());
    EXPECT_EQ(board.reg(f4sim::SP), chip::stack_top);
  }
}

// Each step starts only once the one before it has returned; main starts
// with the stack pointer the core loaded from word 0.
TEST(ResetSequence, CallsSystemInitInitFsBspInitMainInOrder) {
  f4sim::Board board;
  board.load(f4test::image("startup-probe"));
  const std::vector<std::string> steps = {"SystemInit", "__init_fs", "bsp_init", "main"};
  for (const std::string& step : steps) board.set_breakpoint(board.symbol(step));

  std::vector<std::string> reached;
  for (size_t i = 0; i < steps.size(); ++i) {
    const f4sim::Halt halt = board.run(kBudget);
    if (halt.reason != f4sim::Stop::Breakpoint) break;
    reached.push_back(halt.symbol);
    EXPECT_EQ(board.reg(f4sim::SP), chip::stack_top) << "at " << halt.symbol;
  }
  EXPECT_EQ(reached, steps);
  EXPECT_EQ(board.read32(board.symbol("probe_init_fs_calls")), 1u);
}

TEST(ResetSequence, SystemInitHasFinishedWhenTheDescriptorTablesAreSetUp) {
  f4sim::Board board;
  board.load(f4test::image("startup-probe"));
  ASSERT_EQ(board.run_to("__init_fs", kBudget).reason, f4sim::Stop::Breakpoint);
  EXPECT_EQ(board.read32(chip::SCB_VTOR), chip::FLASH_BASE);
  EXPECT_EQ(board.sysclk_hz(), 168'000'000u);
}

// No constructor table is walked: the object is in the image's table, yet
// its memory holds only what the clear left, before and after main.
TEST(ResetSequence, GlobalWithConstructorStaysUnconstructed) {
  f4sim::Board board;
  board.load(f4test::image("startup-probe"));
  ASSERT_GT(board.symbol("__init_array_end"), board.symbol("__init_array_start"));
  const uint32_t object = board.symbol("probe_constructed");
  ASSERT_EQ(board.run_to("main", kBudget).reason, f4sim::Stop::Breakpoint);
  EXPECT_EQ(board.read32(object), 0u);
  board.run(kBudget);
  EXPECT_EQ(board.read32(object), 0u);
}

// After main returns the handler stops in a loop of its own, with the stack
// back where it started.
TEST(ResetSequence, ReturnFromMainEndsInLoopAfterMain) {
  f4sim::Board board;
  board.load(f4test::image("startup-minimal"));
  const f4sim::Halt halt = board.run(kBudget);
  EXPECT_EQ(halt.reason, f4sim::Stop::SelfLoop) << halt.detail;
  EXPECT_EQ(halt.symbol, "Reset_Handler");
  const auto label = board.find_symbol("LoopAfterMain");
  ASSERT_TRUE(label);
  EXPECT_EQ(halt.pc, *label);
  EXPECT_EQ(board.reg(f4sim::SP), chip::stack_top);
}

// The switch for images without the support library drops exactly the two
// calls: the minimal image is built with it.
TEST(ResetSequence, WithoutSupportCallsOnlySystemInitAndMainRun) {
  f4sim::Board board;
  board.load(f4test::image("startup-minimal"));
  EXPECT_FALSE(board.find_symbol("__init_fs"));
  EXPECT_FALSE(board.find_symbol("bsp_init"));
  ASSERT_EQ(board.run_to("main", kBudget).reason, f4sim::Stop::Breakpoint);
  EXPECT_EQ(board.sysclk_hz(), 168'000'000u) << "SystemInit ran";
}

// The FPU stays off: nothing in the reset sequence touches CPACR.
TEST(ResetSequence, LeavesCoprocessorAccessAlone) {
  for (const char* image : {"startup-probe", "support-test"}) {
    SCOPED_TRACE(image);
    f4sim::Board board;
    chip::boot_to_main(board, image);
    for (const f4sim::Access& a : board.accesses())
      EXPECT_NE(a.address & ~3u, chip::SCB_CPACR) << "at " << a.at;
    EXPECT_EQ(board.read32(chip::SCB_CPACR), 0u);
  }
}

}  // namespace
