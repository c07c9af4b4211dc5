// The board's hooks answer constants and touch nothing, in each of the three
// builds; the buspulse build's start-up does nothing at all.
#include "bsp_board.hpp"

namespace bsp_test {
namespace {

class Hooks : public BspBoard {
 protected:
  // Calls fn and expects no register access, no frame on any UART and no
  // byte of RAM changed.
  uint32_t call_untouching(const std::string& fn, const std::vector<uint32_t>& args = {}) {
    std::vector<size_t> marks;
    for (int n = 1; n <= 6; ++n) marks.push_back(frame_mark(n));
    const std::vector<uint8_t> before = ram();
    board().clear_accesses();
    const uint32_t result = board().call(fn, args);
    EXPECT_TRUE(board().accesses().empty()) << fn;
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(frame_mark(n), marks[n - 1]) << fn << ", port " << n;
    EXPECT_TRUE(ram() == before) << fn << " changed RAM";
    return result;
  }
};

TEST_F(Hooks, ConstantAnswersAndNothingTouchedInEveryBuild) {
  struct Answer {
    const char* hook;
    uint32_t result;
  };
  const Answer answers[] = {
      {"consolegetc", 0x20}, {"vs10XXDREQ", 1}, {"bspmemcardpresent", 0}, {"bspmemcardwriteprotected", 0}};
  const char* silent[] = {"vs10XXclearXCS", "vs10XXsetXCS", "bsp_ssp_init",
                          "bsp_iic_init",   "bsp_SD_init",  "bsp_GPIO_init"};
  for (const char* image : {MEMCARD_BUILD, BLINK_BUILD, BUSPULSE_BUILD}) {
    SCOPED_TRACE(image);
    start("", {}, image);
    board().uart_receive(CONSOLE, "A");  // whatever arrives on PD9
    for (int round = 0; round < 2; ++round)
      for (const Answer& a : answers) EXPECT_EQ(call_untouching(a.hook), a.result) << a.hook;
    for (const char* hook : silent) call_untouching(hook);
    for (uint32_t arg : {0u, 1u, 0xFFu}) {
      call_untouching("consoleputc", {arg});  // the byte is dropped, nothing is sent
      call_untouching("bsppowermemcard", {arg});
      call_untouching("bspmemcardselect", {arg});
    }
  }
}

TEST_F(Hooks, BuspulseBuildHasNoConsole) {
  start("", {}, BUSPULSE_BUILD);
  EXPECT_EQ(call_untouching("bsp_init"), 0u);
  call_untouching("bsp_uart_init");
  // Linked without the UART driver, the descriptor table or the heap.
  for (const char* absent : {"uartopen", "_uartstrwrite", "__files__", "malloc", "_sbrk_r"})
    EXPECT_FALSE(board().find_symbol(absent).has_value()) << absent;
  // The board values are there all the same.
  EXPECT_EQ(board().read32(sym("OSC0")), 8'000'000u);
}

}  // namespace
}  // namespace bsp_test
