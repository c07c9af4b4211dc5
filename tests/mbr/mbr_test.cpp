// The MBR reader on the board, through the support image's RAM-backed block
// device: every result with its exact console text, and ten thousand random
// sectors.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "support_fixture.hpp"

namespace {

using Sector = std::array<uint8_t, 512>;

constexpr int kConsole = 3;  // USART3

// Partition record (32-bit layout): TypeCode, LBABegin, NumOfSec, phy.
constexpr uint32_t kGuard = 16;  // guard bytes on either side of the record
// The tests read the record at offsets 0 for the type, 4 for the first sector, 8 for the sector
// count and 12 for the device pointer.
constexpr uint32_t kPartSize = 16;
constexpr uint8_t kUntouched = 0xA5;

// Expected first on the console from each mbropen call, even one whose arguments are refused.
constexpr char kEnter[] = "enter MBR open function\n";

struct Entry {
  uint8_t type;
  uint32_t first_lba;
  uint32_t sectors;
};

// Lowest byte first, whatever the host's own byte order: 0x00012345 becomes 45 23 01 00.
void put_le32(Sector& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(v >> (8 * i));
}

// Numbers count from 1, so the entries start at 446, 462, 478 and 494, and the fourth ends at 509,
// right before the signature. The filler in the unread bytes is non-zero, so a read from a wrong
// offset shows.
void put_entry(Sector& s, int number, const Entry& e) {
  const size_t at = 446 + 16 * (number - 1);
  s[at] = 0x80;                              // boot indicator: not read
  s[at + 1] = s[at + 2] = s[at + 3] = 0x77;  // CHS: not read
  s[at + 4] = e.type;
  s[at + 5] = s[at + 6] = s[at + 7] = 0x66;
  put_le32(s, at + 8, e.first_lba);
  put_le32(s, at + 12, e.sectors);
}

// Four distinct entries; entry 3 has every high bit set, so a sign
// extension anywhere would show; entry 4 is the bytes 0x0C, 00 08 00 00,
// 00 00 10 00 at 494 to 509.
constexpr Entry kEntries[4] = {{0x0C, 2048, 63488},
                               {0x83, 0x00012345, 0x00ABCDEF},
                               {0xEE, 0x89ABCDEF, 0xFEDCBA98},
                               {0x0C, 2048, 1048576}};

// The fill comes first because the entries and the signature overwrite parts of it.
Sector valid_sector() {
  Sector s;
  s.fill(0x11);  // boot code
  for (int n = 1; n <= 4; ++n) put_entry(s, n, kEntries[n - 1]);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// The entries stay valid, so the signature alone decides the result.
Sector with_signature(uint8_t first, uint8_t second) {
  Sector s = valid_sector();
  s[510] = first;
  s[511] = second;
  return s;
}

// Clears bytes 446 to 461. An entry of type 0 is still a success for the reader: result 0 and a
// record of zeros.
Sector with_zero_entry1() {
  Sector s = valid_sector();
  std::fill(s.begin() + 446, s.begin() + 462, 0);
  return s;
}

// Two digits even for small bytes: a zero signature prints as 0x00 twice. The line is 37
// characters long and fits the buffer.
std::string bad_line(uint8_t first, uint8_t second) {
  char line[64];
  std::snprintf(line, sizeof line, "Bad MBR MBR[510]=0x%.2X MBR[511]=0x%.2X!\n", first, second);
  return line;
}

// Tests place the sector, the device's answer and the record in the image's RAM by symbol, call
// mbropen, then read the record and the device's notes back.
class MbrReader : public f4test::SupportImage {
 protected:
  // The base set-up must run first, as the symbol is looked up on its board. part_ then points
  // past the leading guard bytes, at the record itself.
  void SetUp() override {
    f4test::SupportImage::SetUp();
    part_ = board.symbol("mbr_guarded_part") + kGuard;
  }

  uint32_t device(const std::string& name) { return board.symbol(name); }

  void set_sector(const Sector& s) { board.write(board.symbol("mbr_sector"), {s.begin(), s.end()}); }

  void set_read_result(uint8_t result) { board.write8(board.symbol("mbr_read_result"), result); }

  // Marks all 48 bytes, guards included, so a later mismatch means that the call wrote there.
  void mark_part_untouched() {
    board.write(part_ - kGuard, std::vector<uint8_t>(kGuard + kPartSize + kGuard, kUntouched));
  }

  // The count runs on from call to call, so tests compare it with its value before the call.
  uint32_t read_calls() { return board.read32(board.symbol("mbr_read_calls")); }

  uint32_t part_ = 0;
};

enum class Dev { Ram, Null, WithoutRead };

struct Case {
  const char* name;
  Sector sector;
  uint8_t read_result;
  Dev dev;
  bool null_part;
  uint8_t part_num;
  // 0 is success, 1 a bad signature, 2 refused arguments and 3 a failed read.
  int result;
  std::string after_enter;      // console lines after the first
  std::optional<Entry> filled;  // the record's fields when result 0
};

// Argument errors come with a good sector, so that nothing else can cause the refusal. Device
// answers 3 and 4 both lead to result 3: the reader does not pass the device's own code on.
std::vector<Case> cases() {
  const Sector ok = valid_sector();
  return {
      {"partition 1", ok, 0, Dev::Ram, false, 1, 0, "MBR Ok\n", kEntries[0]},
      {"partition 2", ok, 0, Dev::Ram, false, 2, 0, "MBR Ok\n", kEntries[1]},
      {"partition 3, high bits set", ok, 0, Dev::Ram, false, 3, 0, "MBR Ok\n", kEntries[2]},
      {"partition 4 from bytes 494 to 509", ok, 0, Dev::Ram, false, 4, 0, "MBR Ok\n",
       Entry{0x0C, 2048, 1048576}},
      {"all-zero entry 1", with_zero_entry1(), 0, Dev::Ram, false, 1, 0, "MBR Ok\n", Entry{0, 0, 0}},
      {"partNum 0", ok, 0, Dev::Ram, false, 0, 2, "", {}},
      {"partNum 5", ok, 0, Dev::Ram, false, 5, 2, "", {}},
      {"partNum 255", ok, 0, Dev::Ram, false, 255, 2, "", {}},
      {"null part", ok, 0, Dev::Ram, true, 1, 2, "", {}},
      {"null phy", ok, 0, Dev::Null, false, 1, 2, "", {}},
      {"device without read", ok, 0, Dev::WithoutRead, false, 1, 2, "", {}},
      {"read not ready", ok, 3, Dev::Ram, false, 1, 3, "can't read MBR!\n", {}},
      {"read parameter error", ok, 4, Dev::Ram, false, 1, 3, "can't read MBR!\n", {}},
      {"swapped signature", with_signature(0xAA, 0x55), 0, Dev::Ram, false, 1, 1, bad_line(0xAA, 0x55), {}},
      {"zero signature", with_signature(0, 0), 0, Dev::Ram, false, 1, 1, bad_line(0, 0), {}},
      {"second byte wrong", with_signature(0x55, 0xAB), 0, Dev::Ram, false, 2, 1, bad_line(0x55, 0xAB), {}},
      {"first byte wrong", with_signature(0xD5, 0xAA), 0, Dev::Ram, false, 3, 1, bad_line(0xD5, 0xAA), {}},
  };
}

TEST_F(MbrReader, EachResultWithItsConsoleTextAndRecord) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    set_sector(c.sector);
    set_read_result(c.read_result);
    mark_part_untouched();
    const uint32_t calls_before = read_calls();
    // The console text keeps growing over the cases, so its length beforehand marks where this
    // call's output starts.
    const std::string console_before = board.uart_text(kConsole);
    const uint32_t dev = c.dev == Dev::Ram           ? device("mbr_ram_device")
                         : c.dev == Dev::WithoutRead ? device("mbr_readless_device")
                                                     : 0;
    // The stack grows downwards, so whatever the call puts in its frame lies below this address.
    const uint32_t sp_at_call = board.reg(f4sim::SP);

    const uint32_t result = board.call("mbropen", {dev, c.null_part ? 0 : part_, c.part_num});

    EXPECT_EQ(int32_t(result), c.result);
    EXPECT_EQ(board.uart_text(kConsole).substr(console_before.size()), kEnter + c.after_enter);

    // The device is read once, sector 0, one sector, into the reader's frame;
    // a refused call reaches no device at all.
    const bool reads = c.result != 2;
    // A bad signature or a failed read still costs one device call; refused arguments cost none.
    EXPECT_EQ(read_calls() - calls_before, reads ? 1u : 0u);
    if (reads) {
      EXPECT_EQ(board.read32(board.symbol("mbr_read_device")), dev);
      EXPECT_EQ(board.read32(board.symbol("mbr_read_sector_number")), 0u);
      EXPECT_EQ(board.read32(board.symbol("mbr_read_count")), 1u);
      const uint32_t buffer = board.read32(board.symbol("mbr_read_buffer"));
      // Below the caller's stack pointer and at most 1024 bytes away means that the 512-byte
      // buffer is on the stack and not in static memory.
      EXPECT_LT(buffer, sp_at_call);
      EXPECT_LE(sp_at_call - buffer, 1024u) << "the sector buffer lies in the reader's frame";
    }

    // Guards never change; fields change only as the result says.
    const std::vector<uint8_t> guarded = board.read(part_ - kGuard, kGuard + kPartSize + kGuard);
    for (uint32_t i = 0; i < kGuard; ++i) {
      EXPECT_EQ(guarded[i], kUntouched) << "guard before, byte " << i;
      EXPECT_EQ(guarded[kGuard + kPartSize + i], kUntouched) << "guard after, byte " << i;
    }
    const uint32_t untouched32 = 0xA5A5A5A5;
    // The device pointer is stored once the arguments pass, so it is also set after a bad
    // signature or a failed read. A refused call leaves the four marker bytes.
    EXPECT_EQ(board.read32(part_ + 12), reads ? dev : untouched32) << "phy";
    if (c.filled) {
      EXPECT_EQ(board.read8(part_), c.filled->type);
      EXPECT_EQ(board.read32(part_ + 4), c.filled->first_lba);
      EXPECT_EQ(board.read32(part_ + 8), c.filled->sectors);
    } else {
      // Stops at byte 12, where the device pointer begins, because that one may have changed. The
      // bytes between the type and the first sector count as well.
      for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(guarded[kGuard + i], kUntouched) << "field byte " << i;
    }
  }
}

