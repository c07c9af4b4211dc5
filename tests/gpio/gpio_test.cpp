// The GPIO driver seen through the register-access log: what each operation
// reads and writes, in which order and width, and what it leaves in the handle.
#include "gpio_board.hpp"

namespace gpio_test {
namespace {

// Expected accesses of one clear-then-set cycle pair on a pin's field of a
// register that holds `value`; `value` follows the writes.
void add_pin_cycles(std::vector<Seen>& out, uint32_t address, uint32_t& value, uint32_t field,
                    uint32_t code_bits) {
  // The second read expects what the first write left, so the field passes through zero before the
  // code goes in. For pin 5 of a 2-bit register holding all ones and code 1, the field is 0xC00:
  // read 0xFFFFFFFF, write 0xFFFFF3FF, read that back, write 0xFFFFF7FF.
  out.push_back({address, false, value, 4});
  value &= ~field;
  out.push_back({address, true, value, 4});
  out.push_back({address, false, value, 4});
  value |= code_bits;
  out.push_back({address, true, value, 4});
}

// The width gives both a pin's mask and its position: pin p's field starts at bit p times
// bits_per_pin. The offset counts from the start of the port's register block.
struct ConfigRegister {
  uint32_t offset;
  uint32_t bits_per_pin;
};
constexpr ConfigRegister MODE{GPIO_MODER, 2}, SPEED{GPIO_OSPEEDR, 2}, OUTTYPE{GPIO_OTYPER, 1},
    PULL{GPIO_PUPDR, 2};

// Expected accesses of a setter on `pins` (ascending) of a port register.
std::vector<Seen> setter_cycles(int port, ConfigRegister r, uint32_t& value, std::vector<uint32_t> pins,
                                uint32_t code) {
  // The value comes in by reference and runs on from pin to pin, so the first read for one pin
  // expects what the pin before it left. On return it holds the register's expected final
  // contents.
  std::vector<Seen> out;
  const uint32_t one_field = (1u << r.bits_per_pin) - 1u;
  // A code of 0 still yields four accesses per pin; the second write then repeats the first.
  for (const uint32_t p : pins)
    add_pin_cycles(out, reg(port, r.offset), value, one_field << (p * r.bits_per_pin),
                   code << (p * r.bits_per_pin));
  return out;
}

// Ascending, because the log is compared in order and the driver is expected to go from pin 0 up
// to pin 15.
std::vector<uint32_t> all_pins() {
  std::vector<uint32_t> pins;
  for (uint32_t p = 0; p < 16; ++p) pins.push_back(p);
  return pins;
}

// The port's clock must be on before fill is used, or the ones do not reach the registers.
class Gpio : public GpioBoard {
 protected:
  // Configuration registers of a port set to all ones (as far as they keep
  // them), so every clear shows in the log; answers what they then hold.
  uint32_t fill(int port, ConfigRegister r) {
    // The one-bit register has 16 pin bits in its low half, hence 0x0000FFFF. Reading back lets
    // the expectations start from what the register really holds.
    board.write32(reg(port, r.offset), r.bits_per_pin == 2 ? 0xFFFFFFFFu : 0x0000FFFFu);
    return board.read32(reg(port, r.offset));
  }
};

TEST_F(Gpio, OpenDropsTheConfigurationAndKeepsTheCallersBits) {
  // Each pair is the handle passed in and the handle expected back. Bits 16 to 22 are dropped and
  // the rest stays: 0x128403FF, which is port D as a whole set to output with some high bits,
  // comes back as 0x128003FF.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x308, 0x308},           {0x308 | GPIO_AF | GPIO_HIGHSPEED, 0x308},   {0x308 | CONFIG_FIELDS, 0x308},
      {0xFF800308, 0xFF800308}, {0x3FF | GPIO_OUT | 0x12800000, 0x128003FF}, {0x80F, 0x80F},
  };
  for (const auto& [name, handle] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(board.call("gpioopen", {name}), handle);
  }
  // The cases name pins of port D and, with 0x80F, pin 15 of port I, so both ports must have their
  // clock by now.
  EXPECT_TRUE(clock_on(PORT_D));
  EXPECT_TRUE(clock_on(PORT_I));
}

TEST_F(Gpio, OpenWritesCodeZeroBeforeSwitchingTheClockOn) {
  // With the clock already on, the fills and the driver's own writes take effect, so the second
  // read of each cycle pair can show the cleared field.
  switch_clock_on(PORT_D);
  uint32_t mode = fill(PORT_D, MODE), speed = fill(PORT_D, SPEED), type = fill(PORT_D, OUTTYPE),
           pull = fill(PORT_D, PULL);
  const uint32_t enables = board.read32(RCC_AHB1ENR);

  EXPECT_EQ(run_op("gpioopen", {0x308}), 0x308u);

  std::vector<Seen> expected;
  // Pointers keep a running value for each of the four registers; the list order is the order the
  // driver must follow.
  for (auto [r, value] : {std::pair{MODE, &mode}, {SPEED, &speed}, {OUTTYPE, &type}, {PULL, &pull}}) {
    const std::vector<Seen> cycles = setter_cycles(PORT_D, r, *value, {8}, 0);
    expected.insert(expected.end(), cycles.begin(), cycles.end());
  }
  std::vector<Seen> got = seen();
  // Four registers with four accesses each make 16, plus at least one for the clock. This must
  // stop the test when the log is shorter, since the iterator arithmetic below would run past its
  // end.
  ASSERT_GE(got.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<Seen>(got.begin(), got.begin() + expected.size()), expected);
  // Then the port's enable bit, the others kept.
  const std::vector<Seen> rest(got.begin() + expected.size(), got.end());
  ASSERT_FALSE(rest.empty());
  // 0x8 is bit 3, port D. The bit was set beforehand, so the value equals enables, yet the write
  // is still expected.
  EXPECT_EQ(rest.back(), (Seen{RCC_AHB1ENR, true, enables | 0x8, 4}));
  for (const Seen& s : rest) EXPECT_EQ(s.address, RCC_AHB1ENR);
}

// RM0090 leaves a port without its clock deaf to writes: the defaults reach
// the handle only. GPIOA's reset values (debug pins) make that visible.
TEST_F(Gpio, OpenOnAPortWithoutClockLeavesItsRegisters) {
  ASSERT_FALSE(clock_on(PORT_A));
  const uint32_t mode = board.read32(reg(PORT_A, GPIO_MODER)), pull = board.read32(reg(PORT_A, GPIO_PUPDR));
  // 0xA8000000 is mode code 2 for pins 13, 14 and 15; 0x64000000 is pull codes 1, 2 and 1 for the
  // same pins. Both must be non-zero for pin 15, or a write of code 0 would not show.
  ASSERT_EQ(mode, 0xA8000000u);
  ASSERT_EQ(pull, 0x64000000u);

  EXPECT_EQ(board.call("gpioopen", {0x00F | GPIO_OUT | GPIO_PULLUP}), 0x00Fu);
  EXPECT_EQ(board.read32(reg(PORT_A, GPIO_MODER)), mode);
  EXPECT_EQ(board.read32(reg(PORT_A, GPIO_PUPDR)), pull);
  // Switching the clock on is the last step of opening, which is why the second open below does
  // reach the registers.
  EXPECT_TRUE(clock_on(PORT_A));

  // With the clock on, opening again puts PA15 back to input without pull.
  EXPECT_EQ(board.call("gpioopen", {0x00F}), 0x00Fu);
  // Just pin 15's field, bits 30 and 31, goes to zero: 0xA8000000 becomes 0x28000000 and
  // 0x64000000 becomes 0x24000000. Pins 13 and 14 keep theirs.
  EXPECT_EQ(board.read32(reg(PORT_A, GPIO_MODER)), 0x28000000u);
  EXPECT_EQ(board.read32(reg(PORT_A, GPIO_PUPDR)), 0x24000000u);
}

TEST_F(Gpio, SettersWriteTheirCodeThenTheirHandleField) {
  // Real codes go up to 3, so this marker cannot be mistaken for one.
  constexpr uint32_t IGNORED = 0xFFFFFFFF;
  struct Case {
    const char* setter;
    uint32_t value;
    ConfigRegister r;
    uint32_t field;  // the setter's field in the handle
    uint32_t code;   // written for pin 5, or IGNORED: nothing written, handle kept
  };
  // Values outside a setter's field differ in effect: direction, output type and pull fall back to
  // code 0 and write it, while speed leaves register and handle alone. Both pull bits together,
  // 0x600000, also count as code 0.
  const Case cases[] = {
      {"gpiosetdir", 0x00000, MODE, DIR_FIELD, 0},
      {"gpiosetdir", 0x40000, MODE, DIR_FIELD, 1},
      {"gpiosetdir", 0x80000, MODE, DIR_FIELD, 2},
      {"gpiosetdir", 0xC0000, MODE, DIR_FIELD, 3},
      {"gpiosetdir", 0x40001, MODE, DIR_FIELD, 0},
      {"gpiosetdir", 0x100000, MODE, DIR_FIELD, 0},
      {"gpiosetspeed", 0x00000, SPEED, SPEED_FIELD, 0},
      {"gpiosetspeed", 0x10000, SPEED, SPEED_FIELD, 1},
      {"gpiosetspeed", 0x20000, SPEED, SPEED_FIELD, 2},
      {"gpiosetspeed", 0x30000, SPEED, SPEED_FIELD, 3},
      {"gpiosetspeed", 0x40000, SPEED, SPEED_FIELD, IGNORED},
      {"gpiosetspeed", 0x10001, SPEED, SPEED_FIELD, IGNORED},
      {"gpiosetouttype", 0x000000, OUTTYPE, OUTTYPE_FIELD, 0},
      {"gpiosetouttype", 0x100000, OUTTYPE, OUTTYPE_FIELD, 1},
      {"gpiosetouttype", 0x200000, OUTTYPE, OUTTYPE_FIELD, 0},
      {"gpiosetouttype", 0x100001, OUTTYPE, OUTTYPE_FIELD, 0},
      {"gpiosetpulltype", 0x000000, PULL, PULL_FIELD, 0},
      {"gpiosetpulltype", 0x200000, PULL, PULL_FIELD, 1},
      {"gpiosetpulltype", 0x400000, PULL, PULL_FIELD, 2},
      {"gpiosetpulltype", 0x600000, PULL, PULL_FIELD, 0},
      {"gpiosetpulltype", 0x000001, PULL, PULL_FIELD, 0},
      {"gpiosetpulltype", 0x800000, PULL, PULL_FIELD, 0},
  };
  switch_clock_on(PORT_D);
  for (const Case& c : cases) {
    // Both ways round: the field starts all ones or all zeros, beside bits 23-31.
    for (const uint32_t config : {CONFIG_FIELDS, 0u}) {
      SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.value) + " from config " +
                   std::to_string(config));
      // PD5 with a mixed pattern in bits 23 to 31, so that a setter that loses or alters a
      // neighbouring bit is caught.
      const uint32_t before = 0xA5800305 | config;
      set_handle(before);
      uint32_t value = fill(PORT_D, c.r);

      run_op(c.setter, {handle_cell(), c.value});

      if (c.code == IGNORED) {
        EXPECT_TRUE(seen().empty());
        EXPECT_EQ(handle(), before);
        continue;
      }
      EXPECT_EQ(seen(), setter_cycles(PORT_D, c.r, value, {5}, c.code));
      // The field's lowest set bit is where its code goes: 0xC0000 gives shift 18, so direction
      // code 1 becomes 0x40000 in the handle.
      const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(c.field));
      EXPECT_EQ(handle(), (before & ~c.field) | (c.code << shift));
    }
  }
}

