#include "symbol_table.hpp"

#include <algorithm>

namespace f4sim::core {

SymbolTable::SymbolTable(std::vector<Symbol> symbols) : symbols_(std::move(symbols)) {
  for (size_t i = 0; i < symbols_.size(); ++i) {
    auto [it, fresh] = by_name_.emplace(symbols_[i].name, i);
    if (!fresh && symbols_[i].global && !symbols_[it->second].global) it->second = i;
    by_address_.push_back(i);
  }
  std::stable_sort(by_address_.begin(), by_address_.end(), [&](size_t a, size_t b) {
    return symbols_[a].address < symbols_[b].address;
  });
}

const Symbol* SymbolTable::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &symbols_[it->second];
}

std::string SymbolTable::at(uint32_t address) const {
  const Symbol* object = nullptr;
  for (const Symbol& s : symbols_) {
    if (s.size == 0 || s.address > address || address - s.address >= s.size) continue;
    if (s.function) return s.name;
    if (!object) object = &s;
  }
  if (object) return object->name;
  // An assembler label: the nearest symbol at or below the address, if it has no size.
  auto end = std::upper_bound(by_address_.begin(), by_address_.end(), address,
                              [&](uint32_t a, size_t i) { return a < symbols_[i].address; });
  for (auto it = end; it != by_address_.begin();) {
    const Symbol& s = symbols_[*--it];
    if (s.address != symbols_[*(end - 1)].address) break;
    if (s.size == 0) return s.name;
  }
  return "";
}

}  // namespace f4sim::core
