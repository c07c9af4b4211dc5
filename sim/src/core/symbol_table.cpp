#include "symbol_table.hpp"

namespace f4sim::core {
namespace {

// Which of several symbols holding one address names it: a strong global
// definition, then a local one, then a weak one (the handler aliases).
int rank(const Symbol& s) { return !s.global ? 1 : s.weak ? 2 : 0; }

}  // namespace

SymbolTable::SymbolTable(std::vector<Symbol> symbols) : symbols_(std::move(symbols)) {
  for (size_t i = 0; i < symbols_.size(); ++i) {
    auto [it, fresh] = by_name_.emplace(symbols_[i].name, i);
    if (!fresh && symbols_[i].global && !symbols_[it->second].global) it->second = i;
  }
}

const Symbol* SymbolTable::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &symbols_[it->second];
}

std::string SymbolTable::at(uint32_t address) const {
  const Symbol* best = nullptr;
  for (const Symbol& s : symbols_) {
    if (!(s.function || s.object) || s.size == 0) continue;
    if (s.address > address || address - s.address >= s.size) continue;
    if (!best || (s.function && !best->function) || (s.function == best->function && rank(s) < rank(*best)))
      best = &s;
  }
  return best ? best->name : "";
}

}  // namespace f4sim::core
