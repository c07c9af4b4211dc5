// The last frame on the line: an operation that resets, disables or gives a
// port a new rate or frame first lets the frame out (TC), for at most the
// longest frame the driver can set; a port that cannot be sending is never
// polled for it.
#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr int CONSOLE = 3;
constexpr uint32_t USART2_BIT = 1u << 17, USART3_BIT = 1u << 18;
// Argument placeholders: the console's uart_t, a test record, the name "UART3".
constexpr uint32_t THE_CONSOLE = 0xC0C0C0C0, THE_RECORD = 0xE0E0E0E0, THE_NAME = 0x5A5A5A5A;

bool is_sr_read(const f4sim::Access& a, int n) { return !a.write && a.address == usart(n) + USART_SR; }

// A write that would cut the console's frame: a reset or clock-off of
// USART3, or any write to its BRR, CR1 or CR2.
bool cuts_console(const f4sim::Access& a) {
  if (!a.write) return false;
  const uint32_t block = usart(CONSOLE);
  if (a.address == block + USART_BRR || a.address == block + USART_CR1 || a.address == block + USART_CR2)
    return true;
  if (a.address == RCC_APB1RSTR) return (a.value & USART3_BIT) != 0;
  if (a.address == RCC_APB1ENR) return (a.value & USART3_BIT) == 0;
  return false;
}

class UartLastFrame : public UartBoard {
 protected:
  std::vector<uint32_t> resolve(std::vector<uint32_t> args) {
    const uint32_t name = scratch(400);
    board().write(name, {'U', 'A', 'R', 'T', '3', 0});
    for (uint32_t& a : args) {
      if (a == THE_CONSOLE) a = console_uart();
      if (a == THE_RECORD) a = record();
      if (a == THE_NAME) a = name;
    }
    return args;
  }
};

struct Operation {
  const char* fn;
  std::vector<uint32_t> args;
};

// printf("ab\n") returns once the line end has moved to the shift register;
// each operation right after it must leave that frame whole.
TEST_F(UartLastFrame, LastByteOfAPrintfSurvivesEachOperation) {
  const Operation operations[] = {
      {"_close", {1}},
      {"uartclose", {THE_CONSOLE}},
      {"uartsetconfig", {THE_CONSOLE}},
      {"uartdisable", {THE_CONSOLE}},
      {"_open", {THE_NAME, 0, 0}},
      {"uartopen", {2, THE_CONSOLE}},
      {"bsp_init", {}},
      {"uartsetspeed", {THE_CONSOLE, 57600}},
      {"uartsetparity", {THE_CONSOLE, 2}},
      {"uartsetdatabits", {THE_CONSOLE, 12}},
      {"uartsetstopbits", {THE_CONSOLE, 64}},
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.fn);
    start();
    const std::vector<uint32_t> args = resolve(op.args);
    const size_t mark = board().uart_frames(CONSOLE).size();
    board().clear_accesses();
    ASSERT_EQ(call("printf", {put_text("ab\n")}), 3);
    call(op.fn, args);
    call("uart_probe_spin", {20000});

    const auto frames = frames_since(board(), CONSOLE, mark);
    EXPECT_EQ(text_of(frames), "ab\n");
    for (const f4sim::Frame& f : frames) EXPECT_EQ(f.cut, f4sim::Cut::None) << f4sim::describe(f.cut);
    ASSERT_FALSE(frames.empty());
    const uint64_t line_free = frames.back().at + frames.back().length;

    // In the log: after the last byte, SR read until TC, then the first cutting write.
    const auto& log = board().accesses();
    size_t last_byte = log.size();
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].write && log[i].address == usart(CONSOLE) + USART_DR) last_byte = i;
    ASSERT_LT(last_byte, log.size());
    size_t cut = last_byte + 1;
    while (cut < log.size() && !cuts_console(log[cut])) ++cut;
    ASSERT_LT(cut, log.size()) << "the operation changed nothing";
    EXPECT_GE(log[cut].at, line_free);
    size_t status = cut;
    while (status > last_byte && !is_sr_read(log[status], CONSOLE)) --status;
    ASSERT_GT(status, last_byte) << "no SR read before the change";
    EXPECT_TRUE(log[status].value & USART_SR_TC);
  }
}

