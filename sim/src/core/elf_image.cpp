/*
 * Turns a 32-bit ARM ELF executable into the segments to load and the symbols to look up. The
 * entry function checks the magic and the header, then walks the program headers and the section
 * headers. Each record and table goes through one bounds-checked reader, which seeks to an
 * absolute offset for every copy, so the walks don't depend on the stream position. Anything
 * malformed ends in an ImageError prefixed with the image's name, so no partial image is returned.
 */
#include "elf_image.hpp"

#include <elf.h>

#include <cstdio>
#include <cstring>

#include "../hex.hpp"
#include "f4sim/board.hpp"
#include "memory_map.hpp"

namespace f4sim::core {
namespace {

// Reads the records the headers point at, each checked against the file's size.
class Reader {
 public:
  // Keeps references to the stream and the name, not copies: both must outlive the reader.
  Reader(std::istream& file, uint64_t size, const std::string& name)
      : file_(file), size_(size), name_(name) {}

  [[noreturn]] void refuse(const std::string& why) const { throw ImageError(name_ + ": " + why); }

  // The record of type T at `offset`, refused when it runs past the end.
  template <typename T>
  T record(uint64_t offset, const char* what) const {
    T value;
    copy(offset, sizeof(T), &value, what);
    return value;
  }

  std::vector<uint8_t> bytes(uint64_t offset, uint64_t length, const char* what) const {
    // Checked before the vector is sized, so a corrupt length is refused rather than turned into a
    // huge allocation.
    require(offset, length, what);
    std::vector<uint8_t> out(length);
    copy(offset, length, out.data(), what);
    return out;
  }

  void require(uint64_t offset, uint64_t length, const char* what) const {
    // Written without offset + length, which could wrap in 64 bits. With a size of 100, offset 90
    // and length 20, 20 > 10 refuses; the first test keeps the subtraction from going below zero.
    if (offset > size_ || length > size_ - offset)
      refuse(std::string("truncated: ") + what + " lies beyond the end of the file");
  }

  uint64_t size() const { return size_; }

 private:
  void copy(uint64_t offset, uint64_t length, void* to, const char* what) const {
    require(offset, length, what);
    // A failed or short read leaves the stream's error flags set, and the seek would then fail
    // too.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(static_cast<char*>(to), static_cast<std::streamsize>(length));
    if (!file_) refuse(std::string("cannot read ") + what);
  }

