// Exceptions on the board: entry and return of an svc, faults escalating to
// HardFault, lockup, and interrupts pended by number with their priorities.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

// Makes the core take exceptions and checks what it stacks, which handler runs and in what order.
// The evidence comes from two sides: the image's handlers leave records in RAM, which word() and
// irq_log() read back, and the board gives its registers, fault list and last halt. A test begins
// parked after start-up with the records cleared, and calls restart() when it needs them empty
// again. Interrupts are enabled and pended from outside while the core stands still, and are taken
// during the next call.
constexpr uint32_t kForced = 1u << 30;
constexpr uint32_t kThumb = 1u << 24, kRealigned = 1u << 9;
constexpr int kSvcall = 11, kHardFault = 3, kNmi = 2, kFirstIrq = 16;

struct Exceptions : ::testing::Test {
  void SetUp() override {
    board.load(f4test::image("board-core"));
    restart();
  }
  // From reset through the image's start-up (it clears the records) to its parking loop.
  void restart() {
    board.reset();
    ASSERT_EQ(board.run(10'000).symbol, "park");
  }

  uint32_t word(const char* symbol, int index) { return board.read32(board.symbol(symbol) + 4 * index); }
  std::vector<uint32_t> irq_log() {
    std::vector<uint32_t> log;
    for (uint32_t i = 0; i < board.read32(board.symbol("irq_count")); ++i) log.push_back(word("irq_log", i));
    return log;
  }
  void enable_irq(int n, uint8_t priority = 0) {
    // ISER0 has one enable bit for each of interrupts 0 to 31, and IPR0 begins an array with one
    // priority byte per interrupt, so n must stay below 32.
    board.write32(chip::NVIC_ISER0, board.read32(chip::NVIC_ISER0) | 1u << n);
    board.write8(chip::NVIC_IPR0 + n, priority);
  }

  f4sim::Board board;
};

TEST_F(Exceptions, SvcStacksEightWordsAndReturnsThroughExcReturn) {
  EXPECT_EQ(board.call("do_svc", {1, 2, 3, 4}), 101u) << "r0 comes back from the frame";
  EXPECT_EQ(word("svc_seen", 0), uint32_t(kSvcall)) << "IPSR in the handler";
  EXPECT_EQ(word("svc_seen", 1), 0xFFFFFFF9u) << "thread mode, main stack";
  // svc_seen holds, in order, IPSR, EXC_RETURN, the frame's address, SP before the svc and SP
  // after the return.
  const uint32_t sp = word("svc_seen", 3), frame = word("svc_seen", 2);
  ASSERT_EQ(sp % 8, 0u);
  EXPECT_EQ(frame, sp - 32);
  // The frame is r0 to r3, r12, LR, PC and xPSR, 32 bytes in all. Its first word is 101 and no
  // longer 1, since the handler's result went there for the return to load into r0.
  const uint32_t expected[] = {101, 2, 3, 4, 0x12121212};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(board.read32(frame + 4 * i), expected[i]) << "word " << i;
  EXPECT_EQ(board.read32(frame + 24), board.symbol("after_svc")) << "return address";
  const uint32_t xpsr = board.read32(frame + 28);
  EXPECT_EQ(xpsr & (kThumb | kRealigned | 0x1FF), kThumb);
  EXPECT_EQ(board.current_exception(), 0);
  EXPECT_LE(board.lowest_sp(), frame);
}

TEST_F(Exceptions, AMisalignedStackIsRealignedAndRestored) {
  EXPECT_EQ(board.call("do_svc_misaligned", {7}), 107u);
  const uint32_t sp = word("svc_seen", 3), frame = word("svc_seen", 2);
  ASSERT_EQ(sp % 8, 4u);
  // Eight words take 32 bytes, and 4 bytes of padding bring the frame down to an 8-byte boundary.
  // Bit 9 of the stacked xPSR records the padding so that the return can take it off again.
  EXPECT_EQ(frame, sp - 36);
  EXPECT_EQ(board.read32(frame + 24), board.symbol("after_misaligned_svc"));
  EXPECT_EQ(board.read32(frame + 28) & kRealigned, kRealigned);
  EXPECT_EQ(word("svc_seen", 4), sp) << "SP after the return";
}

TEST_F(Exceptions, FaultsEscalateToHardFaultWithTheirStatus) {
  struct Case {
    const char* function;
    const char* faulting;  // symbol of the stacked return address, or null
    uint32_t faulting_address;
    uint32_t cfsr;
    uint32_t bfar;
  };
  const Case cases[] = {
      {"read_unmapped", "read_unmapped_at", 0, 1u << 9 | 1u << 15, 0x30000000},  // PRECISERR, BFARVALID
      {"write_unmapped", "write_unmapped_at", 0, 1u << 9 | 1u << 15, 0x30000010},
      {"undefined_instruction", "undefined_at", 0, 1u << 16, 0},  // UNDEFINSTR
      {"fetch_unmapped", nullptr, 0x30000000, 1u << 8, 0},        // IBUSERR
      {"leave_thumb", "ten_instructions", 0, 1u << 17, 0},        // INVSTATE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    // The status bits and the fault list must start empty, as the checks below want exact values
    // and one single fault.
    restart();
    const uint32_t at = c.faulting ? board.symbol(c.faulting) : c.faulting_address;
    EXPECT_THROW(board.call(c.function), f4sim::RunError);
    EXPECT_EQ(board.last_halt().reason, f4sim::Stop::SelfLoop);
    EXPECT_EQ(board.last_halt().symbol, "hardfault_handler");
    EXPECT_EQ(word("fault_seen", 0), at) << "stacked PC";
    EXPECT_EQ(word("fault_seen", 1), uint32_t(kHardFault));
    EXPECT_EQ(board.read32(chip::SCB_CFSR), c.cfsr);
    EXPECT_EQ(board.read32(chip::SCB_HFSR), kForced);
    if (c.bfar) EXPECT_EQ(board.read32(chip::SCB_BFAR), c.bfar);
    ASSERT_EQ(board.faults().size(), 1u);
    EXPECT_EQ(board.faults()[0].pc, at);
    EXPECT_EQ(board.faults()[0].exception, kHardFault);
  }
}

TEST_F(Exceptions, AFaultInsideHardFaultLocksTheCoreUp) {
  board.write32(board.symbol("fault_in_handler"), 1);
  EXPECT_THROW(board.call("read_unmapped"), f4sim::RunError);
  EXPECT_EQ(board.last_halt().reason, f4sim::Stop::Fault);
  EXPECT_NE(board.last_halt().detail.find("lockup"), std::string::npos) << board.last_halt().detail;
  EXPECT_EQ(board.last_halt().symbol, "hardfault_handler");
}

TEST_F(Exceptions, APendedInterruptIsTakenOnceEnabled) {
  board.pend(kFirstIrq + 6);
  board.call("ten_instructions");
  EXPECT_TRUE(irq_log().empty()) << "disabled in the NVIC";
  enable_irq(6);
  enable_irq(2);
  board.pend(kFirstIrq + 2);
  board.call("ten_instructions");
  // Both have priority 0, so the lower exception number goes first, 18 before 22, although
  // interrupt 6 was pended earlier.
  EXPECT_EQ(irq_log(), (std::vector<uint32_t>{kFirstIrq + 2, kFirstIrq + 6}));
  EXPECT_EQ(word("irq_exc_return", 0), 0xFFFFFFF9u);
  EXPECT_EQ(board.current_exception(), 0);
}

TEST_F(Exceptions, PriorityOrdersPendingInterruptsAndAHigherOnePreempts) {
  enable_irq(1, 0x80);
  enable_irq(2, 0x40);
  board.pend(kFirstIrq + 1);
  board.pend(kFirstIrq + 2);
  board.call("ten_instructions");
  // A smaller priority value is more urgent: 0x40 beats 0x80 despite the higher number and the
  // later pend.
  EXPECT_EQ(irq_log(), (std::vector<uint32_t>{kFirstIrq + 2, kFirstIrq + 1}));

  restart();
  enable_irq(3, 0x80);
  enable_irq(4, 0x40);
  board.pend(kFirstIrq + 3);  // its handler pends interrupt 4 through NVIC_STIR
  board.call("ten_instructions");
  // The handler of interrupt 3 logs 19 on entry and 0x100 | 19 on its way out; the 20 between them
  // shows that interrupt 4 cut in.
  EXPECT_EQ(irq_log(), (std::vector<uint32_t>{kFirstIrq + 3, kFirstIrq + 4, 0x100 | (kFirstIrq + 3)}));
  EXPECT_EQ(word("irq_exc_return", 1), 0xFFFFFFF1u) << "nested: back to handler mode";
}

TEST_F(Exceptions, PrimaskHoldsInterruptsBackButNotNmi) {
  enable_irq(0);
  board.set_reg(f4sim::PRIMASK, 1);
  board.pend(kFirstIrq + 0);
  board.pend(kNmi);
  board.call("ten_instructions");
  EXPECT_EQ(irq_log(), (std::vector<uint32_t>{kNmi}));
  // The interrupt stayed pending behind PRIMASK through the call above; with the mask cleared the
  // next call takes it.
  board.set_reg(f4sim::PRIMASK, 0);
  board.call("ten_instructions");
  EXPECT_EQ(irq_log(), (std::vector<uint32_t>{kNmi, kFirstIrq + 0}));

  // Pended by the firmware behind cpsid, taken right after cpsie.
  restart();
  enable_irq(5);
  EXPECT_EQ(board.call("masked_window"), 0x100u) << "none before cpsie, one after";
}

}  // namespace