TEST_F(Gpio, WholePortSetterGoesPinByPin) {
  switch_clock_on(PORT_D);
  uint32_t mode = fill(PORT_D, MODE);
  // A low byte of 0xFF names all 16 pins of the port.
  set_handle(0x3FF);
  run_op("gpiosetdir", {handle_cell(), GPIO_OUT});
  const std::vector<Seen> expected = setter_cycles(PORT_D, MODE, mode, all_pins(), 1);
  EXPECT_EQ(seen(), expected);
  // Two writes per pin for 16 pins; one combined write for the whole port would fail here.
  EXPECT_EQ(writes().size(), 32u);
  EXPECT_EQ(board.read32(reg(PORT_D, GPIO_MODER)), 0x55555555u);
  EXPECT_EQ(handle(), 0x3FF | GPIO_OUT);
}

TEST_F(Gpio, SetConfigDoesModeThenSpeedThenTypeThenPull) {
  switch_clock_on(PORT_D);
  // The whole port comes last on purpose: the register checks after the loop read what that pass
  // left.
  for (const bool whole_port : {false, true}) {
    SCOPED_TRACE(whole_port ? "whole port" : "PD8");
    uint32_t mode = fill(PORT_D, MODE), speed = fill(PORT_D, SPEED), type = fill(PORT_D, OUTTYPE),
             pull = fill(PORT_D, PULL);
    const uint32_t pin_name = whole_port ? 0x3FF : 0x308;
    // Both pull bits: no pull, and the pull field cleared.
    set_handle(pin_name | GPIO_AF | GPIO_FASTSPEED | GPIO_OPENDRAIN | PULL_FIELD);
    run_op("gpiosetconfig", {handle_cell()});

    const std::vector<uint32_t> pins = whole_port ? all_pins() : std::vector<uint32_t>{8};
    std::vector<Seen> expected;
    // The codes follow from the handle set above: 0x80000 is mode 2, 0x20000 is speed 2, 0x100000
    // is type 1, and both pull bits give 0.
    for (auto [r, value, code] :
         {std::tuple{MODE, &mode, 2u}, {SPEED, &speed, 2u}, {OUTTYPE, &type, 1u}, {PULL, &pull, 0u}}) {
      const std::vector<Seen> cycles = setter_cycles(PORT_D, r, *value, pins, code);
      expected.insert(expected.end(), cycles.begin(), cycles.end());
    }
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(handle(), pin_name | GPIO_AF | GPIO_FASTSPEED | GPIO_OPENDRAIN);
  }
  EXPECT_EQ(board.read32(reg(PORT_D, GPIO_MODER)), 0xAAAAAAAAu);
  EXPECT_EQ(board.read32(reg(PORT_D, GPIO_PUPDR)), 0u);
}

