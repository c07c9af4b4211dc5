#include "models/gpio.hpp"

#include "models/register_map.hpp"

namespace f4sim::models {
namespace {

constexpr uint32_t MODER = 0x00, OTYPER = 0x04, OSPEEDR = 0x08, PUPDR = 0x0C;
constexpr uint32_t IDR = 0x10, ODR = 0x14, BSRR = 0x18, LCKR = 0x1C;
constexpr uint32_t AFRL = 0x20, AFRH = 0x24;

using enum Access;
// RM0090 8.4; each field holds the pins' fields side by side (MODER15-0:
// two bits a pin). Reset values of ports C to I; A and B differ.
constexpr Field moder_fields[] = {{"MODER", 0, 32}};
constexpr Field otyper_fields[] = {{"OT", 0, 16}};
constexpr Field ospeedr_fields[] = {{"OSPEEDR", 0, 32}};
constexpr Field pupdr_fields[] = {{"PUPDR", 0, 32}};
constexpr Field idr_fields[] = {{"IDR", 0, 16, ReadOnly}};
constexpr Field odr_fields[] = {{"ODR", 0, 16}};
constexpr Field bsrr_fields[] = {{"BS", 0, 16, WriteOnly}, {"BR", 16, 16, WriteOnly}};
// The lock sequence is not modelled: LCKR only stores.
constexpr Field lckr_fields[] = {{"LCK", 0, 16}, {"LCKK", 16}};
constexpr Field afrl_fields[] = {{"AFRL", 0, 32}};
constexpr Field afrh_fields[] = {{"AFRH", 0, 32}};
constexpr Register registers[] = {
    {"MODER", MODER, 0, moder_fields},
    {"OTYPER", OTYPER, 0, otyper_fields},
    {"OSPEEDR", OSPEEDR, 0, ospeedr_fields},
    {"PUPDR", PUPDR, 0, pupdr_fields},
    {"IDR", IDR, 0, idr_fields},
    {"ODR", ODR, 0, odr_fields},
    {"BSRR", BSRR, 0, bsrr_fields},
    {"LCKR", LCKR, 0, lckr_fields},
    {"AFRL", AFRL, 0, afrl_fields},
    {"AFRH", AFRH, 0, afrh_fields},
};
constexpr RegisterMap map = registers;
static_assert(well_formed(map));

// Gathers bits 0, 2, ..., 30 of x into bits 0 to 15.
constexpr uint16_t even_bits(uint32_t x) {
  x &= 0x55555555;
  x = (x | (x >> 1)) & 0x33333333;
  x = (x | (x >> 2)) & 0x0F0F0F0F;
  x = (x | (x >> 4)) & 0x00FF00FF;
  x = (x | (x >> 8)) & 0x0000FFFF;
  return static_cast<uint16_t>(x);
}
// The pins whose 2-bit field in `reg` equals `code`.
constexpr uint16_t pins_with(uint32_t reg, unsigned code) {
  const uint16_t low = even_bits(reg), high = even_bits(reg >> 1);
  return static_cast<uint16_t>(((code & 1) ? low : ~low) & ((code & 2) ? high : ~high));
}

constexpr unsigned MODE_OUTPUT = 1, MODE_ANALOG = 3;
constexpr unsigned PULL_UP = 1;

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
  return (driven_ & driven_levels_) | (~driven_ & pins_with(pupdr_, PULL_UP));
}

// Output pins read their ODR bit (an open-drain output at 1 lets the line
// float to what is outside); input and alternate-function pins read the
// line; analog pins read 0 (their Schmitt trigger is off).
uint16_t GpioPort::levels() const {
  const uint16_t output = pins_with(moder_, MODE_OUTPUT);
  const uint16_t line = ~(output | pins_with(moder_, MODE_ANALOG));
  const uint16_t odr = static_cast<uint16_t>(odr_);
  const uint16_t open_drain = static_cast<uint16_t>(otyper_);
  const uint16_t driven_out = odr & (~open_drain | outside_levels());
  return (output & driven_out) | (line & outside_levels());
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
    case MODER: moder_ = w.merge(moder_, writable(map, MODER)); break;
    case OTYPER: otyper_ = w.merge(otyper_, writable(map, OTYPER)); break;
    case OSPEEDR: ospeedr_ = w.merge(ospeedr_, writable(map, OSPEEDR)); break;
    case PUPDR: pupdr_ = w.merge(pupdr_, writable(map, PUPDR)); break;
    case ODR: odr_ = w.merge(odr_, writable(map, ODR)); break;
    case BSRR: {
      // Low half sets, high half resets; a bit named in both halves is set.
      const uint32_t bits = w.value & w.lanes;
      odr_ = (odr_ & ~(bits >> 16)) | (bits & 0xFFFF);
      break;
    }
    case LCKR: lckr_ = w.merge(lckr_, writable(map, LCKR)); break;
    case AFRL: afrl_ = w.merge(afrl_, writable(map, AFRL)); break;
    case AFRH: afrh_ = w.merge(afrh_, writable(map, AFRH)); break;
    default: break;  // IDR is read-only
  }
  record_changes(before);
}

bool GpioPort::knows(uint32_t offset) const { return find(map, offset) != nullptr; }

}  // namespace f4sim::models
