// How the board names an address in its reports: the function or object
// symbol that holds it, the strong global one first; never a linker value
// or a label without size.
#include <gtest/gtest.h>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

// memcard's vector table points about ninety weak handler names at one
// strong Default_Handler.
TEST(Symbols, SharedCodeIsNamedByItsStrongGlobalSymbol) {
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  const uint32_t handler = board.symbol("Default_Handler");
  ASSERT_EQ(board.symbol("DMA2_Stream1_IRQHandler"), handler) << "an alias of it";
  EXPECT_EQ(board.symbol_at(handler), "Default_Handler");

  board.set_reg(f4sim::PC, handler);
  const f4sim::Halt h = board.run(1000);
  EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(h.symbol, "Default_Handler");

  EXPECT_EQ(board.symbol_at(board.symbol("LoopAfterMain")), "Reset_Handler") << "a label inside a function";
  EXPECT_EQ(board.symbol_at(board.symbol("heap_end") + 2), "heap_end") << "an object";
}

TEST(Symbols, LinkerValuesAndLabelsWithoutSizeNameNothing) {
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  const uint32_t unnamed[] = {
      0x00061A80,                     // above _Min_Stack_Size (0x400)
      0xFFFFFFFE,                     // above _estack
      board.symbol("_estack"),        // a linker value
      board.symbol("_ebss") + 0x100,  // the heap, past the last object
  };
  for (uint32_t address : unnamed) EXPECT_EQ(board.symbol_at(address), "") << std::hex << address;
}

}  // namespace