TEST_F(Gpio, SetAndClearAreOneHalfwordWrite) {
  struct Case {
    const char* op;
    uint32_t handle;
    uint32_t address;
    uint32_t value;
  };
  // The low byte is the pin and the next one the port: 0x30C is pin 12 of port D, so bit 0x1000.
  // BSRRL sets and BSRRH clears; with no read before the write, other pins of the port are not
  // disturbed.
  const Case cases[] = {
      {"gpioset", 0x3FF, reg(PORT_D, GPIO_BSRRL), 0xFFFF},
      {"gpioclr", 0x3FF, reg(PORT_D, GPIO_BSRRH), 0xFFFF},
      {"gpioset", 0x30C, reg(PORT_D, GPIO_BSRRL), 0x1000},
      {"gpioclr", 0x30C, reg(PORT_D, GPIO_BSRRH), 0x1000},
      {"gpioset", 0x000, reg(PORT_A, GPIO_BSRRL), 0x0001},
      {"gpioclr", 0x80F, reg(PORT_I, GPIO_BSRRH), 0x8000},
      // configuration and bits 23-31 play no part
      {"gpioset", 0xFFFF030C, reg(PORT_D, GPIO_BSRRL), 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.handle));
    run_op(c.op, {c.handle});
    EXPECT_EQ(seen(), (std::vector<Seen>{{c.address, true, c.value, 2}}));
  }
}

