// One call of a system-call hook that answers with fixed values, and what
// it must leave behind.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace f4test {

// What the hook leaves in the buffer it is handed.
enum class StatEffect { None, StMode, ZeroedThenStMode };

constexpr uint32_t S_IFCHR_MODE = 0x2000;  // st_mode: a character device

// A buffer of `size` bytes of `fill` as the hook must leave it: st_mode at
// `mode_at`, and for ZeroedThenStMode the `stat_size` bytes of the record
// before it cleared.
inline std::vector<uint8_t> buffer_after(StatEffect effect, uint32_t size, uint8_t fill, uint32_t mode_at,
                                         uint32_t stat_size = 0) {
  std::vector<uint8_t> bytes(size, fill);
  if (effect == StatEffect::None) return bytes;
  if (effect == StatEffect::ZeroedThenStMode) std::fill(bytes.begin(), bytes.begin() + stat_size, 0);
  for (uint32_t i = 0; i < 4; ++i) bytes[mode_at + i] = static_cast<uint8_t>(S_IFCHR_MODE >> (8 * i));
  return bytes;
}

struct StubCase {
  const char* hook;
  std::vector<uint32_t> args;
  int32_t result;
  std::optional<uint32_t> errno_after;  // empty: left as it was
  StatEffect stat = StatEffect::None;
};

}  // namespace f4test
