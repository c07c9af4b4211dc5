// The layout of every image that uses the chip's linker script: the memory
// map, the order of the sections and the linker symbols the start-up and the
// heap hook read.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chip.hpp"
#include "command.hpp"

namespace {

// One row of the section headers; address is where the section sits at run time, so .data carries
// its SRAM address here and not the flash address of its initial values.
struct Section {
  std::string name;
  uint32_t address, size;
};

// The allocated sections of an image, in the order of their headers.
std::vector<Section> allocated_sections(const std::string& elf) {
  std::vector<Section> sections;
  std::istringstream lines(f4test::command_output("arm-none-eabi-readelf -SW '" + elf + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t close = line.find(']');
    if (line.find('[') == std::string::npos || close == std::string::npos) continue;
    // The index is padded, as in "[ 1]", and would split into two fields, so parsing starts behind
    // the bracket.
    std::istringstream fields(line.substr(close + 1));
    std::string name, type, address, offset, size, es, flags;
    if (!(fields >> name >> type >> address >> offset >> size >> es >> flags)) continue;
    // This also drops the column heading, whose flags field reads "Flg", and sections without
    // flags, where the next column, a number, lands in flags.
    if (flags.find('A') == std::string::npos) continue;
    sections.push_back({name, static_cast<uint32_t>(std::stoul(address, nullptr, 16)),
                        static_cast<uint32_t>(std::stoul(size, nullptr, 16))});
  }
  return sections;
}

class Layout : public ::testing::TestWithParam<std::string> {};

// Nothing is executed here: the linker symbols and the loaded flash words are compared with the
// section headers, two separate views of the same image.
TEST_P(Layout, MemoryMapSectionsAndSymbols) {
  f4sim::Board board;
  const std::string elf = f4test::image(GetParam());
  board.load(elf);
  auto sym = [&](const char* name) { return board.symbol(name); };

  EXPECT_EQ(sym("_estack"), chip::stack_top);
  EXPECT_EQ(board.read32(chip::FLASH_BASE), chip::stack_top) << "word 0";
  // No heap plus 0x400 bytes of stack make up the 1 KiB that ._user_heap_stack must span below.
  EXPECT_EQ(sym("_Min_Heap_Size"), 0u);
  EXPECT_EQ(sym("_Min_Stack_Size"), 0x400u);
  EXPECT_EQ(sym("_sdata"), chip::SRAM_BASE);
  EXPECT_LE(sym("_sdata"), sym("_edata"));
  EXPECT_GE(sym("_sbss"), sym("_edata"));
  // The difference is unsigned, so a .bss that started before _edata would wrap to a huge value
  // and fail here too.
  EXPECT_LT(sym("_sbss") - sym("_edata"), 8u) << ".bss behind .data, only alignment between them";
  EXPECT_LE(sym("_sbss"), sym("_ebss"));
  EXPECT_EQ(sym("_end"), sym("_ebss")) << "the heap's base";
  for (const char* name : {"_sidata", "_sdata", "_edata", "_sbss", "_ebss"})
    EXPECT_EQ(sym(name) % 4, 0u) << name << " on a word boundary";

  const std::vector<Section> sections = allocated_sections(elf);
  // The fixed indexes 0 and 1 below rely on this check.
  ASSERT_GE(sections.size(), 3u);
  std::map<std::string, Section> by_name;
  // Looking up a missing name with [] would insert an empty Section, hence the count checks before
  // the lookups.
  for (const Section& s : sections) by_name[s.name] = s;

  // Flash: the vector table at its start, the code right behind it, the
  // initial values of .data behind every other flash section.
  ASSERT_TRUE(by_name.count(".isr_vector"));
  ASSERT_TRUE(by_name.count(".text"));
  EXPECT_EQ(sections[0].name, ".isr_vector");
  EXPECT_EQ(by_name[".isr_vector"].address, chip::FLASH_BASE);
  EXPECT_EQ(by_name[".isr_vector"].size, 98u * 4);
  EXPECT_EQ(sections[1].name, ".text");
  // The table takes 98 * 4 = 392 bytes, so .text starts from 0x08000188 up to 0x08000197.
  EXPECT_LT(by_name[".text"].address - (chip::FLASH_BASE + 98 * 4), 16u) << "only alignment between them";
  uint32_t flash_end = 0;
  for (const Section& s : sections) {
    SCOPED_TRACE(s.name);
    if (s.address < chip::SRAM_BASE) {
      EXPECT_GE(s.address, chip::FLASH_BASE);
      EXPECT_GE(s.address, flash_end) << "flash sections in ascending order";
      // Each section must start at or behind the end of the previous one, so gaps pass and
      // overlaps fail.
      flash_end = s.address + s.size;
    } else {
      // The reserve is one of these sections, so this also shows that _end + 0x400 still fits
      // below the stack top.
      EXPECT_LE(s.address + s.size, chip::stack_top) << "nothing above _estack";
    }
  }
  EXPECT_GE(sym("_sidata"), flash_end - (sym("_edata") - sym("_sdata")));
  EXPECT_LE(sym("_sidata") + (sym("_edata") - sym("_sdata")), chip::FLASH_BASE + 0x100000);

  // SRAM: .data, .bss, then the 1 KiB reserve from _end.
  ASSERT_TRUE(by_name.count("._user_heap_stack"));
  EXPECT_EQ(by_name["._user_heap_stack"].address, sym("_end"));
  EXPECT_EQ(by_name["._user_heap_stack"].size, 0x400u);
  // .data and .bss may be absent from an image that has no such data, so their addresses are
  // checked only when present.
  if (by_name.count(".data")) EXPECT_EQ(by_name[".data"].address, chip::SRAM_BASE);
  if (by_name.count(".bss")) EXPECT_EQ(by_name[".bss"].address, sym("_sbss"));
}

INSTANTIATE_TEST_SUITE_P(Images, Layout,
                         ::testing::Values("startup-minimal", "startup-empty", "startup-probe",
                                           "support-test", "memcard", "blink", "buspulse"),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name: startup-minimal becomes startup_minimal, while
                           // GetParam() keeps the hyphen for finding the image.
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
