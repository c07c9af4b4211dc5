// Registers as RM0090 and the ARMv7-M ARM describe them: name, offset, reset
// value and named fields, each with its access. The models take the bits
// software may change, their reset values and the offsets they answer at
// from these tables. A field the board keeps no state for is left out: its
// bits read as their reset value and writes leave them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "models/model.hpp"

namespace f4sim::models {

enum class Access : uint8_t {
  ReadWrite,
  ReadOnly,     // set by the hardware; writes change nothing
  WriteOnly,    // reads as 0; a write acts (BSRR, KEYR)
  ClearByOne,   // rc_w1: writing 1 clears it
  ClearByZero,  // rc_w0: writing 0 clears it
};

struct Field {
  const char* name;
  uint8_t bit;
  uint8_t width = 1;
  Access access = Access::ReadWrite;

  constexpr uint32_t mask() const { return (width >= 32 ? ~0u : (1u << width) - 1) << bit; }
};

struct Register {
  const char* name;
  uint32_t offset;
  uint32_t reset;
  std::span<const Field> fields;

  constexpr uint32_t bits(Access access) const {
    uint32_t m = 0;
    for (const Field& f : fields)
      if (f.access == access) m |= f.mask();
    return m;
  }
  constexpr uint32_t writable() const { return bits(Access::ReadWrite); }
  // The stored value after a write: read-write fields take the written
  // bits, clear-by-one fields lose those written 1, clear-by-zero fields
  // those written 0.
  constexpr uint32_t after(uint32_t old, Write w) const {
    const uint32_t ones = w.value & w.lanes, zeros = w.lanes & ~w.value;
    return w.merge(old, writable()) & ~(ones & bits(Access::ClearByOne)) &
           ~(zeros & bits(Access::ClearByZero));
  }
};

using RegisterMap = std::span<const Register>;

// Offsets 4-aligned and each once; in each register, fields that fit in 32
// bits and do not overlap. Each table is checked as the board is compiled.
constexpr bool well_formed(RegisterMap map) {
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i].offset % 4) return false;
    for (size_t j = 0; j < i; ++j)
      if (map[j].offset == map[i].offset) return false;
    uint32_t taken = 0;
    for (const Field& f : map[i].fields) {
      if (f.width == 0 || f.bit + f.width > 32 || (taken & f.mask())) return false;
      taken |= f.mask();
    }
  }
  return true;
}

constexpr const Register* find(RegisterMap map, uint32_t offset) {
  for (const Register& r : map)
    if (r.offset == offset) return &r;
  return nullptr;
}
// Of a register the map must have, known as the board is compiled.
consteval uint32_t writable(RegisterMap map, uint32_t offset) { return find(map, offset)->writable(); }

// The bits of the named fields of a register; a name it lacks does not compile.
consteval uint32_t fields(RegisterMap map, uint32_t offset, std::initializer_list<std::string_view> names) {
  uint32_t m = 0;
  for (std::string_view name : names) {
    const Field* found = nullptr;
    for (const Field& f : find(map, offset)->fields)
      if (f.name == name) found = &f;
    if (!found) throw "no such field";
    m |= found->mask();
  }
  return m;
}

// A setting a model stores but does not act on: fields of a register, and
// what the board says when software sets any of them.
struct StoredOnly {
  uint32_t offset;
  uint32_t bits;
  const char* what;
};

// One bit per setting in force, in the table's order; `stored(offset)` is
// the register's value.
template <typename Stored>
uint32_t in_force(std::span<const StoredOnly> settings, Stored stored) {
  uint32_t found = 0;
  for (size_t i = 0; i < settings.size(); ++i)
    if (stored(settings[i].offset) & settings[i].bits) found |= 1u << i;
  return found;
}

inline const char* what_of(std::span<const StoredOnly> settings, int bit) {
  return bit >= 0 && static_cast<size_t>(bit) < settings.size() ? settings[bit].what : "";
}

}  // namespace f4sim::models
