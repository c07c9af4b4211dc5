// buspulse's own system-call stubs and exception handlers, called and
// triggered on the board.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"
#include "stub_case.hpp"

namespace {

// Boots an image until it is busy in its send loop, then leaves that loop from outside, by calling
// a function by symbol, pending an exception or moving the program counter. The stub tests share
// one board per test: every call starts from the stack pointer saved after start-up, while the
// heap end carries over from one call to the next, so the order of the `_sbrk` calls matters. The
// handler tests read the vector table in flash, then compare where the core ends up with what the
// handler should do: resume sending, or stay in a loop of its own.
constexpr uint64_t kBudget = 5'000'000;
constexpr uint32_t kScratch = 0x20010000;   // RAM nothing in the image uses
constexpr uint32_t kUnmapped = 0x70000000;  // reading it would stop the core
// Planted in errno before a call; finding it there afterwards shows that the stub stored no error
// number.
constexpr uint32_t kErrnoUntouched = 0x5EED;

// The stubs are called on buspulse-stubs, the same sources with every
// function kept (the ones every image shares: syscalls/fixed_stubs_test.cpp);
// the handlers are triggered on buspulse itself.
struct BuspulseStubs : ::testing::Test {
  void TearDown() override { f4test::expect_nothing_unmodelled(board); }
  void SetUp() override {
    board.load(f4test::image("buspulse-stubs"));
    // Stopping on the budget means the image was still running; a fault loop or a halt would give
    // another reason.
    ASSERT_EQ(board.run(kBudget).reason, f4sim::Stop::Budget) << "in the send loop";
    errno_at = board.symbol("errno");
    // Taken inside main's loop, so the called stubs stack their frames below main's.
    sp_at_call = board.reg(f4sim::SP);
  }

  // The stack pointer is put back first because a call that ends in RunError never unwinds its
  // frames. It also gives successive calls the same stack depth, which the `_sbrk` test needs to
  // reuse a stack pointer it measured earlier.
  uint32_t call(const std::string& name, const std::vector<uint32_t>& args) {
    board.set_reg(f4sim::SP, sp_at_call);
    board.write32(errno_at, kErrnoUntouched);
    return board.call(name, args);
  }

