#include "models/flash_interface.hpp"

namespace f4sim::models {
namespace {

// SR's error flags and EOP, each cleared by writing 1 (BSY is never set).
constexpr uint32_t sr_clearable = 0x000000F3;

}  // namespace

FlashInterface::FlashInterface()
    : settings_({
          {0x00, 0x00000000, 0x00001F07},  // ACR: LATENCY, PRFTEN, ICEN, DCEN, ICRST, DCRST
          {0x04, 0x00000000, 0x00000000},  // KEYR (write-only)
          {0x08, 0x00000000, 0x00000000},  // OPTKEYR (write-only)
          {0x10, 0x80000000, 0x0301037F},  // CR: LOCK stays set (no unlock sequence)
          {0x14, 0x0FFFAAED, 0x0FFFFFFF},  // OPTCR
      }) {}

void FlashInterface::reset() {
  settings_.reset();
  sr_ = 0;
}

uint32_t FlashInterface::read(uint32_t offset, bool observe) {
  return offset == sr_offset ? sr_ : settings_.read(offset, observe);
}

void FlashInterface::write(uint32_t offset, Write w) {
  if (offset == sr_offset)
    sr_ &= ~(w.value & w.lanes & sr_clearable);
  else
    settings_.write(offset, w);
}

FlashInterface make_flash_interface() { return FlashInterface(); }

}  // namespace f4sim::models
