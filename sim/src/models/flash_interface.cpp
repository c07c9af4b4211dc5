#include "models/flash_interface.hpp"

namespace f4sim::models {
namespace {

// SR's error flags and EOP, each cleared by writing 1 (BSY is never set).
constexpr uint32_t sr_clearable = 0x000000F3;
constexpr uint32_t cr_offset = 0x10;
constexpr uint32_t CR_EOPIE = 1u << 24, CR_ERRIE = 1u << 25;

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

bool FlashInterface::knows(uint32_t offset) const { return offset == sr_offset || settings_.knows(offset); }

// No interrupt comes from the flash interface.
uint32_t FlashInterface::unhonoured() const {
  const uint32_t cr = settings_.value(cr_offset);
  return ((cr & CR_EOPIE) ? 1u : 0u) | ((cr & CR_ERRIE) ? 2u : 0u);
}

const char* FlashInterface::unhonoured_setting(int bit) const {
  return bit == 0 ? "EOPIE in FLASH_CR: no interrupt comes from the flash interface"
                  : "ERRIE in FLASH_CR: no interrupt comes from the flash interface";
}

}  // namespace f4sim::models