TEST_F(Gpio, SetValueKeepsTheOtherOutputsOfThePort) {
  switch_clock_on(PORT_D);
  const uint32_t odr = reg(PORT_D, GPIO_ODR);
  struct Case {
    uint32_t handle;
    uint32_t val;
    uint32_t before;
    std::vector<Seen> expected;
  };
  // For a single pin, bit 0 of the value decides: 2 and 0xFFFFFFFE both drive it low. The whole
  // port takes the value as it is, with one write and no read.
  const Case cases[] = {
      {0x30C, 1, 0xA5A5, {{odr, false, 0xA5A5, 4}, {odr, true, 0xB5A5, 4}}},
      {0x30C, 2, 0xB5A5, {{odr, false, 0xB5A5, 4}, {odr, true, 0xA5A5, 4}}},
      {0x300, 0xFFFFFFFE, 0x0001, {{odr, false, 0x0001, 4}, {odr, true, 0x0000, 4}}},
      {0x3FF, 0x1234, 0xA5A5, {{odr, true, 0x1234, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.handle) + " val " + std::to_string(c.val));
    board.write32(odr, c.before);
    run_op("gpiosetval", {c.handle, c.val});
    EXPECT_EQ(seen(), c.expected);
  }
}

// Pins 5 and 9 driven high make the input register 0x20 + 0x200 = 0x220. A single pin answers 0 or
// 1, not its mask; the whole port answers the register value.
TEST_F(Gpio, GetValueReadsTheInputDataRegisterOnce) {
  switch_clock_on(PORT_D);
  board.write32(reg(PORT_D, GPIO_MODER), 0);  // all inputs
  board.drive_pin('D', 5, true);
  board.drive_pin('D', 9, true);
  EXPECT_EQ(run_op("gpiogetval", {0x305}), 1u);
  EXPECT_EQ(seen(), (std::vector<Seen>{{reg(PORT_D, GPIO_IDR), false, 0x220, 4}}));
  EXPECT_EQ(run_op("gpiogetval", {0x306}), 0u);
  EXPECT_EQ(run_op("gpiogetval", {0x3FF}), 0x220u);
  EXPECT_EQ(seen().size(), 1u);
  board.drive_pin('D', 5, false);
  EXPECT_EQ(run_op("gpiogetval", {0x305}), 0u);
}

// The log filter covers RCC too, so closing one pin must also leave the port's clock on for the
// others.
TEST_F(Gpio, CloseTouchesNothing) {
  switch_clock_on(PORT_D);
  run_op("gpioclose", {0x308});
  EXPECT_TRUE(seen().empty());
}

// A pin field of 16 to 254 or a port past GPIOI names no register: nothing is
// touched, gpiogetval reads 0 and the setters keep the handle.
TEST_F(Gpio, HandlesNamingNoPinTouchNothing) {
  const uint32_t handles[] = {0x310, 0x3FE, 0x380, 0x910, 0x900, 0xFF05, 0x9FF, 0xA5F7FFFF};
  for (const uint32_t h : handles) {
    SCOPED_TRACE(h);
    // Cleared once per handle. The calls below go through board.call, since run_op would clear the
    // log each time and the check at the end would cover just the last one.
    board.clear_accesses();
    EXPECT_EQ(board.call("gpioopen", {h}), h & ~CONFIG_FIELDS);
    for (const auto& [setter, value] : {std::pair{"gpiosetdir", GPIO_OUT},
                                        {"gpiosetspeed", GPIO_HIGHSPEED},
                                        {"gpiosetouttype", GPIO_OPENDRAIN},
                                        {"gpiosetpulltype", GPIO_PULLUP}}) {
      set_handle(h);
      board.call(setter, {handle_cell(), value});
      EXPECT_EQ(handle(), h) << setter;
    }
    // The added mode gives gpiosetconfig something to apply, and still the handle must come back
    // unchanged.
    set_handle(h | GPIO_AF);
    board.call("gpiosetconfig", {handle_cell()});
    EXPECT_EQ(handle(), h | GPIO_AF);
    board.call("gpioset", {h});
    board.call("gpioclr", {h});
    board.call("gpiosetval", {h, 1});
    EXPECT_EQ(board.call("gpiogetval", {h}), 0u);
    // This looks at the whole log, not the GPIO and RCC part that seen picks out.
    EXPECT_TRUE(board.accesses().empty());
  }
}

}  // namespace
}  // namespace gpio_test
