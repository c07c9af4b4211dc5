// The loaded image's symbols, by name and by address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "elf_image.hpp"

namespace f4sim::core {

class SymbolTable {
 public:
  SymbolTable() = default;
  explicit SymbolTable(std::vector<Symbol> symbols);

  // Global definitions win over local ones of the same name.
  const Symbol* find(const std::string& name) const;
  // The function holding `address`, else the object holding it, else a
  // label without size (an assembler symbol) with nothing between it and
  // the address; "" when none.
  std::string at(uint32_t address) const;

 private:
  std::vector<Symbol> symbols_;
  std::unordered_map<std::string, size_t> by_name_;
  std::vector<size_t> by_address_;  // indices sorted by address
};

}  // namespace f4sim::core