// Address ranges [begin, end) that a call may change.
struct Range {
  // The end is excluded: a 4-byte variable at address a covers a to a + 3, and a + 4 is already
  // outside.
  uint32_t begin, end;
  bool holds(uint32_t a) const { return a >= begin && a < end; }
};

TEST_F(MbrReader, TenThousandRandomSectorsNeverFaultOrWriteOutsideTheRecordAndFrame) {
  // From here on standard output goes to a RAM buffer, so the text of each round is read from
  // there and not from the UART.
  board.call("mbr_console_install");
  const uint32_t dev = device("mbr_ram_device");
  const uint32_t console = board.symbol("mbr_console");
  const uint32_t console_length = board.symbol("mbr_console_length");
  // Must come before the buffer's address and size are asked for below, or the allowed range would
  // not match the buffer that the rounds use. The result does not matter here.
  board.call("mbropen", {dev, part_, 1});  // newlib takes its buffer on first output

  const uint32_t sp_at_call = board.reg(f4sim::SP);
  const uint32_t file = board.call("mbr_stdout");
  const uint32_t buffer = board.call("mbr_stdout_buffer");
  // Besides the record and the frame: newlib's standard-output record and
  // buffer, the console sink, and the test device's own bookkeeping.
  const std::vector<Range> allowed = {
      {part_, part_ + kPartSize},
      {file, file + board.read32(board.symbol("mbr_file_size"))},
      {buffer, buffer + board.call("mbr_stdout_buffer_size")},
      {console, console + board.symbol_size("mbr_console")},
      {console_length, console_length + 4},
      {board.symbol("mbr_read_calls"), board.symbol("mbr_read_calls") + 4},
      {board.symbol("mbr_read_device"), board.symbol("mbr_read_device") + 4},
      {board.symbol("mbr_read_buffer"), board.symbol("mbr_read_buffer") + 4},
      {board.symbol("mbr_read_sector_number"), board.symbol("mbr_read_sector_number") + 4},
      {board.symbol("mbr_read_count"), board.symbol("mbr_read_count") + 4},
  };

  // A fixed seed gives the same sequence on each run, so the round number in a failure message is
  // enough to reproduce it.
  std::mt19937 random(20241221);
  auto byte = [&] { return uint8_t(random()); };
  int valid = 0;
  for (int round = 0; round < 10000; ++round) {
    Sector s;
    for (auto& b : s) b = byte();
    // Case 1 leaves both signature bytes random. Cases 2 and 3 fix one byte, and the other can
    // still be right by chance, so validity is worked out from the bytes and not from the case.
    switch (random() % 4) {  // a quarter each: valid, random, one byte wrong either way
      case 0: s[510] = 0x55, s[511] = 0xAA; break;
      case 2: s[510] = 0x55; break;
      case 3: s[511] = 0xAA; break;
    }
    const bool signature_ok = s[510] == 0x55 && s[511] == 0xAA;
    valid += signature_ok;
    // Stays within 1 to 4, so no call is refused and the result depends on the signature alone.
    const uint8_t part_num = uint8_t(1 + random() % 4);
    std::vector<uint8_t> record(kPartSize);
    for (auto& b : record) b = byte();
    set_sector(s);
    board.write(part_, record);
    // Starts the sink afresh. A round prints at most 24 + 37 = 61 characters, well within its 256
    // bytes.
    board.write32(console_length, 0);
    // Taken after the test's own writes for this round, so any difference found later comes from
    // the call.
    const std::vector<uint8_t> before = board.read(chip::SRAM_BASE, sp_at_call - chip::SRAM_BASE);

    // Neither of the two expected results, so a value that was never assigned cannot pass.
    uint32_t result = ~0u;
    ASSERT_NO_THROW(result = board.call("mbropen", {dev, part_, part_num}, 200'000)) << "round " << round;
    ASSERT_EQ(board.last_halt().reason, f4sim::Stop::Returned) << "round " << round;
    ASSERT_EQ(result, signature_ok ? 0u : 1u) << "round " << round;

    const std::vector<uint8_t> after = board.read(chip::SRAM_BASE, sp_at_call - chip::SRAM_BASE);
    // From the deepest point the stack reached up to the caller's stack pointer: the memory that
    // the reader and the functions it calls may use freely.
    const Range frame{board.lowest_sp(), sp_at_call};
    for (uint32_t i = 0; i < after.size(); ++i) {
      if (after[i] == before[i]) continue;
      const uint32_t address = chip::SRAM_BASE + i;
      bool ok = frame.holds(address);
      for (const Range& r : allowed) ok = ok || r.holds(address);
      ASSERT_TRUE(ok) << "round " << round << ": wrote 0x" << std::hex << address;
    }

    const std::string text = board.read_string(console, board.read32(console_length));
    const std::vector<uint8_t> got = board.read(part_, kPartSize);
    if (signature_ok) {
      ASSERT_EQ(text, std::string(kEnter) + "MBR Ok\n") << "round " << round;
      // The same offset as in put_entry: partition 2 starts at 462, so its first sector is bytes
      // 470 to 473. Sector and record are both little-endian, so the bytes compare one to one.
      const size_t at = 446 + 16 * (part_num - 1);
      for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(got[4 + i], s[at + 8 + i]) << "round " << round;
        ASSERT_EQ(got[8 + i], s[at + 12 + i]) << "round " << round;
      }
      ASSERT_EQ(got[0], s[at + 4]) << "round " << round;
    } else {
      ASSERT_EQ(text, kEnter + bad_line(s[510], s[511])) << "round " << round;
      // With a bad signature the first 12 bytes must still be this round's random ones; the device
      // pointer after them is set either way and is checked below.
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + 12, record.begin())) << "round " << round;
    }
    ASSERT_EQ(board.read32(part_ + 12), dev) << "round " << round;
  }
  // About 2500 rounds are valid by choice and some 20 more by chance, so 2000 leaves a wide
  // margin.
  EXPECT_GT(valid, 2000);  // both outcomes well exercised
}

}  // namespace