  std::istream& file_;
  uint64_t size_;
  const std::string& name_;
};

void check_header(const Reader& r, const Elf32_Ehdr& h) {
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) r.refuse("not an ELF file");
  if (h.e_ident[EI_CLASS] != ELFCLASS32 || h.e_ident[EI_DATA] != ELFDATA2LSB)
    r.refuse("not a 32-bit little-endian ELF file");
  if (h.e_machine != EM_ARM) r.refuse("not an ARM image (e_machine " + std::to_string(h.e_machine) + ")");
  if (h.e_type != ET_EXEC) r.refuse("not an executable image");
  if (h.e_phnum == 0) r.refuse("no program headers");
  // The table walk steps by sizeof(Elf32_Phdr), so any other entry size would misread every header
  // after the first.
  if (h.e_phentsize != sizeof(Elf32_Phdr)) r.refuse("unexpected program header size");
  if (h.e_shnum != 0 && h.e_shentsize != sizeof(Elf32_Shdr)) r.refuse("unexpected section header size");
}

bool in_memory(uint32_t address, uint64_t length) {
  return flash_area.contains(address, length) || sram_area.contains(address, length) ||
         ccm_area.contains(address, length);
}

std::vector<Segment> read_segments(const Reader& r, const Elf32_Ehdr& h) {
  std::vector<Segment> segments;
  r.require(h.e_phoff, uint64_t(h.e_phnum) * sizeof(Elf32_Phdr), "the program header table");
  for (unsigned i = 0; i < h.e_phnum; ++i) {
    const auto p = r.record<Elf32_Phdr>(h.e_phoff + uint64_t(i) * sizeof(Elf32_Phdr), "a program header");
    if (p.p_type != PT_LOAD || p.p_memsz == 0) continue;
    if (p.p_filesz > p.p_memsz) r.refuse("segment " + std::to_string(i) + " has more file bytes than memory");
    r.require(p.p_offset, p.p_filesz, "a segment's contents");
    // A segment that runs where it is loaded includes its zero-filled tail;
    // a copy loaded elsewhere (initialised data in flash) holds the file bytes only.
    const uint64_t length = p.p_vaddr == p.p_paddr ? p.p_memsz : p.p_filesz;
    // Zero-initialised data with different run and load addresses has no file bytes, so nothing is
    // left to place.
    if (length == 0) continue;
    if (!in_memory(p.p_paddr, length))
      r.refuse("segment " + std::to_string(i) + " at " + hex(p.p_paddr) + " (" + std::to_string(length) +
               " bytes) lies outside flash, SRAM and CCM RAM");
    Segment s{p.p_paddr, r.bytes(p.p_offset, p.p_filesz, "a segment's contents")};
    // Only ever grows the vector, as file bytes were checked not to exceed memory bytes: 0x10 file
    // bytes in a 0x30-byte segment gain 0x20 zeros.
    s.bytes.resize(length, 0);
    segments.push_back(std::move(s));
  }
  if (segments.empty()) r.refuse("no loadable segment");
  return segments;
}

bool wanted(const Elf32_Sym& s, const char* name) {
  const int type = ELF32_ST_TYPE(s.st_info);
  if (s.st_shndx == SHN_UNDEF || name[0] == '\0') return false;
  if (name[0] == '$') return false;  // mapping symbols ($t, $d)
  return type == STT_FUNC || type == STT_OBJECT || type == STT_NOTYPE;
}

std::vector<Symbol> read_symbols(const Reader& r, const Elf32_Ehdr& h) {
  std::vector<Symbol> symbols;
  // An image without section headers still loads, just without symbols.
  if (h.e_shnum == 0) return symbols;
  r.require(h.e_shoff, uint64_t(h.e_shnum) * sizeof(Elf32_Shdr), "the section header table");
  auto section = [&](unsigned i) {
    return r.record<Elf32_Shdr>(h.e_shoff + uint64_t(i) * sizeof(Elf32_Shdr), "a section header");
  };
  for (unsigned i = 0; i < h.e_shnum; ++i) {
    const Elf32_Shdr tab = section(i);
    if (tab.sh_type != SHT_SYMTAB) continue;
    if (tab.sh_link >= h.e_shnum) r.refuse("symbol table links to a missing string table");
    const Elf32_Shdr strings = section(tab.sh_link);
    const std::vector<uint8_t> entries = r.bytes(tab.sh_offset, tab.sh_size, "the symbol table");
    const std::vector<uint8_t> table = r.bytes(strings.sh_offset, strings.sh_size, "the string table");
    // With the last byte zero and each st_name below the table's size, every name ends inside the
    // table.
    if (table.empty() || table.back() != '\0') r.refuse("string table is not terminated");
    const char* names = reinterpret_cast<const char*>(table.data());
    // A partial entry at the end is ignored: with 16-byte entries, a 40-byte table yields those at
    // 0 and 16.
    for (uint64_t at = 0; at + sizeof(Elf32_Sym) <= tab.sh_size; at += sizeof(Elf32_Sym)) {
      Elf32_Sym s;
      std::memcpy(&s, entries.data() + at, sizeof s);
      if (s.st_name >= strings.sh_size) r.refuse("symbol name beyond the string table");
      const char* name = names + s.st_name;
      if (!wanted(s, name)) continue;
      const bool function = ELF32_ST_TYPE(s.st_info) == STT_FUNC;
      const int bind = ELF32_ST_BIND(s.st_info);
      // Bit 0 of a function's value marks Thumb code and isn't part of its address: 0x08000101 is
      // kept as 0x08000100. Other symbols keep their value unchanged.
      symbols.push_back({name, function ? s.st_value & ~1u : s.st_value, s.st_size, function,
                         bind == STB_GLOBAL || bind == STB_WEAK, bind == STB_WEAK,
                         ELF32_ST_TYPE(s.st_info) == STT_OBJECT});
    }
  }
  return symbols;
}

}  // namespace

ElfImage parse_elf(std::istream& file, uint64_t size, const std::string& name) {
  const Reader r(file, size, name);
  unsigned char magic[SELFMAG] = {};
  // Looked at before the full header, so a short text file is reported as not ELF rather than as
  // truncated. This read starts at the stream's current position, which must be the beginning of
  // the file.
  if (size < SELFMAG ||
      (file.read(reinterpret_cast<char*>(magic), SELFMAG), std::memcmp(magic, ELFMAG, SELFMAG) != 0))
    r.refuse("not an ELF file");
  const auto header = r.record<Elf32_Ehdr>(0, "the ELF header");
  check_header(r, header);
  return {read_segments(r, header), read_symbols(r, header)};
}

}  // namespace f4sim::core
