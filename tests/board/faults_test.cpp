// Faults the Cortex-M4 takes where a lenient emulator would run on: trapped
// divides and unaligned accesses, the FPU switched off, vectors without the
// Thumb bit, fetches from memory the chip does not have, stores to flash;
// and how repeated faults and lockups are reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "f4sim_command.hpp"
#include "images.hpp"

namespace {

// Provokes faults on the core-faults image and checks that the core reports the right cause at the
// right instruction, or runs on where the access is allowed. The usual path is to set a trap bit
// or pick a bad target, make a call, and let expect_fault() compare the status register, the fault
// list and the handler with what is due. Status bits and list last until a reset, so a second
// fault in one test needs restart() first. The tests at the end run the f4sim program on the same
// image and read its exit status and error text.
constexpr uint32_t kUnalignTrp = 1u << 3, kDiv0Trp = 1u << 4, kUsageFaultEna = 1u << 18;
constexpr uint32_t kFpuOn = 0xFu << 20;  // CP10 and CP11 full access
constexpr uint32_t kIaccviol = 1u << 0, kIbuserr = 1u << 8, kUndefinstr = 1u << 16, kInvstate = 1u << 17,
                   kNocp = 1u << 19, kUnaligned = 1u << 24, kDivbyzero = 1u << 25;
constexpr uint32_t kPgserr = 1u << 7;
constexpr uint32_t kRam = 0x20001000;  // above the image's data, below its stack
constexpr uint32_t kSpareFlash = 0x080F0000;
constexpr int kHardFault = 3, kUsageFault = 6;

struct Faults : ::testing::Test {
  void SetUp() override {
    board.load(f4test::image("core-faults"));
    ASSERT_EQ(board.run(1000).symbol, "park");
  }
  void restart() {
    board.reset();
    // The write falls between the reset and the run, so the image starts up with fault_mode at 0
    // whatever an earlier case left there.
    board.write32(board.symbol("fault_mode"), 0);
    ASSERT_EQ(board.run(1000).symbol, "park");
  }
  // The call faults at `at`: the core enters a handler and stays there.
  void expect_fault(uint32_t function, std::vector<uint32_t> args, uint32_t at, uint32_t cfsr,
                    int handler = kHardFault) {
    // The handler loops instead of returning, so the call cannot come back and throws. The list
    // must hold exactly one fault, so the caller has to start from a board that has had none since
    // its reset.
    EXPECT_THROW(board.call(function, args), f4sim::RunError);
    EXPECT_EQ(board.last_halt().reason, f4sim::Stop::SelfLoop) << board.last_halt().detail;
    EXPECT_EQ(board.last_halt().symbol, "fault_handler");
    EXPECT_EQ(board.read32(chip::SCB_CFSR), cfsr);
    ASSERT_EQ(board.faults().size(), 1u);
    EXPECT_EQ(board.faults()[0].pc, at);
    EXPECT_EQ(board.faults()[0].exception, handler);
    EXPECT_FALSE(board.faults()[0].lockup);
  }
  f4sim::Board board;
};

// A row of the trap table. With cfsr set the fault is due at the function's own address, so the
// instruction under test must be the function's first.
struct Trapped {
  const char* function;
  std::vector<uint32_t> args;
  uint32_t ccr;   // trap bits set before the call
  uint32_t cfsr;  // 0: the instruction completes
};

TEST_F(Faults, TrapsAndAlignmentMakeUsageFaults) {
  // The address accessed is what counts, not the argument: load_word_wide gets the aligned kRam
  // and is still unaligned through its own offset. kRam + 2 is fine for a halfword and misaligned
  // for a word, and a byte load cannot be misaligned.
  const Trapped cases[] = {
      {"divide", {7, 0}, kDiv0Trp, kDivbyzero},
      {"divide_signed", {7, 0}, kDiv0Trp, kDivbyzero},
      {"divide", {7, 0}, 0, 0},
      {"divide", {7, 2}, kDiv0Trp, 0},
      {"load_word", {kRam + 1}, kUnalignTrp, kUnaligned},
      {"load_word_wide", {kRam}, kUnalignTrp, kUnaligned},
      {"load_half", {kRam + 1}, kUnalignTrp, kUnaligned},
      {"store_word", {kRam + 2, 5}, kUnalignTrp, kUnaligned},
      {"store_half", {kRam + 3, 5}, kUnalignTrp, kUnaligned},
      {"load_word", {kRam + 1}, 0, 0},
      {"load_half", {kRam + 2}, kUnalignTrp, 0},
      {"load_byte", {kRam + 1}, kUnalignTrp, 0},
      // Doubleword and multiple transfers need word alignment always.
      {"load_pair", {kRam + 2}, 0, kUnaligned},
      {"store_pair", {kRam + 1, 5}, 0, kUnaligned},
      {"load_multiple", {kRam + 2}, 0, kUnaligned},
      {"store_multiple", {kRam + 1, 5}, 0, kUnaligned},
      {"store_multiple_wide", {kRam + 3, 5}, 0, kUnaligned},
      {"load_pair", {kRam + 4}, 0, 0},
      {"store_multiple_wide", {kRam + 16, 5}, 0, 0},
  };
  for (const Trapped& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " ccr " + std::to_string(c.ccr) + " arg " +
                 std::to_string(c.args[0]));
    restart();
    // The trap bits are added to what the reset left in CCR, which holds other settings too. This
    // has to follow restart(), which clears them.
    board.write32(chip::SCB_CCR, board.read32(chip::SCB_CCR) | c.ccr);
    if (c.cfsr == 0) {
      EXPECT_NO_THROW(board.call(c.function, c.args));
      EXPECT_TRUE(board.faults().empty());
    } else {
      expect_fault(board.symbol(c.function), c.args, board.symbol(c.function), c.cfsr);
    }
  }
}

