// What the core sees of the chip beyond its own memories: the blocks of the
// wiring behind one address decoder, the system control space among them.
// The bus keeps the log of the core's accesses and the reports of what the
// board does not model.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory_map.hpp"
#include "f4sim/board.hpp"

namespace f4sim {

namespace core {
class SystemControl;
}

// A stretch of 4 KiB pages that the core maps for the bus.
using Region = core::Area;

class SystemBus {
 public:
  virtual ~SystemBus() = default;

  virtual std::vector<Region> regions() const = 0;
  // Every block's registers to their reset values, as a system reset does.
  virtual void reset() = 0;

  // An access by the core at an absolute address, logged when log_accesses.
  virtual uint32_t read(uint32_t address, unsigned width) = 0;
  virtual void write(uint32_t address, unsigned width, uint32_t value) = 0;
  // The same for the tests and the bench: no log entry, and reads change
  // nothing (no RXNE clear, no ready-flag poll count).
  virtual uint32_t peek(uint32_t address, unsigned width) const = 0;
  virtual void poke(uint32_t address, unsigned width, uint32_t value) = 0;
  // Whether a register answers at every byte; elsewhere the tests and the
  // bench see no memory.
  virtual bool answers(uint32_t address, unsigned width) const = 0;

  // An access that reached nothing modelled is handed to the core once,
  // with the PC of the instruction that made it.
  virtual bool take_unmodelled_stop(uint32_t pc) = 0;
  // True (and recorded) when the PC lies in a block the board does not model.
  virtual bool unmodelled_fetch(uint32_t pc) = 0;
  virtual const std::vector<UnmodelledAccess>& unmodelled() const = 0;
  // A store by the core reached flash: the flash interface flags it.
  virtual void refuse_flash_store() = 0;

  // While the core waits: when the serial lines will be idle, and their
  // frames recorded ahead.
  virtual uint64_t lines_idle_at() = 0;
  virtual void look_ahead() = 0;

  // The exception state the core enters, returns from and takes faults on.
  virtual core::SystemControl& system_control() = 0;
};

}  // namespace f4sim
