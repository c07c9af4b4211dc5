#include "models/usart.hpp"

#include <algorithm>
#include <bit>

#include "models/register_map.hpp"

namespace f4sim::models {
namespace {

constexpr uint32_t SR = 0x00, DR = 0x04, BRR = 0x08, CR1 = 0x0C, CR2 = 0x10, CR3 = 0x14, GTPR = 0x18;

constexpr uint16_t SR_PE = 1u << 0, SR_FE = 1u << 1, SR_NF = 1u << 2, SR_ORE = 1u << 3, SR_IDLE = 1u << 4,
                   SR_RXNE = 1u << 5, SR_TC = 1u << 6, SR_TXE = 1u << 7;
// Flags cleared by reading SR and then DR.
constexpr uint16_t SR_CLEAR_BY_SEQUENCE = SR_PE | SR_FE | SR_NF | SR_ORE | SR_IDLE;

constexpr uint16_t CR1_RE = 1u << 2, CR1_TE = 1u << 3, CR1_PS = 1u << 9, CR1_PCE = 1u << 10, CR1_M = 1u << 12,
                   CR1_UE = 1u << 13, CR1_OVER8 = 1u << 15;
constexpr uint16_t CR2_STOP = 3u << 12;

using enum Access;
// RM0090 30.6.
constexpr Field sr_fields[] = {{"PE", 0, 1, ReadOnly},     {"FE", 1, 1, ReadOnly},
                               {"NF", 2, 1, ReadOnly},     {"ORE", 3, 1, ReadOnly},
                               {"IDLE", 4, 1, ReadOnly},   {"RXNE", 5, 1, ClearByZero},
                               {"TC", 6, 1, ClearByZero},  {"TXE", 7, 1, ReadOnly},
                               {"LBD", 8, 1, ClearByZero}, {"CTS", 9, 1, ClearByZero}};
constexpr Field dr_fields[] = {{"DR", 0, 9}};
constexpr Field brr_fields[] = {{"DIV_Fraction", 0, 4}, {"DIV_Mantissa", 4, 12}};
constexpr Field cr1_fields[] = {{"SBK", 0},    {"RWU", 1},   {"RE", 2},    {"TE", 3},   {"IDLEIE", 4},
                                {"RXNEIE", 5}, {"TCIE", 6},  {"TXEIE", 7}, {"PEIE", 8}, {"PS", 9},
                                {"PCE", 10},   {"WAKE", 11}, {"M", 12},    {"UE", 13},  {"OVER8", 15}};
constexpr Field cr2_fields[] = {{"ADD", 0, 4}, {"LBDL", 5},   {"LBDIE", 6},    {"LBCL", 8},  {"CPHA", 9},
                                {"CPOL", 10},  {"CLKEN", 11}, {"STOP", 12, 2}, {"LINEN", 14}};
constexpr Field cr3_fields[] = {{"EIE", 0},  {"IREN", 1}, {"IRLP", 2},   {"HDSEL", 3},
                                {"NACK", 4}, {"SCEN", 5}, {"DMAR", 6},   {"DMAT", 7},
                                {"RTSE", 8}, {"CTSE", 9}, {"CTSIE", 10}, {"ONEBIT", 11}};
constexpr Field gtpr_fields[] = {{"PSC", 0, 8}, {"GT", 8, 8}};
constexpr Register registers[] = {
    {"SR", SR, 0x00C0, sr_fields},  {"DR", DR, 0, dr_fields},    {"BRR", BRR, 0, brr_fields},
    {"CR1", CR1, 0, cr1_fields},    {"CR2", CR2, 0, cr2_fields}, {"CR3", CR3, 0, cr3_fields},
    {"GTPR", GTPR, 0, gtpr_fields},
};
constexpr RegisterMap map = registers;
static_assert(well_formed(map));
// Flags software clears by writing 0: CTS, LBD, TC, RXNE.
constexpr uint16_t SR_CLEAR_BY_ZERO = find(map, SR)->bits(ClearByZero);

constexpr uint16_t mask(unsigned bits) { return static_cast<uint16_t>((1u << bits) - 1); }

}  // namespace

Usart::Usart(const Rcc& rcc, Gate gate, const uint64_t* now) : SerialLine(rcc, gate, now) { reset(); }

// Words still queued on the line are outside the chip and stay queued.
void Usart::reset() {
  line_.cut(Cut::Reset);
  sr_ = SR_TC;
  rdr_ = tdr_ = brr_ = cr1_ = cr2_ = cr3_ = gtpr_ = 0;
  tdr_full_ = idle_pending_ = shifting_ = status_read_ = receiving_ = false;
  shift_end_ = rx_end_ = 0;
}

bool Usart::transmitter_on() const { return (cr1_ & CR1_UE) && (cr1_ & CR1_TE) && running(); }
bool Usart::receiver_on() const { return (cr1_ & CR1_UE) && (cr1_ & CR1_RE) && running(); }

// M selects 8 or 9 bits on the line; with PCE the last of them is the parity bit.
unsigned Usart::word_bits() const { return (cr1_ & CR1_M) ? 9 : 8; }

uint64_t Usart::bit_cycles() const { return (cr1_ & CR1_OVER8) ? (brr_ >> 4) * 8u + (brr_ & 7u) : brr_; }

uint64_t Usart::frame_length() const {
  static constexpr unsigned stop_half_bits[4] = {2, 1, 4, 3};  // STOP: 1, 0.5, 2, 1.5
  const uint64_t half_bits = 2 * (1 + word_bits()) + stop_half_bits[(cr2_ >> 12) & 3];
  const uint64_t hclk_cycles = half_bits * bit_cycles() * rcc_.bus_divider(gate_.bus);
  // A zero divider makes no sense on the chip; keep time moving all the same.
  return std::max<uint64_t>(1, (hclk_cycles + 1) / 2);
}

uint16_t Usart::line_data(uint16_t data) const {
  const unsigned bits = word_bits();
  if (!(cr1_ & CR1_PCE)) return data & mask(bits);
  const uint16_t payload = data & mask(bits - 1);
  unsigned parity = std::popcount(payload) & 1u;  // even parity: ones in the word even
  if (cr1_ & CR1_PS) parity ^= 1u;
  return static_cast<uint16_t>(payload | (parity << (bits - 1)));
}

Frame Usart::frame_of(uint16_t word, uint64_t at) const {
  return {at, frame_length(), line_data(word), static_cast<uint8_t>(word_bits())};
}

void Usart::start_shift(uint64_t at) {
  if (idle_pending_) {
    idle_pending_ = false;  // an idle frame: the line stays high, nothing recorded
  } else {
    line_.start(frame_of(tdr_, at));
    tdr_full_ = false;
  }
  sr_ &= ~SR_TC;
  shifting_ = true;
  shift_end_ = at + frame_length();
}

// The shift register is abandoned mid-frame; TC stays clear, as the frame
// never completed (RM0090 30.3.2: clearing TE mid-frame loses the frame).
void Usart::stop_shift(Cut why) {
  line_.cut(why);
  shifting_ = false;
}

// Each frame that ended by `now` hands over to the data register's word at
// its very end, so back-to-back words leave without a gap.
void Usart::settle_transmitter(uint64_t now) {
  while (shifting_ && shift_end_ <= now) {
    shifting_ = false;
    line_.finish();
    if (transmitter_on() && (idle_pending_ || tdr_full_))
      start_shift(shift_end_);
    else
      sr_ |= SR_TC;
  }
  if (shifting_ && !transmitter_on()) stop_shift(running() ? Cut::Disabled : Cut::ClockOff);
  if (!shifting_ && transmitter_on() && (idle_pending_ || tdr_full_)) start_shift(now);
}

// Settled, a transmitter that holds anything it can send is shifting.
uint64_t Usart::idle_at() {
  settle();
  if (!shifting_) return 0;
  uint64_t end = shift_end_;
  if (idle_pending_) end += frame_length();
  if (tdr_full_) end += frame_length();
  return end;
}

// The word in the data register goes out once the shift register is free
// (after the idle frame, if one is still to come).
void Usart::record_ahead() {
  if (!shifting_ || !tdr_full_) return;
  const uint64_t at = shift_end_ + (idle_pending_ ? frame_length() : 0);
  line_.record_ahead(frame_of(tdr_, at));
}

void Usart::take_word(uint16_t word) {
  word &= mask(word_bits());
  if (sr_ & SR_RXNE) {
    sr_ |= SR_ORE;  // the data register keeps the older word; this one is lost
    return;
  }
  rdr_ = word;
  sr_ |= SR_RXNE;
  if (cr1_ & CR1_PCE) {
    const bool odd_ones = std::popcount(word) & 1u;
    if (odd_ones != static_cast<bool>(cr1_ & CR1_PS)) sr_ |= SR_PE;
  }
}

void Usart::settle_receiver(uint64_t now) {
  while (receiving_ && rx_end_ <= now) {
    take_word(rx_queue_.front());
    rx_queue_.pop_front();
    if (rx_queue_.empty())
      receiving_ = false;
    else
      rx_end_ += frame_length();
  }
  // A word cut short by the receiver going off is sent again from its start.
  if (!receiver_on()) receiving_ = false;
  if (!receiving_ && !rx_queue_.empty() && receiver_on()) {
    receiving_ = true;
    rx_end_ = now + frame_length();
  }
}

void Usart::settle() {
  line_.withdraw_ahead();
  settle_transmitter(*now_);
  settle_receiver(*now_);
  if (line_.looking_ahead(*now_)) record_ahead();
}

void Usart::receive(const std::vector<uint16_t>& words) {
  settle();
  rx_queue_.insert(rx_queue_.end(), words.begin(), words.end());
  settle();
}

uint32_t Usart::read(uint32_t offset, bool observe) {
  settle();
  switch (offset) {
    case SR:
      if (observe) status_read_ = true;
      return sr_ | (tdr_full_ ? 0 : SR_TXE);
    case DR: {
      const uint16_t value = rdr_;
      if (observe) {
        sr_ &= ~SR_RXNE;
        if (status_read_) sr_ &= ~SR_CLEAR_BY_SEQUENCE;
        status_read_ = false;
      }
      return value;
    }
    case BRR: return brr_;
    case CR1: return cr1_;
    case CR2: return cr2_;
    case CR3: return cr3_;
    case GTPR: return gtpr_;
    default: return 0;
  }
}

void Usart::write_rate(Write w) {
  const uint64_t before = bit_cycles();
  brr_ = static_cast<uint16_t>(w.merge(brr_, writable(map, BRR)));
  if (bit_cycles() != before) line_.cut(Cut::Rate);
}

void Usart::write_control1(Write w) {
  const bool was_on = transmitter_on();
  const uint64_t cycles = bit_cycles();
  const uint16_t before = cr1_;
  cr1_ = static_cast<uint16_t>(w.merge(cr1_, writable(map, CR1)));
  if (shifting_ && !transmitter_on()) stop_shift(Cut::Disabled);
  if (bit_cycles() != cycles) line_.cut(Cut::Rate);
  if ((before ^ cr1_) & (CR1_M | CR1_PCE | CR1_PS)) line_.cut(Cut::Format);
  // Enabling the transmitter queues an idle frame before the first word (RM0090 30.3.2).
  if (!was_on && transmitter_on()) idle_pending_ = true;
}

void Usart::write_control2(Write w) {
  const uint16_t before = cr2_;
  cr2_ = static_cast<uint16_t>(w.merge(cr2_, writable(map, CR2)));
  if ((before ^ cr2_) & CR2_STOP) line_.cut(Cut::Format);
}

void Usart::write(uint32_t offset, Write w) {
  settle();
  switch (offset) {
    case SR: {
      const uint16_t cleared = SR_CLEAR_BY_ZERO & w.lanes & ~w.value;
      sr_ &= ~cleared;
      break;
    }
    case DR:
      if (!w.touches(writable(map, DR))) break;
      tdr_ = static_cast<uint16_t>(w.value & w.lanes & writable(map, DR));
      tdr_full_ = true;  // a word not yet moved on is overwritten
      sr_ &= ~SR_TC;
      break;
    case BRR: write_rate(w); break;
    case CR1: write_control1(w); break;
    case CR2: write_control2(w); break;
    case CR3: cr3_ = static_cast<uint16_t>(w.merge(cr3_, writable(map, CR3))); break;
    case GTPR: gtpr_ = static_cast<uint16_t>(w.merge(gtpr_, writable(map, GTPR))); break;
    default: break;
  }
  settle();
}

bool Usart::knows(uint32_t offset) const { return find(map, offset) != nullptr; }

namespace {

// Stored, not acted on: no interrupt or DMA request is raised, and only the
// asynchronous full-duplex mode without flow control is modelled.
constexpr StoredOnly usart_settings[] = {
    {CR1, fields(map, CR1, {"PEIE", "TXEIE", "TCIE", "RXNEIE", "IDLEIE"}),
     "PEIE, TXEIE, TCIE, RXNEIE or IDLEIE in CR1: no interrupt is raised"},
    {CR2, fields(map, CR2, {"LBDIE"}), "LBDIE in CR2: no interrupt is raised"},
    {CR3, fields(map, CR3, {"CTSIE", "EIE"}), "CTSIE or EIE in CR3: no interrupt is raised"},
    {CR3, fields(map, CR3, {"DMAT", "DMAR"}), "DMAT or DMAR in CR3: no DMA request is made"},
    {CR2, fields(map, CR2, {"CLKEN", "LINEN"}),
     "CLKEN or LINEN in CR2: synchronous and LIN modes are not modelled"},
    {CR3, fields(map, CR3, {"IREN", "HDSEL", "SCEN", "RTSE", "CTSE"}),
     "IREN, HDSEL, SCEN, RTSE or CTSE in CR3: IrDA, half-duplex, smartcard and flow control are not "
     "modelled"},
};
constexpr int no_rate_bit = static_cast<int>(std::size(usart_settings));

}  // namespace

uint32_t Usart::unhonoured() const {
  uint32_t found = in_force(usart_settings, [&](uint32_t offset) {
    return offset == CR1 ? cr1_ : offset == CR2 ? cr2_ : cr3_;
  });
  if (bit_cycles() == 0 && (transmitter_on() || receiver_on())) found |= 1u << no_rate_bit;
  return found;
}

const char* Usart::unhonoured_setting(int bit) const {
  if (bit == no_rate_bit)
    return "BRR 0 with the transmitter or receiver on: no baud rate, the board gives a frame one instruction";
  return what_of(usart_settings, bit);
}

}  // namespace f4sim::models
