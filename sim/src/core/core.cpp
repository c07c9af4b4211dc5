#include "core.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "access_check.hpp"
#include "memory_map.hpp"
#include "stack_effect.hpp"

namespace f4sim::core {

struct Core::MmioLink {
  Core* core;
  uint32_t base;
};

namespace {

// Unicorn's numbers for the board's Reg enumeration.
constexpr int unicorn_regs[] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3, UC_ARM_REG_R4,   UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7,      UC_ARM_REG_R8,      UC_ARM_REG_R9, UC_ARM_REG_R10,  UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP,      UC_ARM_REG_LR,      UC_ARM_REG_PC, UC_ARM_REG_XPSR, UC_ARM_REG_MSP,
    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK, UC_ARM_REG_CONTROL,
};

constexpr const char* asleep = "asleep in wfi with nothing to wake it";

// A plain run's end address for Unicorn: odd, so never a Thumb PC.
constexpr uint32_t no_return_mark = 0xFFFFFFFF;

// Unicorn's translator maps a 1 GiB code buffer as the engine starts and
// ends the process when it cannot: the room is asked for first, so that a
// host short of memory is told as such.
void require_translator_room() {
  constexpr size_t translator_buffer = size_t(1) << 30;
  void* room =
      mmap(nullptr, translator_buffer, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  munmap(room, translator_buffer);
}

}  // namespace

Core::Core(SystemBus& bus, uint64_t& counter)
    : bus_(bus),
      scs_(bus.system_control()),
      flash_(flash_size, 0xFF),
      count_(counter),
      stack_effects_(flash_size / 2, stack_unclassified),
      hazards_(flash_size / 2, hazard_unclassified) {
  require_translator_room();
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc_), "uc_open");
  // Unicorn takes the CPU model only before anything else touches the engine.
  check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4), "selecting the Cortex-M4");
  map_memory();
  scs_.connect(*this);
  uc_hook hook;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), this, 1, 0),
        "the instruction hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_trap), this, 1, 0), "the trap hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this, 1, 0),
        "the unmapped-access hook");
  check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(on_flash_write), this, 1, 0),
        "the flash-write hook");
}

Core::~Core() {
  if (uc_) uc_close(uc_);
}

void Core::check(uc_err err, const char* what) const {
  if (err == UC_ERR_NOMEM) throw std::bad_alloc();
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(err));
}

