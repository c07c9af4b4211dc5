// USART transmit and receive timing, frame formats and status flags, frames
// cut short, and frames recorded ahead while the core waits.
#include <gtest/gtest.h>

#include <string>

#include "chip.hpp"

using namespace f4test;

namespace {

// Checks the simulated USARTs by writing registers, moving the cycle counter `now` by hand and
// comparing flags and recorded frames with exact cycle counts. Enabling the transmitter first
// occupies the line with an idle frame, which is not recorded, so a test either waits it out with
// enable() or includes it in its times. A word in DR then moves to the line as soon as the line is
// free. Received words are queued with uart_receive() and arrive one frame time apart while the
// receiver is on. Later tests change registers in mid-frame and look at how the record marks or
// replaces frames.
constexpr uint32_t PE = 1u << 0, ORE = 1u << 3, RXNE = 1u << 5, TC = 1u << 6, TXE = 1u << 7;
constexpr uint32_t RE = 1u << 2, TE = 1u << 3, PS = 1u << 9, PCE = 1u << 10, M = 1u << 12, UE = 1u << 13,
                   OVER8 = 1u << 15;

// Bits 12 to 10 are 101, APB1 at HCLK / 4, and bits 15 to 13 are 100, APB2 at HCLK / 2.
constexpr uint32_t APB1_DIV4_APB2_DIV2 = 0x9400;

// USART3 with its clock on; APB1 at HCLK / 4.
struct Usart3 : Chip {
  Usart3() {
    set_bits(RCC_APB1ENR, 1u << 18);
    write32(RCC_CFGR, APB1_DIV4_APB2_DIV2);
  }
  uint32_t sr() { return read16(USART3 + USART_SR); }
  // Enables the port and lets the first idle frame pass.
  void enable(uint32_t cr1, uint32_t brr = 0x16C, uint32_t cr2 = 0) {
    write16(USART3 + USART_BRR, brr);
    write16(USART3 + USART_CR2, cr2);
    write16(USART3 + USART_CR1, cr1 | UE);
    now += 1'000'000;
  }
  const std::vector<f4sim::Frame>& frames() { return peripherals.uart_frames(3); }
};

TEST(Usart, BackToBackFramesAndTheirFlags) {
  Usart3 chip;
  // 0x16C is 364 bus clocks a bit, so a frame of start, 8 data and stop bits is 10 * 364 * 4 =
  // 14,560 cycles.
  const uint64_t frame = 10 * 0x16C * 4;  // 8N1 at BRR 0x16C on PCLK1 = HCLK / 4
  chip.write16(USART3 + USART_BRR, 0x16C);
  chip.now = 100;
  chip.write16(USART3 + USART_CR1, UE | TE);  // enabling sends an idle frame first
  chip.now = 200;
  chip.write16(USART3 + USART_DR, 'a');
  EXPECT_EQ(chip.sr() & (TXE | TC), 0u) << "the byte waits behind the idle frame";
  chip.now = 100 + frame - 1;
  EXPECT_EQ(chip.sr() & TXE, 0u);
  // At 14,660 the idle frame ends and 'a' takes the line. DR is empty again, so TXE rises, but TC
  // stays low because a frame is still going out.
  chip.now = 100 + frame;
  EXPECT_EQ(chip.sr() & (TXE | TC), TXE);
  const uint64_t first = chip.now;

  chip.write16(USART3 + USART_DR, 'b');
  EXPECT_EQ(chip.sr() & TXE, 0u);
  chip.now = first + frame;
  EXPECT_EQ(chip.sr() & (TXE | TC), TXE) << "'b' moved on as 'a' ended";
  chip.now = first + 2 * frame - 1;
  EXPECT_EQ(chip.sr() & TC, 0u);
  // TC rises when a frame ends with nothing left in DR. It stayed low at the end of 'a' because
  // 'b' followed without a gap.
  chip.now = first + 2 * frame;
  EXPECT_EQ(chip.sr() & (TXE | TC), TXE | TC);

  const auto& frames = chip.frames();
  // Two frames, not three: the idle frame takes line time but leaves no record.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].at, first);
  EXPECT_EQ(frames[0].length, frame);
  EXPECT_EQ(frames[0].data, 'a');
  EXPECT_EQ(frames[1].at, first + frame);
  EXPECT_EQ(frames[1].data, 'b');
}

TEST(Usart, IdleTransmitterSendsAtOnce) {
  Usart3 chip;
  chip.enable(TE);
  const uint64_t t = chip.now;
  chip.write16(USART3 + USART_DR, 0x55);
  // The byte goes straight to the shift register, so TXE never drops, while TC falls for the
  // length of the frame.
  EXPECT_EQ(chip.sr() & (TXE | TC), TXE);
  ASSERT_EQ(chip.frames().size(), 1u);
  EXPECT_EQ(chip.frames()[0].at, t);
}

struct FormatCase {
  const char* name;
  // `cr1` holds the format bits alone; the test adds TE, and enable() adds UE.
  uint32_t cr1, cr2, brr;
  uint16_t written;
  uint64_t length;  // with PCLK1 = HCLK / 4
  // The word as sent, parity bit included. `bits` counts data and parity but not the start and
  // stop bits, which show up in `length`.
  uint16_t line;
  uint8_t bits;
};

// Parity replaces the top bit of the word, whatever was written there. 0x01 has one set bit, so
// even parity sends 0x81; 0xFE keeps its low seven bits 0x7E, which hold six ones, so bit 7 goes
// out as 0. Stop bits change the length alone: half a stop bit makes 9.5 bit times, hence 19 / 2.
// With OVER8 the low three bits of BRR are the fraction, so 0x2D5 and 0x2DD both give 365 clocks a
// bit.
const FormatCase format_cases[] = {
    {"8N1", 0, 0, 0x16C, 0x41, 4 * 10 * 364, 0x41, 8},
    {"8N1 drops bit 8", 0, 0, 0x16C, 0x1C3, 4 * 10 * 364, 0xC3, 8},
    {"9N1", M, 0, 0x16C, 0x1A5, 4 * 11 * 364, 0x1A5, 9},
    {"7E1, parity 0", PCE, 0, 0x16C, 0x03, 4 * 10 * 364, 0x03, 8},
    {"7E1, parity 1", PCE, 0, 0x16C, 0x01, 4 * 10 * 364, 0x81, 8},
    {"7E1, bit 7 is the parity", PCE, 0, 0x16C, 0xFE, 4 * 10 * 364, 0x7E, 8},
    {"7O1, parity 1", PCE | PS, 0, 0x16C, 0x03, 4 * 10 * 364, 0x83, 8},
    {"8O1 in a 9-bit word", M | PCE | PS, 0, 0x16C, 0x0FF, 4 * 11 * 364, 0x1FF, 9},
    {"8E1 in a 9-bit word", M | PCE, 0, 0x16C, 0x1FF, 4 * 11 * 364, 0x0FF, 9},
    {"half a stop bit", 0, 0x1000, 0x16C, 0, 4 * 364 * 19 / 2, 0, 8},
    {"two stop bits", 0, 0x2000, 0x16C, 0, 4 * 11 * 364, 0, 8},
    {"one and a half stop bits", 0, 0x3000, 0x16C, 0, 4 * 364 * 21 / 2, 0, 8},
    {"OVER8: 45 * 8 + 5", OVER8, 0, 0x2D5, 0, 4 * 10 * 365, 0, 8},
    {"OVER8 ignores BRR bit 3", OVER8, 0, 0x2DD, 0, 4 * 10 * 365, 0, 8},
};

TEST(Usart, FrameFormats) {
  for (const FormatCase& c : format_cases) {
    Usart3 chip;
    chip.enable(TE | c.cr1, c.brr, c.cr2);
    chip.write16(USART3 + USART_DR, c.written);
    ASSERT_EQ(chip.frames().size(), 1u) << c.name;
    const f4sim::Frame& f = chip.frames()[0];
    EXPECT_EQ(f.length, c.length) << c.name;
    EXPECT_EQ(f.data, c.line) << c.name;
    EXPECT_EQ(f.bits, c.bits) << c.name;
  }
}

TEST(Usart, EachPortTakesItsOwnBusClock) {
  // USART1 and USART6 sit on APB2 and have a divider of 2, the others on APB1 with 4. At BRR 100 a
  // ten-bit frame is therefore 2000 or 4000 cycles, so a port tied to the wrong bus fails by a
  // factor of two.
  const struct {
    int n;
    uint32_t base, enable_register, bit;
    unsigned divider;
  } ports[] = {
      {1, USART1, RCC_APB2ENR, 1u << 4, 2},  {2, USART2, RCC_APB1ENR, 1u << 17, 4},
      {3, USART3, RCC_APB1ENR, 1u << 18, 4}, {4, UART4, RCC_APB1ENR, 1u << 19, 4},
      {5, UART5, RCC_APB1ENR, 1u << 20, 4},  {6, USART6, RCC_APB2ENR, 1u << 5, 2},
  };
  for (const auto& p : ports) {
    Chip chip;
    chip.write32(RCC_CFGR, APB1_DIV4_APB2_DIV2);
    chip.set_bits(p.enable_register, p.bit);
    chip.write16(p.base + USART_BRR, 100);
    chip.write16(p.base + USART_CR1, UE | TE);
    // Well past the idle frame that TE started, so the byte is sent at once and its frame is on
    // record right after the write.
    chip.now = 1'000'000;
    chip.write16(p.base + USART_DR, 'x');
    const auto& frames = chip.peripherals.uart_frames(p.n);
    ASSERT_EQ(frames.size(), 1u) << p.n;
    EXPECT_EQ(frames[0].length, 10u * 100 * p.divider) << p.n;
  }
}

TEST(Usart, BusClockIsTakenWhenAFrameStarts) {
  Usart3 chip;
  chip.enable(TE);
  chip.write16(USART3 + USART_DR, 1);
  chip.write16(USART3 + USART_DR, 2);  // waits for the first frame
  // The first frame keeps the length it started with, 14,560 cycles. The second starts after the
  // switch and takes 3640.
  chip.write32(RCC_CFGR, 0);           // APB1 now at HCLK
  chip.now += 1'000'000;
  const auto& frames = chip.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].length, 4u * 10 * 364);
  EXPECT_EQ(frames[1].length, 10u * 364);
}

