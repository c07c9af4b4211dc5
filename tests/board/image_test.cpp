// Images the board refuses: each is made here from the board's test image,
// refused by Board::load with a clear message, and by f4sim with exit status 2.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A path that can't be opened gives an empty vector, not an error: the failed stream's iterator
// already equals the end iterator.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path is returned and another process opens the file. The caller removes the file.
std::string write_file(const std::string& name, const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("f4board-" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path.string();
}

Bytes good_image() { return read_file(f4test::image("board-core")); }

// Taking the image by value leaves the caller's copy intact, so one good image can serve several
// cases. The buffer must hold at least a whole ELF header, as nothing here checks its size.
Bytes with_machine(Bytes elf, uint16_t machine) {
  std::memcpy(elf.data() + offsetof(Elf32_Ehdr, e_machine), &machine, sizeof machine);
  return elf;
}

Bytes truncated(Bytes elf, size_t length) {
  elf.resize(length);
  return elf;
}

// The first loadable segment moved to a physical address of the caller's choice.
Bytes with_segment_at(Bytes elf, uint32_t address) {
  Elf32_Ehdr h;
  std::memcpy(&h, elf.data(), sizeof h);
  for (unsigned i = 0; i < h.e_phnum; ++i) {
    Elf32_Phdr p;
    uint8_t* at = elf.data() + h.e_phoff + i * sizeof p;
    // The header is copied out, changed and copied back, since a byte buffer promises no alignment
    // for a struct.
    std::memcpy(&p, at, sizeof p);
    if (p.p_type != PT_LOAD) continue;
    // Both addresses move together, so the outcome doesn't hang on which of them a loader places
    // the segment by.
    p.p_paddr = p.p_vaddr = address;
    std::memcpy(at, &p, sizeof p);
    break;
  }
  return elf;
}

// The reset vector pointed at `address` (the vector table opens the first segment).
Bytes with_reset_vector(Bytes elf, uint32_t address) {
  Elf32_Ehdr h;
  std::memcpy(&h, elf.data(), sizeof h);
  Elf32_Phdr p;
  // Takes program header 0 without looking at its type, so that entry must be the segment holding
  // the vector table.
  std::memcpy(&p, elf.data() + h.e_phoff, sizeof p);
  // Bit 0 of a vector selects Thumb state, the only one a Cortex-M core runs: 0x08000200 is stored
  // as 0x08000201.
  const uint32_t thumb = address | 1;
  // Word 0 of the table is the initial stack pointer; the reset vector is word 1, hence the 4.
  std::memcpy(elf.data() + p.p_offset + 4, &thumb, sizeof thumb);
  return elf;
}

// f4sim's diagnostics and exit status on an image.
f4test::CommandResult f4sim(const std::string& image) {
  // The shell folds stderr into stdout, so messages from either stream end up in the result's
  // `out`.
  return f4test::run_command(f4test::build_path("bin/f4sim") + " --max-instructions 1000 " + image + " 2>&1");
}

TEST(Images, BadImagesAreRefusedWithAClearMessage) {
  const Bytes good = good_image();
  // Stops here if the image could not be read, before the helpers below copy into its bytes.
  ASSERT_GT(good.size(), 1000u);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // An Elf32 header is 52 bytes, so a cut at 40 falls inside it and one at 60 just beyond. The
  // elf64 case is this test's own executable, which has to be a 64-bit build.
  const Case cases[] = {
      {"not-elf", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not an ELF file"},
      {"empty", Bytes{}, "not an ELF file"},
      {"not-arm", with_machine(good, EM_X86_64), "not an ARM image"},
      {"elf64", read_file("/proc/self/exe"), "not a 32-bit little-endian ELF file"},
      {"cut-in-header", truncated(good, 40), "truncated"},
      {"cut-in-program-headers", truncated(good, 60), "truncated"},
      {"cut-in-half", truncated(good, good.size() / 2), "truncated"},
      {"segment-outside", with_segment_at(good, 0x30000000), "outside flash, SRAM and CCM RAM"},
      {"segment-past-flash", with_segment_at(good, 0x080FFF00), "outside flash, SRAM and CCM RAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(c.name, c.file);
    f4sim::Board board;
    try {
      board.load(path);
      // Records the failure without leaving the test, so f4sim still gets its turn and the file is
      // removed.
      ADD_FAILURE() << "loaded";
    } catch (const f4sim::ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    const f4test::CommandResult r = f4sim(path);
    // Checked apart from the status, so that a crash on a bad image is not taken for a refusal.
    EXPECT_TRUE(r.exited) << "killed by a signal";
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    std::filesystem::remove(path);
  }
}

TEST(Images, AGoodImageRunsAndAMissingOneIsRefused) {
  const f4test::CommandResult good = f4sim(f4test::image("board-core"));
  // Status 0 also means the image reached its self-loop within the 1000 instructions f4sim is
  // given.
  EXPECT_EQ(good.status, 0);
  EXPECT_NE(good.out.find("self-loop at 0x"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("(park)"), std::string::npos) << good.out;
  EXPECT_EQ(f4sim("/nonexistent/image.elf").status, 2);
  f4sim::Board board;
  EXPECT_THROW(board.load("/nonexistent/image.elf"), f4sim::ImageError);
}

}  // namespace

namespace {

TEST(Images, AnImageThatFaultsEndsF4simWithStatusOne) {
  // This board never runs; it only looks up the address of `read_unmapped`.
  f4sim::Board board;
  board.load(f4test::image("board-core"));
  const std::string path =
      write_file("faulting", with_reset_vector(good_image(), board.symbol("read_unmapped")));
  const f4test::CommandResult r = f4sim(path);
  // A fault while running gives 1, apart from the 2 of a refused image.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("read of unmapped address 0x30000000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(read_unmapped)"), std::string::npos) << r.out;
  // The fault does not end the output: the run is still expected to finish in a self-loop.
  EXPECT_NE(r.out.find("self-loop at 0x"), std::string::npos) << r.out;
  std::filesystem::remove(path);
}

}  // namespace
