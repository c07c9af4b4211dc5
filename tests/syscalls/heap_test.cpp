// The heap hooks: one heap end shared by _sbrk and _sbrk_r, growing from
// _end up to the stack pointer of the moment or the bottom of the stack's
// reserve, whichever is lower; meeting the stack ends the program after one
// message on descriptor 1.
#include <algorithm>
#include <climits>

#include "support_image.hpp"

namespace syscalls_test {
namespace {

constexpr int32_t ERRNO_BEFORE = 0x5A5A;
constexpr char COLLISION[] = "Heap and stack collision\n";
// Well below any stack depth of the start-up: the lowest stack pointer the
// board has seen is then the one inside the hook.
constexpr uint32_t LOW_STACK = 0x20010000;

class Heap : public SupportImage {
 protected:
  uint32_t base() const { return sym("_end"); }
  uint32_t heap_end() { return board.read32(sym("heap_end")); }
  void set_heap_end(uint32_t at) { board.write32(sym("heap_end"), at); }

  uint32_t grow(const std::string& hook, int32_t incr) {
    const uint32_t n = static_cast<uint32_t>(incr);
    return hook == "_sbrk" ? board.call("_sbrk", {n}) : board.call("_sbrk_r", {reent(), n});
  }

  // The stack pointer the hook compares against when called with the stack at LOW_STACK.
  uint32_t stack_pointer_in(const std::string& hook) {
    board.set_reg(f4sim::SP, LOW_STACK);
    grow(hook, 0);
    return board.lowest_sp();
  }

  // The program has ended: the call never came back and the core spins in _exit.
  void expect_program_ended(const std::string& hook, int32_t incr) {
    EXPECT_THROW(grow(hook, incr), f4sim::RunError);
    EXPECT_EQ(board.last_halt().reason, f4sim::Stop::SelfLoop);
    EXPECT_EQ(board.last_halt().symbol, "_exit");
  }

  void expect_only_the_collision_message() {
    EXPECT_EQ(recorded_bytes(), COLLISION);
    const std::vector<WriteCall> calls = recorded_writes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size, 1);
    EXPECT_EQ(calls[0].n, 25);
  }
};

TEST_F(Heap, OneHeapEndMovesFromEnd) {
  set_heap_end(0);  // as at reset: the hook has not run yet
  set_global_errno(ERRNO_BEFORE);
  struct Step {
    const char* hook;
    int32_t incr;
    uint32_t result;  // offsets from _end
    uint32_t end_after;
  };
  const Step steps[] = {
      {"_sbrk", 0, 0, 0},       {"_sbrk", 0, 0, 0},   {"_sbrk", 16, 0, 16},   {"_sbrk_r", 32, 16, 48},
      {"_sbrk_r", -16, 48, 32}, {"_sbrk", 3, 32, 35}, {"_sbrk_r", 0, 35, 35}, {"_sbrk", -35, 35, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.hook) + "(" + std::to_string(s.incr) + ")");
    EXPECT_EQ(grow(s.hook, s.incr), base() + s.result);
    EXPECT_EQ(heap_end(), base() + s.end_after);
  }
  EXPECT_EQ(global_errno(), ERRNO_BEFORE);
}

TEST_F(Heap, ShrinkBelowBaseIsRefused) {
  set_heap_end(base() + 8);
  for (const auto& [hook, incr] :
       {std::pair{"_sbrk", -9}, {"_sbrk_r", -9}, {"_sbrk", -4096}, {"_sbrk_r", INT_MIN}}) {
    SCOPED_TRACE(std::string(hook) + "(" + std::to_string(incr) + ")");
    set_global_errno(0);
    EXPECT_EQ(grow(hook, incr), 0xFFFFFFFFu);
    EXPECT_EQ(global_errno(), 12);
    EXPECT_EQ(heap_end(), base() + 8);
  }
  EXPECT_EQ(grow("_sbrk", -8), base() + 8);
  EXPECT_EQ(heap_end(), base());
}

TEST_F(Heap, EndEqualToStackPointerIsNoCollision) {
  install_recorder(1);
  for (const char* hook : {"_sbrk", "_sbrk_r"}) {
    SCOPED_TRACE(hook);
    const uint32_t sp = stack_pointer_in(hook);
    ASSERT_LT(sp, LOW_STACK);
    set_heap_end(sp - 16);
    board.set_reg(f4sim::SP, LOW_STACK);
    EXPECT_EQ(grow(hook, 16), sp - 16);
    EXPECT_EQ(heap_end(), sp);
  }
  EXPECT_EQ(recorded_write_count(), 0);
}

TEST_F(Heap, OneByteMoreEndsTheProgram) {
  install_recorder(1);
  const uint32_t sp = stack_pointer_in("_sbrk");
  set_heap_end(sp - 16);
  board.set_reg(f4sim::SP, LOW_STACK);
  expect_program_ended("_sbrk", 17);
  expect_only_the_collision_message();
  EXPECT_EQ(heap_end(), sp - 16);
}

