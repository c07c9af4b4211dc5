#include "models/gpio.hpp"

namespace f4sim::models {
namespace {

constexpr uint32_t MODER = 0x00, OTYPER = 0x04, OSPEEDR = 0x08, PUPDR = 0x0C;
constexpr uint32_t IDR = 0x10, ODR = 0x14, BSRR = 0x18, LCKR = 0x1C;
constexpr uint32_t AFRL = 0x20, AFRH = 0x24;

constexpr unsigned MODE_OUTPUT = 1, MODE_ANALOG = 3;
constexpr unsigned PULL_UP = 1;

constexpr unsigned field(uint32_t reg, int pin) { return (reg >> (2 * pin)) & 3; }

}  // namespace

GpioPort::GpioPort(int index, const uint64_t* now, std::vector<PinChange>* changes)
    : index_(index), now_(now), changes_(changes) {
  load_reset_values();
}

// Port A comes out of reset with the debug pins PA13-PA15 in their
// alternate function, port B with PB3 and PB4 (RM0090 8.4).
void GpioPort::load_reset_values() {
  moder_ = index_ == 0 ? 0xA8000000 : index_ == 1 ? 0x00000280 : 0;
  ospeedr_ = index_ == 1 ? 0x000000C0 : 0;
  pupdr_ = index_ == 0 ? 0x64000000 : index_ == 1 ? 0x00000100 : 0;
  otyper_ = odr_ = lckr_ = afrl_ = afrh_ = 0;
}

void GpioPort::reset() {
  const uint16_t before = levels();
  load_reset_values();
  record_changes(before);
}

// A pin nobody drives reads its pull: high with a pull-up, low otherwise.
uint16_t GpioPort::outside_levels() const {
  uint16_t pulled_up = 0;
  for (int pin = 0; pin < 16; ++pin)
    if (field(pupdr_, pin) == PULL_UP) pulled_up |= 1u << pin;
  return (driven_ & driven_levels_) | (~driven_ & pulled_up);
}

// Output pins read their ODR bit (an open-drain output at 1 lets the line
// float to what is outside); input and alternate-function pins read the
// line; analog pins read 0 (their Schmitt trigger is off).
uint16_t GpioPort::levels() const {
  const uint16_t outside = outside_levels();
  uint16_t level = 0;
  for (int pin = 0; pin < 16; ++pin) {
    const uint16_t bit = 1u << pin;
    switch (field(moder_, pin)) {
      case MODE_OUTPUT:
        if (odr_ & bit) level |= (otyper_ & bit) ? (outside & bit) : bit;
        break;
      case MODE_ANALOG:
        break;
      default:
        level |= outside & bit;
    }
  }
  return level;
}

void GpioPort::record_changes(uint16_t before) {
  const uint16_t after = levels();
  const uint16_t changed = before ^ after;
  if (!changed) return;
  for (int pin = 0; pin < 16; ++pin)
    if (changed & (1u << pin))
      changes_->push_back({*now_, static_cast<char>('A' + index_), static_cast<uint8_t>(pin),
                           static_cast<bool>(after & (1u << pin))});
}

void GpioPort::drive(int pin, bool level) {
  const uint16_t before = levels();
  const uint16_t bit = 1u << pin;
  driven_ |= bit;
  driven_levels_ = level ? (driven_levels_ | bit) : (driven_levels_ & ~bit);
  record_changes(before);
}

uint32_t GpioPort::read(uint32_t offset, bool) {
  switch (offset) {
    case MODER: return moder_;
    case OTYPER: return otyper_;
    case OSPEEDR: return ospeedr_;
    case PUPDR: return pupdr_;
    case IDR: return levels();
    case ODR: return odr_;
    case LCKR: return lckr_;
    case AFRL: return afrl_;
    case AFRH: return afrh_;
    default: return 0;  // BSRR is write-only
  }
}

void GpioPort::write(uint32_t offset, Write w) {
  const uint16_t before = levels();
  switch (offset) {
    case MODER: moder_ = w.merge(moder_, 0xFFFFFFFF); break;
    case OTYPER: otyper_ = w.merge(otyper_, 0xFFFF); break;
    case OSPEEDR: ospeedr_ = w.merge(ospeedr_, 0xFFFFFFFF); break;
    case PUPDR: pupdr_ = w.merge(pupdr_, 0xFFFFFFFF); break;
    case ODR: odr_ = w.merge(odr_, 0xFFFF); break;
    case BSRR: {
      // Low half sets, high half resets; a bit named in both halves is set.
      const uint32_t bits = w.value & w.lanes;
      odr_ = (odr_ & ~(bits >> 16)) | (bits & 0xFFFF);
      break;
    }
    case LCKR: lckr_ = w.merge(lckr_, 0x1FFFF); break;
    case AFRL: afrl_ = w.merge(afrl_, 0xFFFFFFFF); break;
    case AFRH: afrh_ = w.merge(afrh_, 0xFFFFFFFF); break;
    default: break;  // IDR is read-only
  }
  record_changes(before);
}

}  // namespace f4sim::models