TEST_F(Faults, AnInstructionItsItBlockSkipsDoesNotFault) {
  board.write32(chip::SCB_CCR, board.read32(chip::SCB_CCR) | kDiv0Trp);
  // The third argument decides whether the divide in the IT block runs: with 0 it is skipped and 7
  // comes back, with 1 it divides 7 by 0.
  EXPECT_EQ(board.call("divide_unless_zero", {7, 0, 0}), 7u);
  EXPECT_TRUE(board.faults().empty());
  expect_fault(board.symbol("divide_unless_zero"), {7, 0, 1}, board.symbol("divide_unless_zero_at"),
               kDivbyzero);
  // The core still stands in the handler, so SP points at the frame, whose first word is r0.
  EXPECT_EQ(board.read32(board.reg(f4sim::SP)), 7u) << "stacked r0: the divide did not complete";
}

TEST_F(Faults, ABreakpointComesBeforeTheFaultOfItsInstruction) {
  board.write32(chip::SCB_CCR, board.read32(chip::SCB_CCR) | kDiv0Trp);
  // branch_to jumps to the address in r0 and leaves r1 alone, so divide starts with 0 as its
  // divisor. Bit 0 of the address keeps the core in Thumb state.
  board.set_reg(0, board.symbol("divide") | 1);
  board.set_reg(1, 0);
  board.set_reg(f4sim::PC, board.symbol("branch_to"));
  board.set_breakpoint(board.symbol("divide"));
  EXPECT_EQ(board.run(1000).reason, f4sim::Stop::Breakpoint);
  EXPECT_TRUE(board.faults().empty());
  EXPECT_EQ(board.run(1000).symbol, "fault_handler");
  ASSERT_EQ(board.faults().size(), 1u);
  EXPECT_EQ(board.faults()[0].pc, board.symbol("divide"));
}

TEST_F(Faults, AnEnabledUsageFaultIsTakenAsItself) {
  // With its own handler enabled the fault is exception 6; left disabled, as in the tests above,
  // it escalates to HardFault, 3.
  board.write32(chip::SCB_SHCSR, kUsageFaultEna);
  board.write32(chip::SCB_CCR, board.read32(chip::SCB_CCR) | kDiv0Trp);
  expect_fault(board.symbol("divide"), {1, 0}, board.symbol("divide"), kDivbyzero, kUsageFault);
}

// The images carry no floating-point code: the instruction goes to RAM.
TEST_F(Faults, FloatingPointNeedsTheCoprocessorsOn) {
  const std::vector<uint8_t> vadd_then_return = {0x30, 0xEE, 0x20, 0x0A, 0x70, 0x47};  // vadd.f32 s0, s0, s1
  board.write(kRam, vadd_then_return);
  expect_fault(kRam, {}, kRam, kNocp);
  // The restart clears the fault but not the code at kRam, which the second call runs again. CPACR
  // is set after it, since a reset turns the coprocessors off.
  restart();
  board.write32(chip::SCB_CPACR, kFpuOn);
  EXPECT_NO_THROW(board.call(kRam));
}

TEST_F(Faults, AnUndefinedInstructionAfterAHintFaults) {
  for (const char* at : {"udf_after_wfe_at", "udf_after_yield_at"}) {
    SCOPED_TRACE(at);
    restart();
    // Dropping the last three characters turns udf_after_wfe_at into udf_after_wfe, the function
    // to call.
    const std::string function(at, std::string(at).size() - 3);
    expect_fault(board.symbol(function), {}, board.symbol(at), kUndefinstr);
  }
}

