// Opening, closing and routing a port: the RCC reset pulse and clock bit of
// each device index, the console's set-up register by register, and which
// pins each port routes.
#include <map>

#include "uart_board.hpp"

namespace uart_test {
namespace {

// A GPIO register's share of one pin: 2 bits in MODER, OSPEEDR and PUPDR,
// 1 in OTYPER, 4 in AFRL (pins 0-7) or AFRH (pins 8-15).
uint32_t pin_field(uint32_t offset, unsigned pin) {
  switch (offset) {
    case GPIO_MODER:
    case GPIO_OSPEEDR:
    case GPIO_PUPDR: return 3u << (2 * pin);
    case GPIO_OTYPER: return 1u << pin;
    case GPIO_AFRL: return pin < 8 ? 0xFu << (4 * pin) : 0;
    case GPIO_AFRH: return pin >= 8 ? 0xFu << (4 * (pin - 8)) : 0;
    default: return 0;
  }
}

constexpr uint32_t CONFIG_REGISTERS[] = {GPIO_MODER, GPIO_OTYPER, GPIO_OSPEEDR,
                                         GPIO_PUPDR, GPIO_AFRL,   GPIO_AFRH};

class UartSetup : public UartBoard {
 protected:
  // Every GPIO configuration register of every port, as the debugger sees it.
  std::map<uint32_t, uint32_t> gpio_snapshot() {
    std::map<uint32_t, uint32_t> regs;
    for (char port = 'A'; port <= 'I'; ++port)
      for (uint32_t offset : CONFIG_REGISTERS)
        regs[gpio(port) + offset] = board().read32(gpio(port) + offset);
    return regs;
  }

  // No GPIO write of the log changes a bit outside the given pins' fields.
  void expect_only_pins_touched(const std::map<uint32_t, uint32_t>& before,
                                const std::vector<std::pair<char, unsigned>>& pins) {
    for (const f4sim::Access& w : writes_in(GPIOA, gpio('J'))) {
      const uint32_t block = w.address & ~0x3FFu, offset = w.address & 0x3FF;
      uint32_t allowed = 0;
      for (const auto& [port, pin] : pins)
        if (gpio(port) == block) allowed |= pin_field(offset, pin);
      ASSERT_TRUE(before.count(w.address)) << std::hex << "write to 0x" << w.address;
      EXPECT_EQ((w.value ^ before.at(w.address)) & ~allowed, 0u)
          << std::hex << "write of 0x" << w.value << " to 0x" << w.address;
    }
  }