  f4sim::Board board;
  uint32_t errno_at = 0;
  uint32_t sp_at_call = 0;
};

using f4test::StubCase;

TEST_F(BuspulseStubs, ResultsAndErrorNumbers) {
  constexpr uint32_t kPath = kScratch;  // "UART3"
  board.write(kPath, {'U', 'A', 'R', 'T', '3', 0});
  // An empty last field means errno must keep the planted value. The `_write` rows pass an
  // unmapped buffer, so they pass only if the length comes back without the bytes being read, even
  // for descriptor -3. `_open` refuses although the path is a readable "UART3".
  const StubCase cases[] = {
      {"_close", {0}, -1, {}},
      {"_close", {1}, -1, {}},
      {"_close", {31}, -1, {}},
      {"_write", {1, kUnmapped, 5}, 5, {}},
      {"_write", {uint32_t(-3), kUnmapped, 100}, 100, {}},
      {"_write", {1, kUnmapped, 0}, 0, {}},
      {"_open", {kPath, 0, 0}, -1, {}},
  };
  for (const StubCase& c : cases) {
    SCOPED_TRACE(std::string(c.hook) + "(" + (c.args.empty() ? "" : std::to_string(int32_t(c.args[0]))) +
                 ", ...)");
    EXPECT_EQ(int32_t(call(c.hook, c.args)), c.result);
    EXPECT_EQ(board.read32(errno_at), c.errno_after.value_or(kErrnoUntouched));
  }
}

TEST_F(BuspulseStubs, SbrkMovesTheHeapEndUpToTheStackPointerThenAbortsSilently) {
  const uint32_t end = board.symbol("_end");
  const uint32_t heap_end = board.symbol("heap_end");
  EXPECT_EQ(board.read32(heap_end), 0u) << "null until the first call";
  EXPECT_EQ(call("_sbrk", {0}), end);
  EXPECT_EQ(board.read32(heap_end), end);
  // The result is the end before the move: this call answers `end` and leaves `end + 16`, which
  // the next call returns while moving back to `end`.
  EXPECT_EQ(call("_sbrk", {16}), end);
  EXPECT_EQ(call("_sbrk", {uint32_t(-16)}), end + 16) << "a negative increment is taken";
  EXPECT_EQ(board.read32(heap_end), end);

  // The stack pointer _sbrk compares with: where abort is entered from it.
  board.set_breakpoint(board.symbol("abort"));
  // With `_end` in RAM just above 0x20000000 the sum is near 0xA0000000, which is above the stack
  // and does not wrap round 32 bits. The breakpoint keeps the call from returning, hence the
  // RunError.
  EXPECT_THROW(call("_sbrk", {0x7FFFFFFF}), f4sim::RunError);
  ASSERT_EQ(board.last_halt().reason, f4sim::Stop::Breakpoint);
  // Read at abort's first instruction, before abort can push anything, so `_sbrk`'s own frame is
  // already counted in it.
  const uint32_t compared_sp = board.reg(f4sim::SP);
  // Left in place, the breakpoint would stop the last call at abort's entry instead of letting it
  // run on to `_exit`.
  board.clear_breakpoints();
  EXPECT_EQ(board.read32(heap_end), end) << "a refused move keeps the end";

  // The increment is the exact gap, so the new end is `end + (compared_sp - end)`, the stack
  // pointer itself. This also sets up the next step, where a single byte more has to fail.
  EXPECT_EQ(call("_sbrk", {compared_sp - end}), end) << "an end equal to the stack pointer passes";
  EXPECT_EQ(board.read32(heap_end), compared_sp);

  board.clear_accesses();
  // The access log is emptied but the list of pin changes is not, so its length is kept to compare
  // with.
  const size_t pin_changes = board.pin_changes().size();
  EXPECT_THROW(call("_sbrk", {1}), f4sim::RunError) << "one byte more aborts";
  EXPECT_EQ(board.last_halt().reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(board.last_halt().symbol, "_exit");
  EXPECT_EQ(board.read32(heap_end), compared_sp);
  // An empty log passes; otherwise each access fails by itself and prints its address.
  for (const f4sim::Access& a : board.accesses())
    EXPECT_TRUE(false) << "abort touched a register at 0x" << std::hex << a.address;
  EXPECT_EQ(board.pin_changes().size(), pin_changes);
  EXPECT_EQ(board.read32(errno_at), 22u) << "the default action's _kill failed";
}

// The word index is the exception number, and interrupt n sits at word 16 + n: word 22 is
// interrupt 6, at byte offset 88.
uint32_t vector(f4sim::Board& b, int word) { return b.read32(chip::FLASH_BASE + 4 * word); }

const std::vector<std::pair<int, const char*>> kOwnHandlers = {
    {2, "NMI_Handler"},       {3, "HardFault_Handler"},       {4, "MemManage_Handler"},
    {5, "BusFault_Handler"},  {6, "UsageFault_Handler"},      {11, "SVC_Handler"},
    {12, "DebugMon_Handler"}, {14, "PendSV_Handler"},         {15, "SysTick_Handler"},
    {22, "EXTI0_IRQHandler"}, {58, "OTG_FS_WKUP_IRQHandler"}, {83, "OTG_FS_IRQHandler"}};

struct BuspulseHandlers : ::testing::Test {
  void TearDown() override { f4test::expect_nothing_unmodelled(board); }
  void SetUp() override {
    board.load(f4test::image("buspulse"));
    ASSERT_EQ(board.run(kBudget).reason, f4sim::Stop::Budget) << "in the send loop";
  }
  f4sim::Board board;
};

TEST_F(BuspulseHandlers, VectorTableHoldsTheTwelveHandlersAndDefaultHandlerElsewhere) {
  // Vector entries have bit 0 set to select Thumb state, while the symbol's address comes without
  // it.
  const uint32_t fallback = board.symbol("Default_Handler") | 1;
  // 98 words are the 16 system entries and 82 interrupts.
  std::vector<bool> own(98, false);
  for (const auto& [word, name] : kOwnHandlers) {
    own[word] = true;
    EXPECT_EQ(vector(board, word), board.symbol(name) | 1) << name;
    EXPECT_NE(vector(board, word), fallback) << name;
  }
  for (int word : {7, 8, 9, 10, 13}) EXPECT_EQ(vector(board, word), 0u) << "reserved word " << word;
  int fallbacks = 0;
  for (int word = 16; word < 98; ++word)
    if (!own[word]) fallbacks += vector(board, word) == fallback;
  // Of the 82 interrupt words, three (22, 58 and 83) have handlers of their own, which leaves 79.
  EXPECT_EQ(fallbacks, 79);
}

// Each handler triggered while main sends: the events come back to main,
// the faults stay in their handler.
TEST_F(BuspulseHandlers, TriggeredHandlersReturnOrLoop) {
  struct Trigger {
    int exception;
    const char* handler;
    bool returns;
  };
  const Trigger triggers[] = {{2, "NMI_Handler", true},
                              {3, "HardFault_Handler", false},
                              {4, "MemManage_Handler", false},
                              {5, "BusFault_Handler", false},
                              {6, "UsageFault_Handler", false},
                              {11, "SVC_Handler", true},
                              {12, "DebugMon_Handler", true},
                              {14, "PendSV_Handler", true},
                              {15, "SysTick_Handler", true},
                              {16 + 6, "EXTI0_IRQHandler", true},
                              {16 + 42, "OTG_FS_WKUP_IRQHandler", true},
                              {16 + 67, "OTG_FS_IRQHandler", true},
                              {16 + 0, "Default_Handler", false},
                              {16 + 36, "Default_Handler", false},
                              {16 + 81, "Default_Handler", false}};
  // Every trigger gets a fresh board, since a handler that loops never gives the core back to
  // main.
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(std::string(t.handler) + " for exception " + std::to_string(t.exception));
    f4sim::Board b;
    b.load(f4test::image("buspulse"));
    b.run(200'000);
    // These three faults are disabled out of reset, and a disabled one would not be taken as its
    // own exception; bits 16 to 18 enable them together.
    if (t.exception >= 4 && t.exception <= 6)
      b.write32(chip::SCB_SHCSR, 0x7u << 16);  // MEMFAULTENA, BUSFAULTENA, USGFAULTENA
    // Each enable register holds 32 interrupts. Exception 83 is interrupt 67, so it takes the
    // third register (67 / 32 = 2) and bit 3 (67 % 32).
    if (t.exception >= 16)
      b.write32(chip::NVIC_ISER0 + 4 * ((t.exception - 16) / 32), 1u << ((t.exception - 16) % 32));
    const size_t frames = b.spi_frames(2).size();
    b.set_breakpoint(b.symbol(t.handler));
    b.pend(t.exception);
    // Stopping at the handler first proves that it was entered; without this, a trigger that was
    // ignored would look just like a handler that returned.
    ASSERT_EQ(b.run(1000).reason, f4sim::Stop::Breakpoint) << "the handler is entered";
    b.clear_breakpoints();
    const f4sim::Halt h = b.run(200'000);
    if (t.returns) {
      EXPECT_EQ(h.reason, f4sim::Stop::Budget) << h.detail;
      // The budget alone would also run out in a handler stuck in a longer loop, so new frames are
      // required as proof that main resumed.
      EXPECT_GT(b.spi_frames(2).size(), frames + 100) << "main goes on sending";
    } else {
      // Default_Handler shares its address with the weak aliases: compare places.
      EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop) << h.detail;
      EXPECT_EQ(h.symbol, b.symbol_at(b.symbol(t.handler)));
    }
    f4test::expect_nothing_unmodelled(b);
  }
}

// The fault enables stay at their reset state here, unlike in the trigger test, because the
// escalation depends on it.
TEST_F(BuspulseHandlers, AFaultEndsInHardFaultHandler) {
  // An undefined instruction in RAM: the usage fault, not enabled,
  // escalates to a hard fault.
  board.write(kScratch, {0x00, 0xDE});  // udf #0
  board.set_reg(f4sim::PC, kScratch);
  const f4sim::Halt h = board.run(100'000);
  EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop) << h.detail;
  EXPECT_EQ(h.symbol, "HardFault_Handler");
}

}  // namespace