TEST(Usart, ReceiveOneWordPerFrameWithOverrun) {
  Usart3 chip;
  const uint64_t frame = 4 * 10 * 364;
  // Queued words wait for the receiver instead of passing by unseen. The 50,000 cycles that follow
  // would be enough for all three, as three frames take 43,680.
  chip.peripherals.uart_receive(3, {'x', 'y', 'z'});
  chip.now = 50'000;
  EXPECT_EQ(chip.sr() & RXNE, 0u) << "nothing arrives while the receiver is off";
  chip.write16(USART3 + USART_BRR, 0x16C);
  chip.write16(USART3 + USART_CR1, UE | RE);
  // Reception has no idle frame in front: 'x' is complete exactly one frame after RE is set.
  const uint64_t start = chip.now;
  chip.now = start + frame - 1;
  EXPECT_EQ(chip.sr() & RXNE, 0u);
  chip.now = start + frame;
  EXPECT_EQ(chip.sr() & RXNE, RXNE);
  EXPECT_EQ(chip.read16(USART3 + USART_DR), 'x');
  EXPECT_EQ(chip.sr() & RXNE, 0u);

  chip.now = start + 3 * frame;  // 'y' waits unread when 'z' comes in
  // This SR read is needed by the check after it, since ORE clears on an SR read followed by a DR
  // read. DR still holds 'y'; the overrun drops the newer word.
  EXPECT_EQ(chip.sr() & (RXNE | ORE), RXNE | ORE);
  EXPECT_EQ(chip.read16(USART3 + USART_DR), 'y');
  EXPECT_EQ(chip.sr() & (RXNE | ORE), 0u) << "reading SR then DR clears ORE";
  chip.now += 10 * frame;
  EXPECT_EQ(chip.sr() & RXNE, 0u) << "'z' was lost";
}

