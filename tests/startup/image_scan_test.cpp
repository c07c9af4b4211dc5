// Checks over the built images: no floating-point instruction anywhere, and
// the size and start-up cost of the smallest image (reported, not timed).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chip.hpp"
#include "command.hpp"

namespace {

std::vector<std::filesystem::path> images() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(F4_IMAGE_DIR))
    if (entry.path().extension() == ".elf") found.push_back(entry.path());
  return found;
}

// Every image is software floating point and never turns the FPU on: not
// one VFP instruction (vldr, vmov, vadd, vmsr, vpush, ...) in its code.
TEST(Images, NoFloatingPointInstruction) {
  const std::regex vfp(R"(^\s*[0-9a-f]+:\s+(v[a-z0-9]+)(\.[a-z0-9.]+)?\s)");
  const auto elves = images();
  ASSERT_FALSE(elves.empty());
  for (const auto& elf : elves) {
    const std::string listing =
        f4test::command_output("arm-none-eabi-objdump -d --no-show-raw-insn '" + elf.string() + "'");
    ASSERT_NE(listing.find("<Reset_Handler>"), std::string::npos) << elf;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      EXPECT_FALSE(std::regex_search(line, m, vfp)) << elf.filename() << ": " << line;
    }
  }
}

// The minimal image: start-up, clock set-up and an empty main.
TEST(Images, MinimalImageFootprint) {
  f4sim::Board board;
  board.load(f4test::image("startup-minimal"));
  const uint32_t data = board.symbol("_edata") - board.symbol("_sdata");
  const uint32_t flash = board.symbol("_sidata") + data - chip::FLASH_BASE;
  const uint32_t ram = board.symbol("_end") - chip::SRAM_BASE;
  std::cout << "startup-minimal: " << flash << " bytes of flash, " << ram
            << " bytes of RAM (+ 1024 reserved for stack and heap)\n";
  RecordProperty("flash_bytes", static_cast<int>(flash));
  RecordProperty("ram_bytes", static_cast<int>(ram));
  EXPECT_LE(flash, 1024u) << "goal: at most 1 KiB of flash";
}

// Guest instructions from reset to main with the crystal. With a ready delay
// of 0 every ready flag is up at its first read, so no polling is counted.
TEST(Images, InstructionsFromResetToMain) {
  for (unsigned delay : {0u, 4u}) {
    f4sim::Board board({.ready_delay = delay});
    chip::boot_to_main(board, "startup-minimal");
    std::cout << "startup-minimal, ready delay " << delay << ": " << board.instructions()
              << " instructions from reset to main\n";
    if (delay == 0) RecordProperty("instructions_to_main", static_cast<int>(board.instructions()));
  }
}

}  // namespace