// Clock off (never opened, or switched off while enabled), held in reset,
// disabled, transmitter off: nothing there is on the line, and USART2's SR
// is not read.
TEST_F(UartLastFrame, PortThatCannotSendIsNeverPolled) {
  struct State {
    const char* what;
    bool open;
    const char* then;  // a driver call on the open port, or ""
    uint16_t cr1;      // written over CR1 when not 0
    bool clock_off;    // RCC_APB1ENR's bit cleared afterwards
  };
  const State states[] = {
      {"never opened", false, "", 0, false},
      {"held in reset", true, "uartclose", 0, false},
      {"disabled", true, "uartdisable", 0, false},
      {"transmitter off", true, "", 0x2004, false},
      {"clock switched off while enabled", true, "", 0, true},
  };
  const Operation operations[] = {
      {"uartclose", {THE_RECORD}},           {"uartopen", {1, THE_RECORD}},
      {"uartdisable", {THE_RECORD}},         {"uartsetconfig", {THE_RECORD}},
      {"uartsetspeed", {THE_RECORD, 9600}},  {"uartsetparity", {THE_RECORD, 2}},
      {"uartsetdatabits", {THE_RECORD, 12}}, {"uartsetstopbits", {THE_RECORD, 64}},
  };
  for (const State& s : states) {
    for (const Operation& op : operations) {
      SCOPED_TRACE(std::string(s.what) + ", " + op.fn);
      start();
      const uint32_t rec = record();
      write_record(rec, {usart(2), 41, 115200});
      if (s.open) open_port(2, 115200);
      if (*s.then) call(s.then, {rec});
      if (s.cr1) set_usart_reg(2, USART_CR1, s.cr1);
      if (s.clock_off) board().write32(RCC_APB1ENR, board().read32(RCC_APB1ENR) & ~USART2_BIT);
      const std::vector<uint32_t> args = resolve(op.args);
      board().clear_accesses();
      call(op.fn, args);
      for (const f4sim::Access& a : board().accesses()) EXPECT_FALSE(is_sr_read(a, 2)) << "at " << a.at;
    }
  }
}

// TC cleared from outside with nothing left to send never comes back, as
// with CTS held off: the wait ends after the longest frame the driver can
// set (12 bits of BRR 0xFFFF bus clocks), and the port is disabled anyway.
TEST_F(UartLastFrame, WaitEndsAfterTheLongestFrameWhenTcNeverComes) {
  struct Case {
    int port;
    uint64_t core_clocks_per_bus_clock;  // HCLK / PCLK1 = 4, HCLK / PCLK2 = 2
  };
  for (const Case& c : {Case{3, 4}, Case{1, 2}}) {
    SCOPED_TRACE("port " + std::to_string(c.port));
    start();
    const uint32_t rec = open_port(c.port, 115200);
    call("uart_probe_spin", {20000});  // the enable's idle frame is over
    set_usart_reg(c.port, USART_SR, static_cast<uint16_t>(~USART_SR_TC));
    ASSERT_EQ(usart_reg(c.port, USART_SR) & USART_SR_TC, 0);
    board().clear_accesses();
    EXPECT_EQ(call("uartdisable", {rec}), 1);
    EXPECT_EQ(usart_reg(c.port, USART_CR1) & CR1_ENABLE, 0);

    const auto log = usart_accesses(c.port);
    std::vector<f4sim::Access> polls;
    for (const f4sim::Access& a : log)
      if (is_sr_read(a, c.port)) polls.push_back(a);
    ASSERT_FALSE(polls.empty());
    for (const f4sim::Access& a : polls) EXPECT_EQ(a.value & USART_SR_TC, 0u);
    ASSERT_TRUE(log.back().write);
    const uint64_t waited = log.back().at - polls.front().at;
    const uint64_t longest_frame = 12 * 0xFFFFull * c.core_clocks_per_bus_clock;
    EXPECT_GE(waited, longest_frame);
    EXPECT_LE(waited, longest_frame * 3 / 2);
  }
}

}  // namespace
}  // namespace uart_test