TEST(Usart, ReceivedParityIsChecked) {
  for (uint16_t word : {0x81, 0x01}) {  // 7E1: 0x81 has even ones, 0x01 odd
    Usart3 chip;
    chip.enable(RE | PCE);
    chip.peripherals.uart_receive(3, {word});
    chip.now += 1'000'000;
    // A parity error does not hold the word back: RXNE is set along with PE, and DR returns the
    // word with its parity bit still in place.
    EXPECT_EQ(chip.sr() & (RXNE | PE), word == 0x81 ? RXNE : RXNE | PE) << word;
    EXPECT_EQ(chip.read16(USART3 + USART_DR), word);
  }
}

TEST(Usart, SoftwareClearsTcAndRxneByWritingZero) {
  Usart3 chip;
  chip.enable(RE);
  chip.peripherals.uart_receive(3, {'q'});
  chip.now += 1'000'000;
  // TE was never set, so TC and TXE still have their reset value of 1; RXNE comes from the
  // received 'q'.
  ASSERT_EQ(chip.sr() & (TC | RXNE), TC | RXNE);
  // A 0 clears TC and RXNE while a 1 leaves a flag as it is, so the mask has ones everywhere else.
  // TXE stays set.
  chip.write16(USART3 + USART_SR, ~(TC | RXNE) & 0xFFFF);
  EXPECT_EQ(chip.sr() & (TC | RXNE | TXE), TXE);
}