TEST_F(Faults, FetchesOutsideMemoryFaultByRegion) {
  struct Case {
    uint32_t target;
    uint32_t cfsr;  // IBUSERR where the region may hold code, IACCVIOL where it never may
  };
  const Case cases[] = {
      {0x10010001, kIbuserr},                           // reserved, past the CCM RAM
      {0x30000001, kIbuserr},  {0x20020001, kIbuserr},  // reserved, past SRAM
      {0x40000001, kIaccviol},                          // peripherals: execute never
      {0xA0000001, kIaccviol},                          // device region
      {0xE0001001, kIaccviol},                          // system region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    restart();
    // The targets have bit 0 set so that the fetch fails and not the Thumb state; the fault gives
    // the address without it, 0x30000000 for 0x30000001.
    expect_fault(board.symbol("branch_to"), {c.target}, c.target & ~1u, c.cfsr);
  }
}

// A call by symbol returns to 0x1FFE0001; nothing else does.
TEST_F(Faults, APlainRunHasNoReturnMark) {
  board.set_reg(0, 0x1FFE0001);
  board.set_reg(f4sim::PC, board.symbol("branch_to"));
  const f4sim::Halt h = board.run(1000);
  EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(h.symbol, "fault_handler");
  ASSERT_EQ(board.faults().size(), 1u);
  EXPECT_EQ(board.faults()[0].pc, 0x1FFE0000u);
}

TEST_F(Faults, AVectorWithoutTheThumbBitFaultsOnItsFirstInstruction) {
  const uint32_t reset_handler = board.symbol("Reset_Handler");
  // Entry 1 of the vector table is the reset vector, which the core reads at a reset, hence the
  // reset after the write. Its bit 0 becomes the Thumb state: with 0 the core arrives at
  // Reset_Handler but cannot run it.
  board.write32(chip::FLASH_BASE + 4, reset_handler & ~1u);
  board.reset();
  const f4sim::Halt h = board.run(1000);
  EXPECT_EQ(h.symbol, "fault_handler");
  EXPECT_EQ(board.read32(chip::SCB_CFSR), kInvstate);
  ASSERT_EQ(board.faults().size(), 1u);
  EXPECT_EQ(board.faults()[0].pc, reset_handler);
}

TEST_F(Faults, AHardFaultVectorThatCannotRunLocksTheCoreUp) {
  for (uint32_t vector : {board.symbol("fault_handler") & ~1u, 0u}) {
    SCOPED_TRACE(vector);
    // Offset 0xC is entry 3, HardFault. Neither value has bit 0 set, so the handler's first
    // instruction faults at HardFault priority and the core locks up. restart() still reaches park
    // because the start-up takes no fault.
    board.write32(chip::FLASH_BASE + 0xC, vector);
    restart();
    EXPECT_THROW(board.call("branch_to", {0x30000001}), f4sim::RunError);
    const f4sim::Halt& h = board.last_halt();
    EXPECT_EQ(h.reason, f4sim::Stop::Fault);
    EXPECT_EQ(h.detail.rfind("lockup", 0), 0u) << h.detail;
    EXPECT_EQ(h.pc, vector);
    ASSERT_EQ(board.faults().size(), 2u);
    EXPECT_TRUE(board.faults()[1].lockup);
    EXPECT_LT(board.instructions(), 1000u) << "the image does not restart from 0";
  }
}

TEST_F(Faults, AStoreToFlashChangesNothingAndTheInterfaceFlagsIt) {
  for (uint32_t address : {kSpareFlash, kSpareFlash - chip::FLASH_BASE}) {
    SCOPED_TRACE(address);
    restart();
    EXPECT_EQ(board.read32(chip::FLASH_SR) & kPgserr, 0u);
    EXPECT_NO_THROW(board.call("store_word", {address, 0x12345678}));
    EXPECT_EQ(board.read32(kSpareFlash), 0xFFFFFFFFu);
    EXPECT_TRUE(board.faults().empty()) << "not a bus error";
    EXPECT_EQ(board.read32(chip::FLASH_SR) & kPgserr, kPgserr);
    board.write32(chip::FLASH_SR, kPgserr);  // write 1 to clear
    EXPECT_EQ(board.read32(chip::FLASH_SR) & kPgserr, 0u);
  }
}