void Core::map_memory() {
  // The core cannot write flash; the write-protection hook drops such writes.
  check(uc_mem_map_ptr(uc_, flash_base, flash_size, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
        "mapping flash");
  check(uc_mem_map_ptr(uc_, flash_alias_base, flash_size, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
        "mapping the flash alias");
  check(uc_mem_map(uc_, sram_base, sram_size, UC_PROT_ALL), "mapping SRAM");
  check(uc_mem_map(uc_, ccm_base, ccm_size, UC_PROT_ALL), "mapping CCM RAM");
  for (const Region& r : bus_.regions()) {
    links_.push_back(std::make_unique<MmioLink>(MmioLink{this, r.base}));
    check(uc_mmio_map(uc_, r.base, r.size, on_peripheral_read, links_.back().get(), on_peripheral_write,
                      links_.back().get()),
          "mapping a peripheral region");
    regions_.push_back(r);
  }
}

void Core::load(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& segments) {
  std::fill(flash_.begin(), flash_.end(), 0xFF);
  std::vector<uint8_t> zeros(sram_size, 0);
  check(uc_mem_write(uc_, sram_base, zeros.data(), sram_size), "clearing SRAM");
  check(uc_mem_write(uc_, ccm_base, zeros.data(), ccm_size), "clearing CCM RAM");
  forget_code(flash_base, flash_size);
  for (const auto& [address, bytes] : segments) {
    if (flash_area.contains(address, bytes.size()))
      std::memcpy(flash_.data() + (address - flash_base), bytes.data(), bytes.size());
    else
      check(uc_mem_write(uc_, address, bytes.data(), bytes.size()), "loading a segment");
  }
}

void Core::program_flash(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::memcpy(flash_.data() + (address - flash_base), bytes.data(), bytes.size());
  forget_code(address, bytes.size());
}

// Flash changed under the core: drop what was translated or decoded from it.
void Core::forget_code(uint32_t address, size_t length) {
  const uint32_t offset = address - flash_base;
  uc_ctl_remove_cache(uc_, uint64_t(address), uint64_t(address) + length);
  uc_ctl_remove_cache(uc_, uint64_t(offset), uint64_t(offset) + length);
  std::fill(stack_effects_.begin() + offset / 2, stack_effects_.begin() + (offset + length + 1) / 2,
            stack_unclassified);
  std::fill(hazards_.begin() + offset / 2, hazards_.begin() + (offset + length + 1) / 2, hazard_unclassified);
}

void Core::reset() {
  ipsr_ = 0;
  faults_.clear();
  lockup_.clear();
  watching_ = sp_unknown_ = returns_ = asleep_ = false;
  for (int r = 0; r <= 12; ++r) set_reg(r, 0);
  set_reg(LR, 0xFFFFFFFF);
  uint32_t zero = 0;
  uc_reg_write(uc_, UC_ARM_REG_CONTROL, &zero);
  uc_reg_write(uc_, UC_ARM_REG_PRIMASK, &zero);
  uc_reg_write(uc_, UC_ARM_REG_BASEPRI, &zero);
  uc_reg_write(uc_, UC_ARM_REG_FAULTMASK, &zero);
  uc_reg_write(uc_, UC_ARM_REG_PSP, &zero);
  // VTOR is 0 at reset: the vectors come from the flash alias.
  uint32_t vectors[2];
  std::memcpy(vectors, flash_.data(), sizeof vectors);
  set_reg(SP, vectors[0] & ~3u);
  uint32_t pc = vectors[1];
  uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
  // EPSR.T comes from bit 0 of the reset vector: without it the first instruction faults.
  uint32_t xpsr = (pc & 1) ? xpsr_thumb : 0;
  uc_reg_write(uc_, UC_ARM_REG_XPSR, &xpsr);
  count_ = 0;
  lowest_sp_ = vectors[0] & ~3u;
}

// ---------------------------------------------------------------- running

void Core::on_instruction(uc_engine*, uint64_t pc, uint32_t, void* self) {
  Core& c = *static_cast<Core*>(self);
  if ((pc == c.last_pc_ || c.count_ >= c.attention_) && c.attend(pc)) return;
  c.last_pc_ = pc;
  ++c.count_;
  uint64_t offset = pc - flash_base;
  if (offset >= flash_size) offset = pc;  // the alias at 0
  if (offset < flash_size) {
    uint8_t& hazard = c.hazards_[offset >> 1];
    if (hazard != hazard_none && c.screen(pc, hazard)) return;
    uint16_t& effect = c.stack_effects_[offset >> 1];
    if (effect == stack_untouched) return;
    if (effect == stack_unclassified) effect = c.classify(pc);
    c.note_stack(effect);
  } else {
    uint8_t hazard = hazard_unclassified;
    if (c.screen(pc, hazard)) return;
    c.note_stack(c.classify(pc));
  }
}

uint16_t Core::classify(uint64_t pc) {
  uint16_t halves[2] = {0, 0};
  if (uc_mem_read(uc_, pc, halves, 4) != UC_ERR_OK) uc_mem_read(uc_, pc, halves, 2);
  return stack_effect(halves[0], halves[1]);
}

void Core::note_stack(uint16_t effect) {
  if (effect == stack_untouched) return;
  if (effect == stack_unknown) {
    sp_unknown_ = true;  // read SP once this instruction is done
    attention_ = count_;
    return;
  }
  const uint32_t sp = reg(SP) - (effect - stack_drop_base);
  if (sp < lowest_sp_) lowest_sp_ = sp;
}

// The slow path of the instruction hook, before the instruction at `pc`
// runs. Returns true when the core stops there (the instruction is not executed).
bool Core::attend(uint64_t pc) {
  if (!flash_stores_.empty()) return stop(Event::FlashStore);
  if (sp_unknown_) {
    sp_unknown_ = false;
    lowest_sp_ = std::min(lowest_sp_, reg(SP));
  }
  if (scs_.reset_requested()) return stop(Event::ResetRequest);
  if (watching_) {
    const int n = scs_.next_pending();
    if (n && scs_.preempts(n, execution_priority())) return stop(Event::Exception);
    watching_ = n != 0;  // keep looking while it waits behind a mask
  }
  if (pc == last_pc_) return stop(Event::SelfLoop);
  if (count_ >= budget_end_) return stop(Event::Budget);
  attention_ = watching_ ? count_ + 1 : budget_end_;
  return false;
}

bool Core::stop(Event event) {
  event_ = event;
  uc_emu_stop(uc_);
  return true;
}

// Something may have made an exception ready: look before the next instruction.
void Core::exceptions_changed() {
  watching_ = true;
  attention_ = count_;
}

void Core::on_breakpoint(uc_engine*, uint64_t pc, uint32_t, void* self) {
  Core& c = *static_cast<Core*>(self);
  // A run that starts on a breakpoint goes past it.
  if (c.count_ == c.run_start_count_ + 1 && pc == c.run_start_pc_) return;
  --c.count_;  // counted by the instruction hook, but not executed
  c.last_pc_ = ~0ull;
  c.stop(Event::Breakpoint);
}

void Core::on_trap(uc_engine*, uint32_t number, void* self) {
  Core& c = *static_cast<Core*>(self);
  c.trap_ = number;
  c.stop(Event::Trap);
}

bool Core::on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
  Core& c = *static_cast<Core*>(self);
  c.unmapped_type_ = type;
  c.unmapped_address_ = static_cast<uint32_t>(address);
  return false;
}

// Unicorn completes the store once this returns; the bytes it overwrites are
// put back before the next instruction, as the chip never changed them.
bool Core::on_flash_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
  Core& c = *static_cast<Core*>(self);
  const uint64_t offset = address >= flash_base ? address - flash_base : address;
  if (offset + size > flash_size) return false;
  c.flash_stores_.push_back(
      {uint32_t(offset), {c.flash_.begin() + offset, c.flash_.begin() + offset + size}});
  c.attention_ = c.count_;
  return true;
}