TEST(Usart, NoFramesWithoutClockOrInReset) {
  Usart3 chip;
  chip.enable(TE);
  chip.write16(USART3 + USART_DR, 1);
  chip.write16(USART3 + USART_DR, 2);     // waits behind the first
  chip.set_bits(RCC_APB1RSTR, 1u << 18);  // reset drops it
  chip.clear_bits(RCC_APB1RSTR, 1u << 18);
  chip.clear_bits(RCC_APB1ENR, 1u << 18);
  chip.write16(USART3 + USART_CR1, UE | TE);  // clock off: ignored
  chip.write16(USART3 + USART_DR, 3);
  chip.now += 1'000'000;
  const auto& frames = chip.frames();
  // The record outlives the reset: the first frame had already started when the reset came. The 2
  // was still in DR and is gone, and the 3 never got into the port.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, 1);
  EXPECT_EQ(chip.sr(), TXE | TC);
}

TEST(Usart, AFrameOnTheLineIsCutByResetClockEnableRateAndFormat) {
  const uint64_t frame = 4 * 10 * 364;
  using f4sim::Cut;
  // `cut` is the result for a change in mid-frame. OVER8 counts as a rate change like BRR because
  // it alters the clocks per bit. Writing BRR with its old value, or turning on the receiver,
  // leaves the frame alone.
  const struct {
    const char* name;
    void (*act)(Usart3&);
    Cut cut;
  } cases[] = {
      {"reset bit", [](Usart3& c) { c.set_bits(RCC_APB1RSTR, 1u << 18); }, Cut::Reset},
      {"clock off", [](Usart3& c) { c.clear_bits(RCC_APB1ENR, 1u << 18); }, Cut::ClockOff},
      {"UE cleared", [](Usart3& c) { c.write16(USART3 + USART_CR1, TE); }, Cut::Disabled},
      {"TE cleared", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE); }, Cut::Disabled},
      {"BRR", [](Usart3& c) { c.write16(USART3 + USART_BRR, 0x16D); }, Cut::Rate},
      {"OVER8", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE | TE | OVER8); }, Cut::Rate},
      {"M", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE | TE | M); }, Cut::Format},
      {"PCE", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE | TE | PCE); }, Cut::Format},
      {"PS", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE | TE | PS); }, Cut::Format},
      {"STOP", [](Usart3& c) { c.write16(USART3 + USART_CR2, 0x2000); }, Cut::Format},
      {"BRR written as it was", [](Usart3& c) { c.write16(USART3 + USART_BRR, 0x16C); }, Cut::None},
      {"RE set", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE | TE | RE); }, Cut::None},
  };
  for (const auto& c : cases) {
    for (const bool ended : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ended ? " after the frame" : " mid-frame"));
      Usart3 chip;
      chip.enable(TE);
      chip.write16(USART3 + USART_DR, 'a');
      // Either 7280 cycles into the frame or exactly at its end, 14,560, where it already counts
      // as complete.
      chip.now += ended ? frame : frame / 2;
      c.act(chip);
      ASSERT_EQ(chip.frames().size(), 1u);
      EXPECT_EQ(chip.frames()[0].cut, ended ? Cut::None : c.cut);
      // A cut frame keeps its full planned length, so `length` alone does not tell how long it was
      // on the line; `cut` has to be read with it.
      EXPECT_EQ(chip.frames()[0].length, frame) << "the frame as it was started";
    }
  }
}

