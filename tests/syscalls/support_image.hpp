// The support image on the board, started up and idle after main, with
// access to newlib's and the descriptor layer's state and to the recording
// stream device of the image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support_fixture.hpp"

namespace syscalls_test {

using f4test::START_BUDGET;

struct WriteCall {
  uint32_t device;
  uint32_t data;
  int32_t size;
  int32_t n;
};

class SupportImage : public f4test::SupportImage {
 protected:
  // Bytes and strings handed to the image live in its scratch RAM.
  uint32_t scratch(uint32_t offset = 0) const { return sym("rec_scratch") + offset; }
  uint32_t put_text(const std::string& s, uint32_t offset = 0) {
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    board.write(scratch(offset), bytes);
    return scratch(offset);
  }

  uint32_t slot_address(int32_t slot) const { return sym("__files__") + 4u * static_cast<uint32_t>(slot); }
  uint32_t slot(int32_t slot) { return board.read32(slot_address(slot)); }
  void set_slot(int32_t slot, uint32_t device) { board.write32(slot_address(slot), device); }
  void install_recorder(int32_t slot) { set_slot(slot, sym("rec_device")); }

  // The system layer's errno, and the one a program reads through newlib's
  // header: the first word of the current reentrancy record.
  int32_t global_errno() { return static_cast<int32_t>(board.read32(sym("errno"))); }
  void set_global_errno(int32_t v) { board.write32(sym("errno"), static_cast<uint32_t>(v)); }
  uint32_t reent() { return board.read32(sym("_impure_ptr")); }
  int32_t newlib_errno() { return static_cast<int32_t>(board.read32(reent())); }
  void set_newlib_errno(int32_t v) { board.write32(reent(), static_cast<uint32_t>(v)); }

  std::vector<WriteCall> recorded_writes() {
    std::vector<WriteCall> calls;
    const int32_t count = static_cast<int32_t>(board.read32(sym("rec_write_count")));
    for (int32_t i = 0; i < count && i < 16; ++i) {
      const uint32_t at = sym("rec_writes") + 16u * static_cast<uint32_t>(i);
      calls.push_back({board.read32(at), board.read32(at + 4), static_cast<int32_t>(board.read32(at + 8)),
                       static_cast<int32_t>(board.read32(at + 12))});
    }
    return calls;
  }
  int32_t recorded_write_count() { return static_cast<int32_t>(board.read32(sym("rec_write_count"))); }
  int32_t recorded_close_count() { return static_cast<int32_t>(board.read32(sym("rec_close_count"))); }
  std::string recorded_bytes() {
    const uint32_t count = board.read32(sym("rec_byte_count"));
    const std::vector<uint8_t> bytes = board.read(sym("rec_bytes"), count);
    return std::string(bytes.begin(), bytes.end());
  }
};

}  // namespace syscalls_test