TEST_F(Faults, TheBoardsWritesToFlashReachTheCodeTheCoreRuns) {
  const uint32_t at = board.symbol("returns_one");
  // This first call counts: the core has now run the old instruction, so a translation kept from
  // it would still give 1 after the write.
  EXPECT_EQ(board.call("returns_one"), 1u);
  board.write16(at, 0x202A);  // movs r0, #42
  EXPECT_EQ(board.call("returns_one"), 42u);
  // 0x2007 sets bits that are 0 in 0x202A, so the board's writes are not bound by the rule that
  // programming flash only clears bits.
  board.write16(at - chip::FLASH_BASE, 0x2007);  // movs r0, #7, through the alias at 0
  EXPECT_EQ(board.read16(at), 0x2007u);
  EXPECT_EQ(board.call("returns_one"), 7u);
}

TEST_F(Faults, ARepeatedFaultIsKeptOnceWithItsCount) {
  // The card's first word gives the image its mode, so the card goes in before the reset. In mode
  // 1 the same instruction faults over and over, and the run ends on its budget.
  board.load_card(std::vector<uint8_t>{1, 0, 0, 0});
  board.reset();
  EXPECT_EQ(board.run(100'000).reason, f4sim::Stop::Budget);
  ASSERT_EQ(board.faults().size(), 1u);
  EXPECT_EQ(board.faults()[0].pc, board.symbol("repeated_at"));
  EXPECT_GT(board.faults()[0].count, 1000u);
}

TEST_F(Faults, TheFaultListHasACeiling) {
  board.write32(board.symbol("fault_mode"), 2);  // the handler skips the faulting load
  board.call("fault_sled");
  const auto& faults = board.faults();
  // The list stops growing short of 300 entries, yet the faults beyond that must still be added to
  // some count, so the sum over the entries is what has to match.
  EXPECT_LT(faults.size(), 300u);
  uint64_t total = 0;
  for (const f4sim::FaultEvent& f : faults) total += f.count;
  EXPECT_EQ(total, 300u) << "none lost from the count";
}

TEST_F(Faults, FaultmaskInThreadModeLocksUpOutsideAnyHandler) {
  // FAULTMASK raises the core to HardFault's priority, so a fault under it cannot be taken and
  // locks the core up where it stands, in thread mode.
  board.load_card(std::vector<uint8_t>{2, 0, 0, 0});
  board.reset();
  const f4sim::Halt h = board.run(1000);
  EXPECT_EQ(h.reason, f4sim::Stop::Fault);
  EXPECT_EQ(h.symbol, "lockup_in_thread");
  EXPECT_NE(h.detail.find("FAULTMASK"), std::string::npos) << h.detail;
  EXPECT_EQ(h.detail.find("handler"), std::string::npos) << h.detail;
}

// f4sim on the same image.
f4test::F4simOutcome f4sim(const std::string& arguments, const std::string& wrapper = "") {
  return f4test::run_f4sim(arguments + " " + f4test::image("core-faults"), wrapper);
}

// The image's mode comes from a four-byte card.
f4test::F4simOutcome f4sim_with_mode(uint8_t mode) {
  const std::string card = ::testing::TempDir() + "faults-card-" + std::to_string(getpid());
  const char word[4] = {static_cast<char>(mode), 0, 0, 0};
  // The stream is a temporary, closed and flushed at the end of this statement, before f4sim opens
  // the card.
  std::ofstream(card, std::ios::binary).write(word, sizeof word);
  const f4test::F4simOutcome r = f4sim("--max-instructions 200000 --card " + card);
  std::remove(card.c_str());
  return r;
}

TEST(FaultReport, F4simPrintsARepeatedFaultOnceWithItsCount) {
  const f4test::F4simOutcome r = f4sim_with_mode(1);
  EXPECT_EQ(r.status, 1);
  size_t lines = 0;
  for (size_t at = r.err.find("fault at"); at != std::string::npos; at = r.err.find("fault at", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.err;
  EXPECT_NE(r.err.find(" times"), std::string::npos) << r.err;
}

TEST(FaultReport, F4simReportsALockupAsALockup) {
  const f4test::F4simOutcome r = f4sim_with_mode(2);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lockup"), std::string::npos) << r.err;
  // In mode 2 no handler is entered, so the report must not speak of HardFault.
  EXPECT_EQ(r.err.find("HardFault"), std::string::npos) << r.err;
}

// The translator's code buffer does not fit in 512 MiB of address space.
TEST(FaultReport, F4simSaysWhenTheTranslatorGetsNoMemory) {
  // 536870912 is 512 * 1024 * 1024. The space at the end is needed, as run_f4sim puts the wrapper
  // straight before the program's path.
  const f4test::F4simOutcome r = f4sim("", "prlimit --as=536870912 ");
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("out of host memory"), std::string::npos) << r.err;
}

}  // namespace