TEST(Usart, ATransmitterSwitchedOffAbandonsItsFrameAndKeepsTheWaitingWord) {
  Usart3 chip;
  const uint64_t frame = 4 * 10 * 364;
  chip.enable(TE);
  chip.write16(USART3 + USART_DR, 'a');
  chip.write16(USART3 + USART_DR, 'b');
  chip.now += frame / 2;
  chip.write16(USART3 + USART_CR1, UE);
  // TXE is low because 'b' is still in DR. Abandoning 'a' does not count as completing it, so TC
  // stays low too.
  EXPECT_EQ(chip.sr() & (TXE | TC), 0u) << "'b' still waits and no frame completed";
  EXPECT_EQ(chip.peripherals.lines_idle_at(), 0u) << "nothing is left to wait for";

  // Setting TE again sends a new idle frame, so 'b' starts one frame later, at `on` + 14,560.
  // Three frame times cover the idle frame and 'b' with one to spare.
  chip.write16(USART3 + USART_CR1, UE | TE);
  const uint64_t on = chip.now;
  chip.now += 3 * frame;
  const auto& frames = chip.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].cut, f4sim::Cut::Disabled);
  EXPECT_EQ(frames[1].data, 'b');
  EXPECT_EQ(frames[1].at, on + frame) << "after the idle frame of the new enable";
  EXPECT_EQ(frames[1].cut, f4sim::Cut::None);
}

// 'a' on the line, 'b' in the data register when the core starts to wait.
TEST(Usart, AFrameRecordedAheadGivesWayToWhatHappensNext) {
  const uint64_t frame = 4 * 10 * 364;
  const struct {
    const char* next;
    void (*act)(Usart3&);
    // The count expected after the change. `second` is compared just when there are two frames, so
    // its 0 in the TE case is never used.
    size_t frames;
    uint16_t second;
  } cases[] = {
      {"nothing", [](Usart3&) {}, 2, 'b'},
      {"TE cleared", [](Usart3& c) { c.write16(USART3 + USART_CR1, UE); }, 1, 0},
      {"DR written again", [](Usart3& c) { c.write16(USART3 + USART_DR, 'c'); }, 2, 'c'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    Usart3 chip;
    chip.enable(TE);
    const uint64_t start = chip.now;
    chip.write16(USART3 + USART_DR, 'a');
    chip.write16(USART3 + USART_DR, 'b');
    // Puts 'b' on record before its start time while `now` is still at `start`. The entry is
    // provisional, which the changes below rely on.
    chip.peripherals.look_ahead();
    ASSERT_EQ(chip.frames().size(), 2u);
    EXPECT_EQ(chip.frames()[1].at, start + frame);
    EXPECT_EQ(chip.frames()[1].data, 'b');
    EXPECT_EQ(chip.peripherals.lines_idle_at(), start + 2 * frame);

    // Clearing TE takes back the entry for 'b' and cuts 'a'. Writing DR replaces 'b' with 'c' in
    // the same slot, since the word had not yet left DR at this time.
    c.act(chip);  // as a debugger would, while the core still waits
    chip.now = start + 2 * frame;
    const auto& frames = chip.frames();
    ASSERT_EQ(frames.size(), c.frames);
    // One frame left identifies the TE case, where 'a' was stopped on the line; in the others 'a'
    // ran to its end.
    EXPECT_EQ(frames[0].cut, c.frames == 1 ? f4sim::Cut::Disabled : f4sim::Cut::None);
    if (c.frames == 2) {
      EXPECT_EQ(frames[1].at, start + frame);
      EXPECT_EQ(frames[1].data, c.second);
    }
  }
}

}  // namespace