void Core::undo_flash_stores() {
  if (flash_stores_.empty()) return;
  for (auto it = flash_stores_.rbegin(); it != flash_stores_.rend(); ++it) {
    std::copy(it->before.begin(), it->before.end(), flash_.begin() + it->offset);
    forget_code(flash_base + it->offset, it->before.size());
    bus_.refuse_flash_store();
  }
  flash_stores_.clear();
}

Outcome Core::run(uint64_t instructions) {
  budget_end_ = count_ + instructions < count_ ? ~0ull : count_ + instructions;
  run_start_count_ = count_;
  run_start_pc_ = reg(PC);
  // Only a pending exception, even a masked one, wakes a core asleep in wfi.
  if (asleep_ && scs_.next_pending() == 0)
    return let_lines_finish({Stop::SelfLoop, reg(PC), asleep}, reg(PC));
  asleep_ = false;
  for (;;) {
    if (!take_pending()) return {Stop::Fault, reg(PC), lockup_};
    const uint32_t pc = reg(PC);
    if (returns_ && pc == return_sentinel) return returned();
    if (count_ >= budget_end_) return let_lines_finish({Stop::Budget, pc, ""}, pc);
    if (!(reg(XPSR) & xpsr_thumb)) {  // EPSR.T clear: the next instruction faults
      if (!invalid_state(pc)) return {Stop::Fault, pc, lockup_};
      continue;
    }
    event_ = Event::None;
    // The last PC tells a self-loop only when the core goes on where it stopped.
    if (pc != stopped_pc_) last_pc_ = ~0ull;
    attention_ = count_;
    const uc_err err = uc_emu_start(uc_, pc | 1, returns_ ? return_sentinel : no_return_mark, 0, 0);
    const uint32_t now = reg(PC);
    stopped_pc_ = now;
    undo_flash_stores();
    if (err == UC_ERR_NOMEM) throw std::bad_alloc();
    if (err == UC_ERR_FETCH_PROT && bus_.unmodelled_fetch(now))
      return {Stop::Unmodelled, now, bus_.unmodelled().back().description};
    if (err != UC_ERR_OK) {
      if (!handle_error(err)) return {Stop::Fault, now, lockup_};
      continue;
    }
    switch (event_) {
      case Event::SelfLoop: return let_lines_finish({Stop::SelfLoop, now, ""}, now);
      case Event::Budget: return let_lines_finish({Stop::Budget, now, ""}, now);
      case Event::Breakpoint: return {Stop::Breakpoint, now, ""};
      case Event::Exception:
      case Event::FlashStore: continue;
      case Event::Fault:
        if (!take_screened()) return {Stop::Fault, screened_.pc, lockup_};
        continue;
      case Event::Trap:
        if (!handle_trap(trap_)) return {Stop::Fault, now, lockup_};
        continue;
      case Event::ResetRequest: system_reset(); continue;
      case Event::Unmodelled: {
        // The core stands at the access, whatever the block of translated
        // code; a run from there makes it again.
        const UnmodelledAccess& a = bus_.unmodelled().back();
        set_reg(PC, a.pc);
        last_pc_ = ~0ull;
        return {Stop::Unmodelled, a.pc, a.description};
      }
      case Event::None:
        if (returns_ && now == return_sentinel) return returned();
        if (follows(now, wfi_narrow, wfi_wide)) {
          // The core sleeps until an exception is pending, even a masked one.
          if (scs_.next_pending() != 0) continue;
          const Outcome o = let_lines_finish({Stop::SelfLoop, now, asleep}, hint_before(now, wfi_narrow));
          asleep_ = o.reason == Stop::SelfLoop;
          return o;
        }
        return {Stop::Fault, now, "the core stopped for no known reason"};
    }
  }
}

