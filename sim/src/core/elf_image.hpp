// An ELF image as the board loads it: the bytes of each loadable segment at
// its load (physical) address, and the symbols of its .symtab.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace f4sim::core {

struct Segment {
  uint32_t address;            // load address (LMA)
  std::vector<uint8_t> bytes;  // file bytes, then zeros up to the memory size
};

struct Symbol {
  std::string name;
  uint32_t address;  // functions with the Thumb bit cleared
  uint32_t size;
  bool function;        // STT_FUNC
  bool global;          // STB_GLOBAL or STB_WEAK
  bool weak = false;    // STB_WEAK
  bool object = false;  // STT_OBJECT
};

struct ElfImage {
  std::vector<Segment> segments;
  std::vector<Symbol> symbols;
};

// Throws ImageError naming what is wrong: not a 32-bit little-endian ARM
// executable, a header or table beyond the end of the file, or a segment
// that does not lie wholly in flash, SRAM or CCM RAM. Reads from `file`
// (`size` bytes long) only what the headers point at.
ElfImage parse_elf(std::istream& file, uint64_t size, const std::string& name);

}  // namespace f4sim::core
