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
  // The function holding `address` (its strong global name before local
  // and weak ones), else the object holding it; "" when none. Symbols
  // without a type or a size (assembler labels, linker values) name nothing.
  std::string at(uint32_t address) const;

 private:
  std::vector<Symbol> symbols_;
  std::unordered_map<std::string, size_t> by_name_;
};

}  // namespace f4sim::core