// While the core waits, the serial lines send what the USARTs and SPIs still
// hold. Halted in a self-loop or asleep, the core spins or sleeps until the
// last of those frames has ended; if the budget ends first, the run ends on
// it, and run again it goes on waiting from `resume`. Frames still held when
// the run ends are recorded ahead, at their times.
Outcome Core::let_lines_finish(Outcome waiting, uint32_t resume) {
  if (waiting.reason == Stop::SelfLoop) {
    const uint64_t idle = bus_.lines_idle_at();
    if (idle > budget_end_) {
      count_ = budget_end_;
      waiting = {Stop::Budget, resume, ""};
      set_reg(PC, resume);
    } else if (idle > count_) {
      count_ = idle;
    }
  }
  bus_.look_ahead();
  return waiting;
}

// The address of the hint that ends just before `pc`, narrow or wide.
uint32_t Core::hint_before(uint32_t pc, uint16_t narrow) {
  uint16_t half = 0;
  return read_memory(pc - 2, &half, 2) && half == narrow ? pc - 2 : pc - 4;
}

Outcome Core::returned() {
  returns_ = false;
  return {Stop::Returned, return_sentinel, ""};
}

// Whether the instruction before `pc` is the given hint, in either encoding.
bool Core::follows(uint32_t pc, uint16_t narrow, uint32_t wide) {
  uint16_t half = 0;
  uint32_t word = 0;
  return (read_memory(pc - 2, &half, 2) && half == narrow) || (read_memory(pc - 4, &word, 4) && word == wide);
}

// AIRCR.SYSRESETREQ: the chip resets, time goes on.
void Core::system_reset() {
  const uint64_t count = count_;
  const uint32_t lowest = lowest_sp_;
  auto faults = std::move(faults_);
  bus_.reset();
  reset();
  count_ = count;
  lowest_sp_ = std::min(lowest, lowest_sp_);
  faults_ = std::move(faults);
}

void Core::add_breakpoint(uint32_t address) {
  if (has_breakpoint(address)) return;
  uc_hook hook;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_breakpoint), this, address, address),
        "a breakpoint");
  breakpoints_.emplace_back(address, hook);
}

