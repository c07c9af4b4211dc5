// The memcard image on the board, with card images that sfdisk made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "command.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"

namespace {

// Runs the memcard image on a simulated board with different card images, and checks the console
// text, the partition record and the place where the program comes to rest. Tests load the image,
// then a card if they want one, and hand the board to run_memcard, which stops at main, at mbropen
// and at main's return to fill a MemcardRun. Expected partition values come from sfdisk reading
// the same card. The last test keeps using the board after that run, because it calls a function
// through a pointer that main left in memory.
constexpr uint64_t kBudget = 50'000'000;
constexpr int kConsole = 3;  // USART3
constexpr uint32_t kCardStart = 0x08080000;
constexpr uint32_t kCardSectors = 1024;
constexpr uint8_t RES_OK = 0, RES_PARERR = 4;

// Shrinks the vector to what was really read, so a missing or short file gives a shorter vector,
// not zero padding; the caller has to check the size.
std::vector<uint8_t> file_bytes(const std::string& path, size_t length) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

struct Partition {
  uint8_t type;
  uint32_t start;
  uint32_t size;
};

// Partition 1 as sfdisk itself reports it.
Partition sfdisk_partition1(const std::string& card) {
  const std::string dump = f4test::command_output(std::string(F4_SFDISK) + " --dump " + card);
  std::smatch m;
  const std::regex line("1 : start= *([0-9]+), size= *([0-9]+), type=([0-9a-f]+)");
  if (!std::regex_search(dump, m, line)) {
    ADD_FAILURE() << "sfdisk --dump gave:\n" << dump;
    // ADD_FAILURE does not leave the function, so the caller goes on with a zeroed partition.
    return {};
  }
  // The dump gives start, size, type, while Partition has the type first. The type is hexadecimal
  // without a prefix, so "c" becomes 0x0C.
  return {uint8_t(std::stoul(m[3], nullptr, 16)), uint32_t(std::stoul(m[1])), uint32_t(std::stoul(m[2]))};
}

// A card image of `size` laid out by sfdisk from `script`.
std::string make_card(const std::string& name, const std::string& size, const std::string& script) {
  const std::string path = f4test::build_path("cards/" + name);
  // The old file goes first, since truncate would keep its partition table. printf turns each \n
  // of the script into a line end, so a script must hold no single quote and no stray percent
  // sign.
  const std::string make = "rm -f " + path + " && truncate -s " + size + " " + path + " && printf '" +
                           script + "' | " + F4_SFDISK + " --quiet --no-reread --no-tell-kernel " + path +
                           " 2>&1";
  const std::string out = f4test::command_output(make);
  EXPECT_EQ(out, "") << make;
  return path;
}

struct MemcardRun {
  std::string console;
  uint32_t main_result = ~0u;
  uint32_t dev = 0;
  uint32_t part_num = 0;
  std::vector<uint8_t> part;  // the record in main's frame after main returned
  f4sim::Halt end{};
  std::string return_symbol;
};

// Reset to the end of main, then on into what follows it.
MemcardRun run_memcard(f4sim::Board& board) {
  MemcardRun run;
  f4sim::Halt h = board.run_to("main", kBudget);
  EXPECT_EQ(h.reason, f4sim::Stop::Breakpoint) << h.detail;
  // LR holds the return address only until main's own calls overwrite it, so it is read at the
  // entry. Bit 0 marks Thumb state and is not part of the address.
  const uint32_t return_address = board.reg(f4sim::LR) & ~1u;
  run.return_symbol = board.symbol_at(return_address);

  h = board.run_to("mbropen", kBudget);
  EXPECT_EQ(h.reason, f4sim::Stop::Breakpoint) << h.detail;
  // The first three arguments are in r0 to r2 at the entry of mbropen, before its code reuses
  // them.
  run.dev = board.reg(0);
  const uint32_t part = board.reg(1);
  run.part_num = board.reg(2);

  board.clear_breakpoints();
  board.set_breakpoint(return_address);
  h = board.run(kBudget);
  EXPECT_EQ(h.reason, f4sim::Stop::Breakpoint) << h.detail;
  run.main_result = board.reg(0);
  // Read before the program runs on: main's frame is released, and later code may write over the
  // record.
  run.part = board.read(part, 16);
  board.clear_breakpoints();

  run.end = board.run(1'000'000);
  run.console = board.uart_text(kConsole);
  f4test::expect_nothing_unmodelled(board, {f4test::console_enabled_before_its_rate});
  return run;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before its shift because a promoted int cannot hold 0x80 << 24. Bytes 00
  // 08 00 00 give 2048.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

void expect_rest_after_main(const MemcardRun& run) {
  EXPECT_EQ(run.main_result, 0u);
  EXPECT_EQ(run.end.reason, f4sim::Stop::SelfLoop) << run.end.detail;
  EXPECT_EQ(run.end.symbol, run.return_symbol) << "rests in the start-up's end loop";
}

void expect_partition(const MemcardRun& run, const Partition& p) {
  // Stops this helper, not the calling test, and keeps the indexes below inside the vector.
  ASSERT_EQ(run.part.size(), 16u);
  EXPECT_EQ(run.part[0], p.type);
  EXPECT_EQ(le32(run.part, 4), p.start);
  EXPECT_EQ(le32(run.part, 8), p.size);
  EXPECT_EQ(le32(run.part, 12), run.dev) << "phy";
}

TEST(Memcard, SampleCardShowsPartitionOneAsSfdiskWroteIt) {
  const std::string card = f4test::build_path("cards/sample-card.img");
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  board.load_card(card);
  const MemcardRun run = run_memcard(board);

  EXPECT_EQ(run.console, "enter MBR open function\nMBR Ok\n");
  EXPECT_EQ(run.part_num, 1u);
  const Partition p = sfdisk_partition1(card);
  EXPECT_EQ(p.type, 0x0C) << "a FAT32 (LBA) partition";
  EXPECT_EQ(p.start, 2048u);
  expect_partition(run, p);
  expect_rest_after_main(run);
}

TEST(Memcard, OtherSfdiskLayoutIsReadAsWritten) {
  // The second script line gives no start or size, so sfdisk picks them; only partition 1 is
  // compared.
  const std::string card =
      make_card("two-partitions.img", "64M", "label: dos\\nstart=4096, size=40000, type=b\\ntype=83\\n");
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  board.load_card(card);
  const MemcardRun run = run_memcard(board);

  EXPECT_EQ(run.console, "enter MBR open function\nMBR Ok\n");
  const Partition p = sfdisk_partition1(card);
  EXPECT_EQ(p.type, 0x0B);
  EXPECT_EQ(p.start, 4096u);
  EXPECT_EQ(p.size, 40000u);
  expect_partition(run, p);
  expect_rest_after_main(run);
}

TEST(Memcard, CardWithoutSignatureShowsTheBytesFound) {
  std::vector<uint8_t> card = file_bytes(f4test::build_path("cards/sample-card.img"), 512 * 1024);
  ASSERT_EQ(card.size(), 512u * 1024);
  // Only the two signature bytes change, so the partition entry is still there to be wrongly
  // accepted.
  card[510] = 0;
  card[511] = 0;
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  board.load_card(card);
  const MemcardRun run = run_memcard(board);

  EXPECT_EQ(run.console, "enter MBR open function\nBad MBR MBR[510]=0x00 MBR[511]=0x00!\n");
  EXPECT_EQ(le32(run.part, 12), run.dev) << "phy";
  expect_rest_after_main(run);
}

TEST(Memcard, NoCardReadsAsErasedFlash) {
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  const MemcardRun run = run_memcard(board);

  EXPECT_EQ(run.console, "enter MBR open function\nBad MBR MBR[510]=0xFF MBR[511]=0xFF!\n");
  expect_rest_after_main(run);
}

// The card's read operation, called through the device record main built.
TEST(Memcard, CardReadCopiesWholeSectorsAndRefusesRangesOffTheCard) {
  std::vector<uint8_t> card(512 * 1024);
  // i * 7 alone repeats every 256 bytes and would make all sectors alike. Adding the sector number
  // makes neighbours differ: sector 0 starts with 0, sector 1 with 1.
  for (size_t i = 0; i < card.size(); ++i) card[i] = uint8_t(i * 7 + i / 512);
  f4sim::Board board;
  board.load(f4test::image("memcard"));
  board.load_card(card);
  const MemcardRun run = run_memcard(board);
  ASSERT_EQ(run.main_result, 0u);
  EXPECT_EQ(board.symbol("_card_start"), kCardStart);
  EXPECT_EQ(board.symbol("_card_end"), kCardStart + kCardSectors * 512);

  // The device record still lies in main's old frame; its read is field 10.
  const uint32_t read = board.read32(run.dev + 36);
  constexpr uint32_t kBuffer = 0x20010000;  // far from data, heap and stack
  struct Case {
    uint32_t sector;
    uint8_t count;
    uint8_t result;
  };
  // The last two rows aim at 32-bit overflow: 0xFFFFFFFF + 2 wraps to 1, and 0x00800000 * 512
  // wraps to 0, so a check on the wrapped number would accept both.
  const Case cases[] = {
      {0, 1, RES_OK},        {1023, 1, RES_OK},  {1022, 2, RES_OK},           {1024, 1, RES_PARERR},
      {1023, 2, RES_PARERR}, {0, 0, RES_PARERR}, {0xFFFFFFFF, 2, RES_PARERR}, {0x00800000, 1, RES_PARERR}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sector " + std::to_string(c.sector) + " count " + std::to_string(c.count));
    // Refilled for each case so no earlier copy shows. Two sectors fill 1024 bytes, and the last 4
    // catch a copy that runs over.
    board.write(kBuffer, std::vector<uint8_t>(1024 + 4, 0xEE));
    EXPECT_EQ(board.call(read, {run.dev, kBuffer, c.sector, c.count}) & 0xFF, c.result);
    const std::vector<uint8_t> got = board.read(kBuffer, 1024 + 4);
    // A refused read must leave the whole buffer at 0xEE, so for sector 1023 count 2 not even the
    // valid first sector may be copied.
    const size_t copied = c.result == RES_OK ? size_t(c.count) * 512 : 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const uint8_t want = i < copied ? card[c.sector * 512 + i] : 0xEE;
      ASSERT_EQ(got[i], want) << "buffer byte " << i;
    }
  }
}

}  // namespace