// The message goes past newlib's buffers; what waits there is never written.
TEST_F(Heap, CollisionLeavesBufferedTextUnwritten) {
  install_recorder(1);
  EXPECT_EQ(call("printf", {put_text("waiting")}), 7);
  EXPECT_EQ(recorded_write_count(), 0);
  expect_program_ended("_sbrk_r", INT_MAX);
  expect_only_the_collision_message();
  EXPECT_EQ(call("rec_stdout_pending"), 7);
  // abort signalled first: newlib's raise went through _kill.
  EXPECT_EQ(newlib_errno(), 22);
  // and the core stays in _exit.
  const f4sim::Halt later = board.run(10'000);
  EXPECT_EQ(later.symbol, "_exit");
}

TEST_F(Heap, CollisionBeforeTheConsoleWritesNothing) {
  set_slot(1, 0);
  install_recorder(5);  // a device that nothing should reach
  expect_program_ended("_sbrk", INT_MAX);
  EXPECT_EQ(recorded_write_count(), 0);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(board.uart_text(n), "") << "USART " << n;
}

TEST_F(Heap, MallocUntilTheStackKeepsBlocksApartInsideTheHeap) {
  install_recorder(1);
  struct Block {
    uint32_t at;
    uint32_t size;
  };
  std::vector<Block> blocks;
  bool ended = false;
  for (uint32_t i = 0; i < 100'000 && !ended; ++i) {
    const uint32_t size = 1 + (i * 37) % 300;
    try {
      const uint32_t at = board.call("malloc", {size});
      ASSERT_NE(at, 0u);
      blocks.push_back({at, size});
    } catch (const f4sim::RunError&) {
      ended = true;
    }
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(board.last_halt().symbol, "_exit");
  expect_only_the_collision_message();
  ASSERT_GT(blocks.size(), 100u);

  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
  const uint32_t end = heap_end();
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("block at " + std::to_string(blocks[i].at));
    EXPECT_GE(blocks[i].at, base());
    EXPECT_LE(blocks[i].at + blocks[i].size, end);
    if (i + 1 < blocks.size()) {
      EXPECT_LE(blocks[i].at + blocks[i].size, blocks[i + 1].at);
    }
  }
}

// With the stack shallow, the bottom of its reserve (_estack -
// _Min_Stack_Size) is the limit: the heap reaches it, and one byte more, or
// a heap end 80 bytes below the stack pointer, ends the program.
TEST_F(Heap, StackReserveIsTheLimitWhileTheStackIsShallow) {
  const uint32_t reserve_bottom = sym("_estack") - sym("_Min_Stack_Size");
  const uint32_t sp = board.reg(f4sim::SP);
  ASSERT_GT(sp, reserve_bottom + 0x100);
  struct Case {
    const char* hook;
    uint32_t from, to;  // heap ends before and as asked
    bool ends;
  };
  const Case cases[] = {
      {"_sbrk", reserve_bottom - 16, reserve_bottom, false},
      {"_sbrk_r", reserve_bottom - 16, reserve_bottom, false},
      {"_sbrk", reserve_bottom, reserve_bottom + 1, true},
      {"_sbrk_r", reserve_bottom - 16, reserve_bottom + 1, true},
      {"_sbrk", reserve_bottom, sp - 80, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hook) + " to _estack - " + std::to_string(sym("_estack") - c.to));
    SetUp();  // a fresh run for each case: a collision ends the program
    install_recorder(1);
    board.set_reg(f4sim::SP, sp);
    set_heap_end(c.from);
    if (c.ends) {
      expect_program_ended(c.hook, static_cast<int32_t>(c.to - c.from));
      expect_only_the_collision_message();
      EXPECT_EQ(heap_end(), c.from);
    } else {
      EXPECT_EQ(grow(c.hook, static_cast<int32_t>(c.to - c.from)), c.from);
      EXPECT_EQ(heap_end(), c.to);
      EXPECT_EQ(recorded_write_count(), 0);
    }
  }
}

// At its furthest the heap leaves the stack enough room: mbropen, with its
// sector buffer on the stack, runs without touching a byte of the heap.
TEST_F(Heap, HeapAtItsLimitLeavesMbropenItsStack) {
  const uint32_t device = sym("mbr_ram_device"), part = sym("mbr_guarded_part") + 16;
  board.write(sym("mbr_sector") + 510, {0x55, 0xAA});
  ASSERT_EQ(call("mbropen", {device, part, 1}), 0);  // newlib's output buffer now taken
  const uint32_t limit = sym("_estack") - sym("_Min_Stack_Size");
  grow("_sbrk", static_cast<int32_t>(limit - heap_end()));
  ASSERT_EQ(heap_end(), limit);
  const std::vector<uint8_t> pattern(1024, 0xC3);
  board.write(limit - 1024, pattern);

  EXPECT_EQ(call("mbropen", {device, part, 1}), 0);
  EXPECT_EQ(board.read(limit - 1024, 1024), pattern);
  EXPECT_GE(board.lowest_sp(), limit);
}

}  // namespace
}  // namespace syscalls_test
