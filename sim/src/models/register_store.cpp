/*
 * Keeps one value per register at the register's index in the map, and lets the map's access rules
 * decide what a write changes.
 */
#include "models/register_store.hpp"

namespace f4sim::models {

RegisterStore::RegisterStore(RegisterMap map) : map_(map), values_(map.size()) { reset(); }

void RegisterStore::reset() {
  for (size_t i = 0; i < map_.size(); ++i) values_[i] = map_[i].reset;
}

uint32_t RegisterStore::value(uint32_t offset) const {
  const Register* r = find(map_, offset);
  // find() points into the map's own table, so the subtraction gives the index; an unlisted offset
  // reads as 0.
  return r ? values_[r - map_.data()] : 0;
}

uint32_t RegisterStore::read(uint32_t offset, bool) { return value(offset); }

void RegisterStore::write(uint32_t offset, Write w) {
  if (const Register* r = find(map_, offset))
    values_[r - map_.data()] = r->after(values_[r - map_.data()], w);
}

void RegisterStore::raise(uint32_t offset, uint32_t bits) {
  // Bypasses after(), so read-only bits can be set too.
  if (const Register* r = find(map_, offset)) values_[r - map_.data()] |= bits;
}

bool RegisterStore::knows(uint32_t offset) const { return find(map_, offset) != nullptr; }

}  // namespace f4sim::models