void Core::remove_breakpoint(uint32_t address) {
  for (auto it = breakpoints_.begin(); it != breakpoints_.end(); ++it) {
    if (it->first != address) continue;
    uc_hook_del(uc_, it->second);
    breakpoints_.erase(it);
    return;
  }
}

void Core::clear_breakpoints() {
  for (auto& [address, hook] : breakpoints_) uc_hook_del(uc_, hook);
  breakpoints_.clear();
}

bool Core::has_breakpoint(uint32_t address) const {
  return std::any_of(breakpoints_.begin(), breakpoints_.end(), [&](auto& b) { return b.first == address; });
}

// ---------------------------------------------------------------- registers and memory

uint32_t Core::reg(int r) const {
  uint32_t value = 0;
  if (r < 0 || r > CONTROL) throw RunError("no register " + std::to_string(r));
  uc_reg_read(uc_, unicorn_regs[r], &value);
  return value;
}

void Core::set_reg(int r, uint32_t value) {
  if (r < 0 || r > CONTROL) throw RunError("no register " + std::to_string(r));
  if (r == PC) {
    value |= 1;                                   // the core stays in Thumb state
    if (value != (reg(PC) | 1)) asleep_ = false;  // set to run elsewhere: it is awake
  }
  if (r == XPSR) value = (value & ~ipsr_mask) | static_cast<uint32_t>(ipsr_);
  uc_reg_write(uc_, unicorn_regs[r], &value);
  if (r == SP) lowest_sp_ = std::min(lowest_sp_, value);
}

const Region* Core::region_at(uint32_t address) const {
  for (const Region& r : regions_)
    if (r.contains(address)) return &r;
  return nullptr;
}

bool Core::read_memory(uint32_t address, void* bytes, size_t length) {
  auto* out = static_cast<uint8_t*>(bytes);
  const bool register_access = length == 1 || length == 2 || length == 4;
  if (region_at(address)) {
    if (!bus_.answers(address, 1)) return false;
    if (register_access && address % length == 0) {
      const uint32_t value = bus_.peek(address, length);
      std::memcpy(out, &value, length);
      return true;
    }
    for (size_t i = 0; i < length; ++i)
      if (!read_memory(address + i, out + i, 1)) return false;
    return true;
  }
  return uc_mem_read(uc_, address, out, length) == UC_ERR_OK;
}

bool Core::write_memory(uint32_t address, const void* bytes, size_t length) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  const bool register_access = length == 1 || length == 2 || length == 4;
  if (region_at(address)) {
    if (!bus_.answers(address, 1)) return false;
    if (register_access && address % length == 0) {
      uint32_t value = 0;
      std::memcpy(&value, in, length);
      bus_.poke(address, length, value);
      return true;
    }
    for (size_t i = 0; i < length; ++i)
      if (!write_memory(address + i, in + i, 1)) return false;
    return true;
  }
  if (flash_area.contains(address, length) || flash_alias_area.contains(address, length)) {
    program_flash(address | flash_base, std::vector<uint8_t>(in, in + length));
    return true;
  }
  return uc_mem_write(uc_, address, in, length) == UC_ERR_OK;
}

// ---------------------------------------------------------------- memory-mapped registers

uint64_t Core::on_peripheral_read(uc_engine*, uint64_t offset, unsigned size, void* link) {
  auto& l = *static_cast<MmioLink*>(link);
  const uint32_t value = l.core->bus_.read(l.base + static_cast<uint32_t>(offset), size);
  l.core->after_peripheral_access();
  return value;
}

void Core::on_peripheral_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* link) {
  auto& l = *static_cast<MmioLink*>(link);
  l.core->bus_.write(l.base + static_cast<uint32_t>(offset), size, static_cast<uint32_t>(value));
  l.core->after_peripheral_access();
}

// Unicorn completes the instruction that reached something unmodelled and
// stops before the next one; run() puts the core back at the access.
void Core::after_peripheral_access() {
  if (bus_.take_unmodelled_stop(static_cast<uint32_t>(last_pc_))) stop(Event::Unmodelled);
}

}  // namespace f4sim::core
