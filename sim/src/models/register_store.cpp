#include "models/register_store.hpp"

#include <utility>

namespace f4sim::models {

RegisterStore::RegisterStore(std::vector<StoredRegister> layout) {
  for (const StoredRegister& r : layout) slots_.push_back({r, r.reset});
}

void RegisterStore::reset() {
  for (Slot& s : slots_) s.value = s.layout.reset;
}

const RegisterStore::Slot* RegisterStore::find(uint32_t offset) const {
  for (const Slot& s : slots_)
    if (s.layout.offset == offset) return &s;
  return nullptr;
}

uint32_t RegisterStore::value(uint32_t offset) const {
  const Slot* s = find(offset);
  return s ? s->value : 0;
}

uint32_t RegisterStore::read(uint32_t offset, bool) { return value(offset); }

void RegisterStore::write(uint32_t offset, Write w) {
  if (Slot* s = const_cast<Slot*>(find(offset))) s->value = w.merge(s->value, s->layout.writable);
}

bool RegisterStore::knows(uint32_t offset) const { return find(offset) != nullptr; }

}  // namespace f4sim::models
