// The core on its own test image: reset, exact instruction counts, budgets,
// breakpoints, self-loops, calls and the lowest stack pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

// Drives a simulated board through whole runs, single calls and direct register or memory access,
// and checks the core's work down to the exact instruction. Every test gets a new board holding
// the board-core image, just reset and not yet run. A run ends in a Halt with its reason, place
// and instruction count; a call gives back r0, or throws RunError and leaves the details in
// last_halt().
constexpr uint32_t kStackTop = 0x20020000;  // _estack of the image

struct Core : ::testing::Test {
  void SetUp() override { board.load(f4test::image("board-core")); }
  f4sim::Board board;
};

TEST_F(Core, ResetTakesSpAndPcFromTheVectorsAndMainEndsInTheParkingLoop) {
  EXPECT_EQ(board.reg(f4sim::SP), kStackTop);
  EXPECT_EQ(board.reg(f4sim::PC), board.symbol("Reset_Handler"));
  EXPECT_EQ(board.reg(f4sim::XPSR) & (1u << 24), 1u << 24) << "Thumb state";
  EXPECT_EQ(board.instructions(), 0u);
  EXPECT_EQ(board.lowest_sp(), kStackTop);

  const f4sim::Halt h = board.run(100'000);
  EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(h.symbol, "park");
  EXPECT_EQ(h.pc, board.symbol("park"));
  EXPECT_EQ(h.instructions, board.instructions());

  // Going on from there halts at once, costing nothing.
  const uint64_t before = board.instructions();
  EXPECT_EQ(board.run(100).reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(board.instructions(), before);
}

TEST_F(Core, InstructionCountsAreExact) {
  struct Case {
    const char* function;
    std::vector<uint32_t> args;
    uint64_t instructions;
  };
  // count_down spends two instructions a round, subs and bne, and one on its return: 2 * 1 + 1 = 3
  // for one round, 2 * 1000 + 1 = 2001 for a thousand.
  const Case cases[] = {
      {"ten_instructions", {}, 10},
      {"count_down", {1}, 3},
      {"count_down", {1000}, 2001},
  };
  for (const Case& c : cases) {
    const uint64_t before = board.instructions();
    board.call(c.function, c.args);
    EXPECT_EQ(board.instructions() - before, c.instructions) << c.function << " " << c.args[0];
  }
}

TEST_F(Core, ABudgetStopsBeforeTheNextInstructionAndSlicesAddUp) {
  // The call is set up by hand so that it can be cut into slices. Bit 0 of LR is the Thumb bit:
  // without it the return to park would fault.
  board.set_reg(0, 500);
  board.set_reg(f4sim::PC, board.symbol("count_down"));
  board.set_reg(f4sim::LR, board.symbol("park") | 1);
  f4sim::Halt h = board.run(7);
  EXPECT_EQ(h.reason, f4sim::Stop::Budget);
  EXPECT_EQ(board.instructions(), 7u);
  EXPECT_EQ(board.reg(0), 500u - 4) << "seven instructions: four subs, three bne";
  EXPECT_EQ(board.run(0).reason, f4sim::Stop::Budget);
  EXPECT_EQ(board.instructions(), 7u);

  // Many odd slices end where one straight run ends.
  while ((h = board.run(13)).reason == f4sim::Stop::Budget) {
  }
  // From 7 on, 76 slices of 13 reach 995, and the 77th ends early after 7 more: 995 + 7 = 1002.
  EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(h.symbol, "park");
  EXPECT_EQ(board.instructions(), 2u * 500 + 1 + 1) << "count_down, then park once";
}

TEST_F(Core, RunToStopsBeforeTheSymbolAndARunResumesPastIt) {
  const f4sim::Halt h = board.run_to("main", 10'000);
  ASSERT_EQ(h.reason, f4sim::Stop::Breakpoint);
  EXPECT_EQ(h.pc, board.symbol("main"));
  EXPECT_EQ(h.symbol, "main");
  const uint64_t at_main = board.instructions();

  // The core already stands on main. This breakpoint must not stop the next run before it has
  // moved, and the one on park is reported ahead of the self-loop there.
  board.set_breakpoint(board.symbol("main"));
  board.set_breakpoint(board.symbol("park"));
  const f4sim::Halt next = board.run(10'000);
  EXPECT_EQ(next.reason, f4sim::Stop::Breakpoint);
  EXPECT_EQ(next.pc, board.symbol("park"));
  EXPECT_GT(board.instructions(), at_main);
  board.clear_breakpoints();
  EXPECT_EQ(board.run(10'000).reason, f4sim::Stop::SelfLoop);
}

// The AAPCS puts the first four arguments in r0 to r3 and the rest on the stack. The function
// weights its arguments 1 to 6, so swapping two of them would change the sum, 654321.
TEST_F(Core, CallPassesSixArgumentsTheAapcsWay) {
  EXPECT_EQ(board.call("sum_of_six", {1, 10, 100, 1000, 10000, 100000}),
            1u + 20 + 300 + 4000 + 50000 + 600000);
  EXPECT_EQ(static_cast<int32_t>(board.call("sum_of_six", {0, 0, 0, 0, 0xFFFFFFFF, 0})), -5);

  // Five arguments: the fifth at [SP], SP 8-byte aligned at the call, and
  // SP and PC back where they were afterwards.
  const uint32_t sp = board.reg(f4sim::SP), pc = board.reg(f4sim::PC);
  const uint32_t at_entry = board.call("sp_at_entry", {1, 2, 3, 4, 0xCAFE0005});
  EXPECT_EQ(at_entry % 8, 0u);
  EXPECT_LT(at_entry, sp);
  EXPECT_EQ(board.read32(at_entry), 0xCAFE0005u);
  EXPECT_EQ(board.reg(f4sim::SP), sp);
  EXPECT_EQ(board.reg(f4sim::PC), pc);
}

TEST_F(Core, ACallThatDoesNotReturnThrowsAndTellsWhere) {
  board.set_reg(f4sim::SP, kStackTop);
  // A million rounds need 2,000,001 instructions, far over the budget of 1000, so the core is
  // still inside count_down when the call gives up.
  EXPECT_THROW(board.call("count_down", {1'000'000}, 1000), f4sim::RunError);
  EXPECT_EQ(board.last_halt().reason, f4sim::Stop::Budget);
  EXPECT_EQ(board.last_halt().symbol, "count_down");
  EXPECT_THROW(board.call("no_such_function"), f4sim::RunError);
}

TEST_F(Core, LowestStackPointerFollowsEveryWayOfLoweringIt) {
  struct Case {
    const char* function;
    uint32_t drop;
  };
  const Case cases[] = {
      {"drop_20_push", 20},         {"drop_32_push_sub", 32}, {"drop_36_push_wide", 36},
      {"drop_1024_sub_wide", 1024}, {"drop_292_subw", 292},   {"drop_4_str_pre", 4},
      {"drop_16_strd", 16},         {"drop_48_mov", 48},      {"drop_20_nested", 20},
  };
  for (const Case& c : cases) {
    // The lowest SP is a minimum kept since the reset: without a reset here the 1024 of one case
    // would hide the 292 of the next.
    board.reset();
    board.call(c.function);
    EXPECT_EQ(kStackTop - board.lowest_sp(), c.drop) << c.function;
  }
}

TEST_F(Core, WfiSleepsUntilAnExceptionIsPendingAndOtherHintsGoOn) {
  EXPECT_EQ(board.call("wait_hints"), 7u);
  // With nothing pending to wake the core, the wfi ends the run as a self-loop; the detail text
  // tells it apart from a branch to itself.
  EXPECT_THROW(board.call("sleep"), f4sim::RunError);
  EXPECT_EQ(board.last_halt().reason, f4sim::Stop::SelfLoop);
  EXPECT_NE(board.last_halt().detail.find("wfi"), std::string::npos);

  // A pending interrupt wakes the core even while PRIMASK keeps it from being taken.
  board.reset();
  board.write32(chip::NVIC_ISER0, 1);  // interrupt 0
  board.set_reg(f4sim::PRIMASK, 1);
  // pend() takes exception numbers, and interrupt 0 is exception 16.
  board.pend(16);
  EXPECT_NO_THROW(board.call("sleep"));
}

TEST_F(Core, ASystemResetRequestRestartsTheImageAndTimeGoesOn) {
  board.run(10'000);
  const uint64_t parked = board.instructions();
  board.write32(chip::SCB_AIRCR, 0x00000004);  // without its key: ignored
  EXPECT_EQ(board.run(100).instructions, parked);
  board.write32(chip::SCB_AIRCR, 0x05FA0004);  // VECTKEY, SYSRESETREQ
  // This reset does not clear the instruction counter, so a second start-up of the same length
  // doubles it.
  const f4sim::Halt h = board.run(10'000);
  EXPECT_EQ(h.symbol, "park");
  EXPECT_EQ(h.instructions, 2 * parked) << "the start-up ran once more";
}

TEST_F(Core, MemoryAndSymbols) {
  const uint32_t log = board.symbol("irq_log");
  EXPECT_EQ(board.symbol_size("irq_log"), 64u);
  board.write32(log, 0x11223344);
  // Memory is little-endian: the bytes from log on are 44 33 22 11, so the halfword two bytes up
  // is 0x1122.
  EXPECT_EQ(board.read16(log + 2), 0x1122u);
  EXPECT_EQ(board.read8(log), 0x44u);
  EXPECT_EQ(board.symbol_at(log + 5), "irq_log");
  EXPECT_EQ(board.symbol_at(board.symbol("count_down") + 2), "count_down");
  EXPECT_EQ(board.find_symbol("_estack"), kStackTop);
  // Flash answers at 0 as well (boot from flash), and nothing at 0x30000000.
  EXPECT_EQ(board.read32(0), board.read32(chip::FLASH_BASE));
  EXPECT_THROW(board.read32(0x30000000), f4sim::RunError);
}

}  // namespace
