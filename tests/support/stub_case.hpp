// One call of a system-call hook that answers with fixed values, and what
// it must leave behind.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace f4test {

// What the hook leaves in the buffer it is handed.
enum class StatEffect { None, StMode, ZeroedThenStMode };

struct StubCase {
  const char* hook;
  std::vector<uint32_t> args;
  int32_t result;
  std::optional<uint32_t> errno_after;  // empty: left as it was
  StatEffect stat = StatEffect::None;
};

}  // namespace f4test