  uint32_t af_of(char port, unsigned pin) {
    const uint32_t offset = pin < 8 ? GPIO_AFRL : GPIO_AFRH;
    return (board().read32(gpio(port) + offset) >> (4 * (pin % 8))) & 0xF;
  }
  uint32_t mode_of(char port, unsigned pin) {
    return (board().read32(gpio(port) + GPIO_MODER) >> (2 * pin)) & 3;
  }
  uint32_t field_of(char port, uint32_t offset, unsigned pin) {
    const uint32_t f = pin_field(offset, pin);
    return (board().read32(gpio(port) + offset) & f) >> __builtin_ctz(f);
  }
};

// The console's set-up as the board support makes it, from the state the
// reset sequence leaves just before bsp_init.
TEST_F(UartSetup, ConsoleSetUpRegisterByRegister) {
  start("bsp_init");
  const auto gpio_before = gpio_snapshot();
  board().clear_accesses();
  const uint32_t rec = record();
  ASSERT_EQ(call("uartopenandconfig", {2, rec, 41, 115200, 0x308, 0x309, NO_PIN, NO_PIN}), 1);
  expect_only_pins_touched(gpio_before, {{'D', 8}, {'D', 9}});
  const auto gpio_writes = writes_in(GPIOA, gpio('J'));
  ASSERT_FALSE(gpio_writes.empty());
  for (const f4sim::Access& w : gpio_writes) EXPECT_EQ(w.address & ~0x3FFu, gpio('D'));

  const UartRecord r = read_record(rec);
  EXPECT_EQ(r.dev, usart(3));
  EXPECT_EQ(r.cfg, 41);
  EXPECT_EQ(r.speed, 115200);
  EXPECT_EQ(usart_reg(3, USART_CR1), 0x200C);
  EXPECT_EQ(usart_reg(3, USART_CR2) & 0x3000, 0);
  EXPECT_EQ(usart_reg(3, USART_CR3) & 0x300, 0);
  EXPECT_EQ(usart_reg(3, USART_BRR), 0x16C);
  for (unsigned pin : {8u, 9u}) {
    SCOPED_TRACE("PD" + std::to_string(pin));
    EXPECT_EQ(mode_of('D', pin), 2u);  // alternate function
    EXPECT_EQ(af_of('D', pin), 7u);
    EXPECT_EQ(field_of('D', GPIO_OSPEEDR, pin), 0u);
    EXPECT_EQ(field_of('D', GPIO_PUPDR, pin), 0u);
    EXPECT_EQ(field_of('D', GPIO_OTYPER, pin), 0u);
  }
  EXPECT_TRUE(board().read32(RCC_AHB1ENR) & (1u << 3));  // GPIOD clock
  // Every USART access is 16 bits wide.
  for (const f4sim::Access& a : usart_accesses(3)) EXPECT_EQ(a.width, 2) << std::hex << a.address;
}

struct Row {
  int index;
  uint32_t block, reset_register, enable_register, bit;
};
constexpr Row ROWS[] = {
    {0, USART1, RCC_APB2RSTR, RCC_APB2ENR, 1u << 4},  {1, USART2, RCC_APB1RSTR, RCC_APB1ENR, 1u << 17},
    {2, USART3, RCC_APB1RSTR, RCC_APB1ENR, 1u << 18}, {3, UART4, RCC_APB1RSTR, RCC_APB1ENR, 1u << 19},
    {4, UART5, RCC_APB1RSTR, RCC_APB1ENR, 1u << 20},  {5, USART6, RCC_APB2RSTR, RCC_APB2ENR, 1u << 5},
};

TEST_F(UartSetup, OpenPulsesResetThenClocksEachRow) {
  start();
  for (const Row& row : ROWS) {
    SCOPED_TRACE("index " + std::to_string(row.index));
    const uint32_t reset_before = board().read32(row.reset_register);
    const uint32_t enable_before = board().read32(row.enable_register);
    board().clear_accesses();
    ASSERT_EQ(call("uartopen", {static_cast<uint32_t>(row.index), record()}), 1);
    EXPECT_EQ(read_record(record()).dev, row.block);

    const auto rcc = writes_in(RCC, RCC + BLOCK_SPAN);
    ASSERT_EQ(rcc.size(), 3u);
    EXPECT_EQ(rcc[0].address, row.reset_register);
    EXPECT_EQ(rcc[0].value, reset_before | row.bit);
    EXPECT_EQ(rcc[1].address, row.reset_register);
    EXPECT_EQ(rcc[1].value, reset_before & ~row.bit);
    EXPECT_EQ(rcc[2].address, row.enable_register);
    EXPECT_EQ(rcc[2].value, enable_before | row.bit);

    // Then, on the released and clocked port: flow control off, UE, TE and RE on.
    const auto usart = writes_in(row.block, row.block + USART_BLOCK_SIZE);
    ASSERT_EQ(usart.size(), 2u);
    EXPECT_GT(usart[0].at, rcc[2].at);
    EXPECT_EQ(usart[0].address, row.block + USART_CR3);
    EXPECT_EQ(usart[0].value & 0x300, 0u);
    EXPECT_EQ(usart[1].address, row.block + USART_CR1);
    EXPECT_EQ(usart[1].value, CR1_ENABLE);
    EXPECT_EQ(board().read16(row.block + USART_BRR), 0);
  }
}

TEST_F(UartSetup, UnknownIndexTouchesNothing) {
  start();
  const UartRecord marker{0xA5A5A5A5, 0x5A5A, 0x1234};
  for (int32_t index : {-1, 6, 7, 1 << 30}) {
    SCOPED_TRACE("index " + std::to_string(index));
    write_record(record(), marker);
    board().clear_accesses();
    EXPECT_EQ(call("uartopen", {static_cast<uint32_t>(index), record()}), 0);
    EXPECT_EQ(call("uartopenandconfig",
                   {static_cast<uint32_t>(index), record(), 41, 115200, 0x308, 0x309, NO_PIN, NO_PIN}),
              0);
    EXPECT_TRUE(board().accesses().empty());
    const UartRecord r = read_record(record());
    EXPECT_EQ(r.dev, marker.dev);
    EXPECT_EQ(r.cfg, marker.cfg);
    EXPECT_EQ(r.speed, marker.speed);
  }
}

TEST_F(UartSetup, CloseHoldsInResetAndReopenStartsAfresh) {
  start();
  const uint32_t rec = open_port(2, 115200);
  ASSERT_EQ(call("uartsetconfig", {rec}), 1);
  board().write32(rec + 4, 0x4B);
  for (int round = 0; round < 2; ++round) {
    board().clear_accesses();
    EXPECT_EQ(call("uartclose", {rec}), 1);
    const auto rcc = writes_in(RCC, RCC + BLOCK_SPAN);
    ASSERT_EQ(rcc.size(), 1u);
    EXPECT_EQ(rcc[0].address, RCC_APB1RSTR);
    EXPECT_TRUE(board().read32(RCC_APB1RSTR) & (1u << 17));
    EXPECT_TRUE(board().read32(RCC_APB1ENR) & (1u << 17));  // clock stays on
  }
  const UartRecord closed = read_record(rec);
  EXPECT_EQ(closed.dev, usart(2));
  EXPECT_EQ(closed.cfg, 0x4B);
  EXPECT_EQ(closed.speed, 115200);

  ASSERT_EQ(call("uartopen", {1, rec}), 1);
  EXPECT_FALSE(board().read32(RCC_APB1RSTR) & (1u << 17));
  EXPECT_EQ(usart_reg(2, USART_CR1), CR1_ENABLE);
  EXPECT_EQ(usart_reg(2, USART_CR2), 0);
  EXPECT_EQ(usart_reg(2, USART_BRR), 0);
  EXPECT_EQ(read_record(rec).cfg, 0x4B);
}

TEST_F(UartSetup, CloseOfAnUnknownBlockDoesNothing) {
  start();
  for (uint32_t dev : {0u, 0x40004000u, USART3 + 1, SRAM_BASE}) {
    write_record(record(), {dev, 41, 115200});
    board().clear_accesses();
    EXPECT_EQ(call("uartclose", {record()}), 0) << std::hex << dev;
    EXPECT_TRUE(board().accesses().empty());
  }
}

TEST_F(UartSetup, TxAndRxOnDifferentPorts) {
  start();
  ASSERT_EQ(call("uartopen", {2, record()}), 1);
  const auto before = gpio_snapshot();
  board().clear_accesses();
  ASSERT_EQ(call("uartsetpins", {record(), 0x10A, 0x20B, NO_PIN, NO_PIN}), 1);  // PB10, PC11
  expect_only_pins_touched(before, {{'B', 10}, {'C', 11}});
  EXPECT_EQ(mode_of('B', 10), 2u);
  EXPECT_EQ(mode_of('C', 11), 2u);
  EXPECT_EQ(af_of('B', 10), 7u);
  EXPECT_EQ(af_of('C', 11), 7u);
  // Each selection went to its own port's AFRH.
  const auto afr_b = writes_in(gpio('B') + GPIO_AFRH, gpio('B') + GPIO_AFRH + 4);
  const auto afr_c = writes_in(gpio('C') + GPIO_AFRH, gpio('C') + GPIO_AFRH + 4);
  ASSERT_EQ(afr_b.size(), 1u);
  ASSERT_EQ(afr_c.size(), 1u);
  // Each pin is in alternate-function mode before its function is chosen.
  const auto moder_c = writes_in(gpio('C') + GPIO_MODER, gpio('C') + GPIO_MODER + 4);
  ASSERT_FALSE(moder_c.empty());
  EXPECT_LT(moder_c.back().at, afr_c[0].at);
}

// Flow-control pins: routed on USART1 to USART3 when given (CTS before RTS),
// never on UART4, UART5 and USART6; hardware flow control stays off.
TEST_F(UartSetup, FlowControlPinsOnlyOnUsart1To3) {
  start();
  struct Case {
    int n;              // port 1 to 6
    uint32_t rts, cts;  // on port B
    std::vector<unsigned> routed;
  };
  const Case cases[] = {
      {1, 0x10E, 0x10D, {13, 14}}, {2, NO_PIN, 0x10D, {13}}, {3, 0x10E, NO_PIN, {14}},
      {4, 0x10E, 0x10D, {}},       {5, 0x10E, 0x10D, {}},    {6, 0x10E, 0x10D, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("port " + std::to_string(c.n));
    // PB13 and PB14 back to inputs without a function; TX and RX on port A.
    board().write32(gpio('B') + GPIO_MODER, board().read32(gpio('B') + GPIO_MODER) & ~0x3C000000u);
    board().write32(gpio('B') + GPIO_AFRH, board().read32(gpio('B') + GPIO_AFRH) & ~0x0FF00000u);
    ASSERT_EQ(call("uartopen", {static_cast<uint32_t>(c.n - 1), record()}), 1);
    const auto before = gpio_snapshot();
    board().clear_accesses();
    EXPECT_EQ(call("uartsetpins", {record(), 0x002, 0x003, c.rts, c.cts}), 1);
    std::vector<std::pair<char, unsigned>> pins = {{'A', 2}, {'A', 3}};
    for (unsigned pin : c.routed) pins.push_back({'B', pin});
    expect_only_pins_touched(before, pins);
    const uint32_t af = c.n <= 3 ? 7u : 8u;
    EXPECT_EQ(af_of('A', 2), af);
    EXPECT_EQ(af_of('A', 3), af);
    for (unsigned pin : c.routed) {
      EXPECT_EQ(mode_of('B', pin), 2u) << "PB" << pin;
      EXPECT_EQ(af_of('B', pin), af) << "PB" << pin;
    }
    if (c.routed.empty()) {
      EXPECT_TRUE(accesses_in(gpio('B'), gpio('C')).empty());
    }
    if (c.routed.size() == 2) {  // CTS (PB13) is done before RTS (PB14)
      const auto afr = writes_in(gpio('B') + GPIO_AFRH, gpio('B') + GPIO_AFRH + 4);
      ASSERT_EQ(afr.size(), 2u);
      EXPECT_EQ(afr[0].value & 0xF00000, 0x700000u);
      EXPECT_EQ(afr[0].value & 0xF000000, 0u);
    }
    EXPECT_EQ(usart_reg(c.n, USART_CR3) & 0x300, 0);
  }
}

// A name that is no single pin (port above I, pin above 15, the whole port;
// for RTS and CTS also anything but 0xFFFFFFFF for none) would become a
// register address or a field of every pin: it is refused before anything
// is touched, and uartopenandconfig answers 0 with no pin touched either.
TEST_F(UartSetup, NamesOfNoSinglePinAreRefusedFirst) {
  start();
  struct Case {
    const char* what;
    uint32_t tx, rx, rts, cts;
  };
  const Case cases[] = {
      {"TX port 14 (RCC)", 0x0E00, 0x309, NO_PIN, NO_PIN},
      {"TX port 15 (flash interface)", 0x0F00, 0x309, NO_PIN, NO_PIN},
      {"TX port 9", 0x0900, 0x309, NO_PIN, NO_PIN},
      {"TX pin 16", 0x0310, 0x309, NO_PIN, NO_PIN},
      {"TX whole port", 0x03FF, 0x309, NO_PIN, NO_PIN},
      {"TX none", NO_PIN, 0x309, NO_PIN, NO_PIN},
      {"RX pin 17", 0x308, 0x0311, NO_PIN, NO_PIN},
      {"RX whole port", 0x308, 0x03FF, NO_PIN, NO_PIN},
      {"RX none", 0x308, NO_PIN, NO_PIN, NO_PIN},
      {"RTS whole port", 0x308, 0x309, 0x01FF, NO_PIN},
      {"RTS port 9", 0x308, 0x309, 0x090E, NO_PIN},
      {"CTS pin 16", 0x308, 0x309, NO_PIN, 0x0110},
      {"CTS 0xFFFFFFFE", 0x308, 0x309, NO_PIN, 0xFFFFFFFE},
  };
  const uint32_t console = console_uart();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board().clear_accesses();
    EXPECT_EQ(call("uartsetpins", {console, c.tx, c.rx, c.rts, c.cts}), 0);
    EXPECT_TRUE(board().accesses().empty());
    EXPECT_TRUE(board().faults().empty());

    EXPECT_EQ(call("uartopenandconfig", {1, record(), 41, 115200, c.tx, c.rx, c.rts, c.cts}), 0);
    EXPECT_TRUE(accesses_in(GPIOA, gpio('J')).empty());
    for (const f4sim::Access& w :
         writes_in(RCC, RCC + BLOCK_SPAN))  // the reset pulse and clock of USART2 only
      EXPECT_TRUE(w.address == RCC_APB1RSTR || w.address == RCC_APB1ENR) << hex(w.address);
    EXPECT_EQ(usart_reg(2, USART_BRR), 0x16C);  // the line settings still applied
    EXPECT_TRUE(board().faults().empty());
  }
  // The last pins of the range are pins.
  EXPECT_EQ(call("uartsetpins", {record(), 0x80F, 0x000, 0x800, 0x00F}), 1);
  EXPECT_EQ(mode_of('I', 15), 2u);
  EXPECT_EQ(mode_of('A', 0), 2u);
}

// On a record whose _dev is no USART block, TX and RX are put into
// alternate-function mode, no function is selected, no flow-control pin is
// touched, and the answer is 0.
TEST_F(UartSetup, UnknownBlockLeavesItsPinsWithoutAFunction) {
  start();
  write_record(record(), {SRAM_BASE, 41, 115200});
  const auto before = gpio_snapshot();
  board().clear_accesses();
  EXPECT_EQ(call("uartsetpins", {record(), 0x002, 0x003, 0x10E, 0x10D}), 0);
  expect_only_pins_touched(before, {{'A', 2}, {'A', 3}});
  EXPECT_EQ(mode_of('A', 2), 2u);
  EXPECT_EQ(mode_of('A', 3), 2u);
  for (char port = 'A'; port <= 'I'; ++port) {
    EXPECT_TRUE(writes_in(gpio(port) + GPIO_AFRL, gpio(port) + GPIO_AFRH + 4).empty()) << "port " << port;
  }
  EXPECT_TRUE(accesses_in(gpio('B'), gpio('C')).empty());
}

}  // namespace
}  // namespace uart_test
