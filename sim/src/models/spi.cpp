#include "models/spi.hpp"

#include "models/register_map.hpp"

namespace f4sim::models {
namespace {

constexpr uint32_t CR1 = 0x00, CR2 = 0x04, SR = 0x08, DR = 0x0C, CRCPR = 0x10, RXCRCR = 0x14, TXCRCR = 0x18,
                   I2SCFGR = 0x1C, I2SPR = 0x20;

constexpr uint16_t CR1_CPHA = 1u << 0, CR1_CPOL = 1u << 1, CR1_MSTR = 1u << 2, CR1_BR = 7u << 3,
                   CR1_SPE = 1u << 6, CR1_LSBFIRST = 1u << 7, CR1_SSI = 1u << 8, CR1_SSM = 1u << 9,
                   CR1_DFF = 1u << 11;
constexpr uint16_t SR_RXNE = 1u << 0, SR_TXE = 1u << 1, SR_CRCERR = 1u << 4, SR_MODF = 1u << 5,
                   SR_OVR = 1u << 6, SR_BSY = 1u << 7;
constexpr uint16_t I2SCFGR_I2SMOD = 1u << 11;

using enum Access;
// RM0090 28.5.
constexpr Field cr1_fields[] = {{"CPHA", 0},     {"CPOL", 1},   {"MSTR", 2},    {"BR", 3, 3},    {"SPE", 6},
                                {"LSBFIRST", 7}, {"SSI", 8},    {"SSM", 9},     {"RXONLY", 10},  {"DFF", 11},
                                {"CRCNEXT", 12}, {"CRCEN", 13}, {"BIDIOE", 14}, {"BIDIMODE", 15}};
constexpr Field cr2_fields[] = {{"RXDMAEN", 0}, {"TXDMAEN", 1}, {"SSOE", 2}, {"FRF", 4},
                                {"ERRIE", 5},   {"RXNEIE", 6},  {"TXEIE", 7}};
constexpr Field sr_fields[] = {
    {"RXNE", 0, 1, ReadOnly}, {"TXE", 1, 1, ReadOnly},       {"CHSIDE", 2, 1, ReadOnly},
    {"UDR", 3, 1, ReadOnly},  {"CRCERR", 4, 1, ClearByZero}, {"MODF", 5, 1, ReadOnly},
    {"OVR", 6, 1, ReadOnly},  {"BSY", 7, 1, ReadOnly},       {"FRE", 8, 1, ReadOnly}};
constexpr Field dr_fields[] = {{"DR", 0, 16}};
constexpr Field crcpr_fields[] = {{"CRCPOLY", 0, 16}};
constexpr Field rxcrcr_fields[] = {{"RXCRC", 0, 16, ReadOnly}};
constexpr Field txcrcr_fields[] = {{"TXCRC", 0, 16, ReadOnly}};
constexpr Field i2scfgr_fields[] = {{"CHLEN", 0},   {"DATLEN", 1, 2}, {"CKPOL", 3}, {"I2SSTD", 4, 2},
                                    {"PCMSYNC", 7}, {"I2SCFG", 8, 2}, {"I2SE", 10}, {"I2SMOD", 11}};
constexpr Field i2spr_fields[] = {{"I2SDIV", 0, 8}, {"ODD", 8}, {"MCKOE", 9}};
constexpr Register registers[] = {
    {"CR1", CR1, 0, cr1_fields},
    {"CR2", CR2, 0, cr2_fields},
    {"SR", SR, 0x0002, sr_fields},
    {"DR", DR, 0, dr_fields},
    {"CRCPR", CRCPR, 7, crcpr_fields},
    {"RXCRCR", RXCRCR, 0, rxcrcr_fields},
    {"TXCRCR", TXCRCR, 0, txcrcr_fields},
    {"I2SCFGR", I2SCFGR, 0, i2scfgr_fields},
    {"I2SPR", I2SPR, 0x0002, i2spr_fields},
};
constexpr RegisterMap map = registers;
static_assert(well_formed(map));

}  // namespace

Spi::Spi(const Rcc& rcc, Gate gate, const uint64_t* now) : SerialLine(rcc, gate, now) { reset(); }

void Spi::reset() {
  line_.cut(Cut::Reset);
  cr1_ = static_cast<uint16_t>(find(map, CR1)->reset);
  cr2_ = static_cast<uint16_t>(find(map, CR2)->reset);
  i2scfgr_ = static_cast<uint16_t>(find(map, I2SCFGR)->reset);
  crcpr_ = static_cast<uint16_t>(find(map, CRCPR)->reset);
  i2spr_ = static_cast<uint16_t>(find(map, I2SPR)->reset);
  tx_ = rx_ = 0;
  tx_full_ = rx_full_ = overrun_ = mode_fault_ = crc_error_ = false;
  shifting_ = data_read_ = mode_fault_seen_ = false;
  shift_end_ = 0;
}

bool Spi::clocking() const {
  return (cr1_ & CR1_MSTR) && (cr1_ & CR1_SPE) && !(i2scfgr_ & I2SCFGR_I2SMOD) && running();
}

// The internal slave select is SSI under software management; the pin reads high.
bool Spi::slave_select_low() const { return (cr1_ & CR1_SSM) && !(cr1_ & CR1_SSI); }

unsigned Spi::frame_bits() const { return (cr1_ & CR1_DFF) ? 16 : 8; }

uint64_t Spi::frame_length() const {
  const uint64_t bus_cycles = uint64_t{frame_bits()} << (((cr1_ & CR1_BR) >> 3) + 1);
  return bus_cycles * rcc_.bus_divider(gate_.bus);
}

Frame Spi::frame_of(uint16_t word, uint64_t at) const {
  const unsigned bits = frame_bits();
  const uint16_t data = bits == 16 ? word : (word & 0xFF);
  return {at, frame_length(), data, static_cast<uint8_t>(bits)};
}

void Spi::start_shift(uint64_t at) {
  line_.start(frame_of(tx_, at));
  tx_full_ = false;
  shifting_ = true;
  shift_end_ = at + frame_length();
}

// The master stopped mid-frame: no word is received and BSY clears.
void Spi::stop_shift(Cut why) {
  line_.cut(why);
  shifting_ = false;
}

// On overrun the receive buffer keeps the older word and the new one is
// lost (RM0090 28.3, "Overrun condition").
void Spi::end_shift() {
  shifting_ = false;
  line_.finish();
  if (rx_full_) {
    overrun_ = true;
    return;
  }
  rx_ = frame_bits() == 16 ? 0xFFFF : 0xFF;
  rx_full_ = true;
}

void Spi::settle() {
  line_.withdraw_ahead();
  const uint64_t now = *now_;
  while (shifting_ && shift_end_ <= now) {
    const uint64_t end = shift_end_;
    end_shift();
    if (tx_full_ && clocking()) start_shift(end);
  }
  if (shifting_ && !clocking()) stop_shift(running() ? Cut::Disabled : Cut::ClockOff);
  if (!shifting_ && tx_full_ && clocking()) start_shift(now);
  // The word in the transmit buffer follows the frame on the line.
  if (line_.looking_ahead(now) && shifting_ && tx_full_) line_.record_ahead(frame_of(tx_, shift_end_));
}

// Settled, a master that holds anything it can send is shifting.
uint64_t Spi::idle_at() {
  settle();
  if (!shifting_) return 0;
  return shift_end_ + (tx_full_ ? frame_length() : 0);
}

uint16_t Spi::status() const {
  uint16_t sr = 0;
  if (rx_full_) sr |= SR_RXNE;
  if (!tx_full_) sr |= SR_TXE;
  if (crc_error_) sr |= SR_CRCERR;
  if (mode_fault_) sr |= SR_MODF;
  if (overrun_) sr |= SR_OVR;
  if (shifting_) sr |= SR_BSY;
  return sr;
}

uint32_t Spi::read(uint32_t offset, bool observe) {
  settle();
  switch (offset) {
    case CR1: return cr1_;
    case CR2: return cr2_;
    case SR: {
      const uint16_t sr = status();
      if (observe) {
        // OVR clears on a DR read followed by an SR read (RM0090 28.3, "Overrun condition").
        if (data_read_) overrun_ = false;
        data_read_ = false;
        mode_fault_seen_ = mode_fault_;
      }
      return sr;
    }
    case DR:
      if (observe) {
        rx_full_ = false;
        data_read_ = true;
      }
      return rx_;
    case CRCPR: return crcpr_;
    case RXCRCR:
    case TXCRCR: return 0;
    case I2SCFGR: return i2scfgr_;
    case I2SPR: return i2spr_;
    default: return 0;
  }
}

// An enabled master whose slave select reads low has lost the bus: MODF,
// and SPE and MSTR are cleared (RM0090 28.3, "Master mode fault (MODF)").
// MODF clears on an SR access made while it is set, followed by a write of
// CR1, which may set SPE and MSTR again; until then neither can be set.
void Spi::write_control1(Write w) {
  const uint16_t before = cr1_;
  if (mode_fault_seen_) mode_fault_ = false;
  mode_fault_seen_ = false;
  cr1_ = static_cast<uint16_t>(w.merge(cr1_, writable(map, CR1)));
  if (mode_fault_) cr1_ &= ~(CR1_SPE | CR1_MSTR);
  if ((cr1_ & CR1_MSTR) && (cr1_ & CR1_SPE) && slave_select_low()) {
    mode_fault_ = true;
    cr1_ &= ~(CR1_SPE | CR1_MSTR);
  }
  if (shifting_ && !clocking()) stop_shift(Cut::Disabled);
  const uint16_t changed = before ^ cr1_;
  if (changed & CR1_BR) line_.cut(Cut::Rate);
  if (changed & (CR1_DFF | CR1_CPOL | CR1_CPHA | CR1_LSBFIRST)) line_.cut(Cut::Format);
}

void Spi::write(uint32_t offset, Write w) {
  settle();
  switch (offset) {
    case CR1: write_control1(w); break;
    case CR2: cr2_ = static_cast<uint16_t>(w.merge(cr2_, writable(map, CR2))); break;
    case SR:
      mode_fault_seen_ = mode_fault_;
      if (w.touches(SR_CRCERR) && !(w.value & SR_CRCERR)) crc_error_ = false;
      break;
    case DR:
      if (!w.touches(writable(map, DR))) break;
      tx_ = static_cast<uint16_t>(w.value & w.lanes);
      tx_full_ = true;  // a word not yet moved on is overwritten
      break;
    case CRCPR: crcpr_ = static_cast<uint16_t>(w.merge(crcpr_, writable(map, CRCPR))); break;
    case I2SCFGR: i2scfgr_ = static_cast<uint16_t>(w.merge(i2scfgr_, writable(map, I2SCFGR))); break;
    case I2SPR: i2spr_ = static_cast<uint16_t>(w.merge(i2spr_, writable(map, I2SPR))); break;
    default: break;
  }
  settle();
}

bool Spi::knows(uint32_t offset) const { return find(map, offset) != nullptr; }

namespace {

// Stored, not acted on: no interrupt or DMA request is raised, and only a
// two-line full-duplex master in Motorola format without CRC is modelled.
constexpr StoredOnly spi_settings[] = {
    {CR2, fields(map, CR2, {"TXEIE", "RXNEIE", "ERRIE"}),
     "TXEIE, RXNEIE or ERRIE in CR2: no interrupt is raised"},
    {CR2, fields(map, CR2, {"TXDMAEN", "RXDMAEN"}), "TXDMAEN or RXDMAEN in CR2: no DMA request is made"},
    {CR2, fields(map, CR2, {"FRF"}), "FRF in CR2: the TI frame format is not modelled"},
    {CR1, fields(map, CR1, {"CRCEN"}), "CRCEN in CR1: no CRC is calculated"},
    {CR1, fields(map, CR1, {"BIDIMODE", "RXONLY"}),
     "BIDIMODE or RXONLY in CR1: only two-line full duplex is modelled"},
    {I2SCFGR, fields(map, I2SCFGR, {"I2SMOD"}), "I2SMOD in I2SCFGR: I2S mode is not modelled"},
};
constexpr int slave_bit = static_cast<int>(std::size(spi_settings));

}  // namespace

uint32_t Spi::unhonoured() const {
  uint32_t found = in_force(spi_settings, [&](uint32_t offset) {
    return offset == CR1 ? cr1_ : offset == CR2 ? cr2_ : i2scfgr_;
  });
  if ((cr1_ & CR1_SPE) && !(cr1_ & CR1_MSTR)) found |= 1u << slave_bit;
  return found;
}

const char* Spi::unhonoured_setting(int bit) const {
  if (bit == slave_bit) return "SPE with MSTR clear in CR1: slave mode is not modelled";
  return what_of(spi_settings, bit);
}

}  // namespace f4sim::models
