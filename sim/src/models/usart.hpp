// A USART or UART (RM0090 30) in asynchronous mode: the transmit
// data register feeding a shift register, the receive data register fed
// from words queued by a test, and the status flags timed by the frame.
//
// Time is the core's instruction count (one HCLK cycle each). A frame lasts
// start + word + stop bits of BRR bus-clock cycles each (OVER8=1: mantissa*8
// + fraction), the bus divider turning them into HCLK cycles. Nothing runs
// per instruction: each access first settles the frames that ended by then.
//
// As on the chip, enabling the transmitter (UE and TE both set) sends one
// idle frame first; a byte written during it waits in the data register.
//
// A frame on the line is cut by a reset, its bus clock switched off, UE or
// TE cleared (the shift register is abandoned and TC stays clear), or a
// change of the bit time (BRR, OVER8) or of the format (M, PCE, PS, STOP);
// after a change of rate or format the garbled frame keeps its line time.
// A change of the bus prescaler mid-frame is not seen as a cut.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "f4sim/board.hpp"
#include "models/serial_line.hpp"

namespace f4sim::models {

class Usart final : public SerialLine {
 public:
  Usart(const Rcc& rcc, Gate gate, const uint64_t* now);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  void settle() override;
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  // Words arriving on RX, one per frame time while the receiver is on.
  void receive(const std::vector<uint16_t>& words);

  uint64_t idle_at() override;

 private:
  bool transmitter_on() const;
  bool receiver_on() const;
  unsigned word_bits() const;
  uint64_t bit_cycles() const;  // bus-clock cycles per bit
  uint64_t frame_length() const;
  uint16_t line_data(uint16_t data) const;
  Frame frame_of(uint16_t word, uint64_t at) const;

  void settle_transmitter(uint64_t now);
  void settle_receiver(uint64_t now);
  void start_shift(uint64_t at);
  void stop_shift(Cut why);
  void record_ahead();
  void take_word(uint16_t word);
  void write_rate(Write w);
  void write_control1(Write w);
  void write_control2(Write w);

  uint16_t sr_ = 0;  // flags other than TXE, which is !tdr_full_
  uint16_t rdr_ = 0, tdr_ = 0;
  uint16_t brr_ = 0, cr1_ = 0, cr2_ = 0, cr3_ = 0, gtpr_ = 0;
  bool tdr_full_ = false;
  bool idle_pending_ = false;
  bool shifting_ = false;
  uint64_t shift_end_ = 0;
  bool status_read_ = false;  // first half of the SR-then-DR clearing sequence
  bool receiving_ = false;    // the head of rx_queue_ is on the line
  uint64_t rx_end_ = 0;

  std::deque<uint16_t> rx_queue_;
};

}  // namespace f4sim::models
