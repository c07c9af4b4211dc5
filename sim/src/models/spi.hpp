// An SPI peripheral (RM0090 28) as a full-duplex master: a word
// written to DR goes to the shift register when it is free, and at the end
// of each frame the word received on MISO enters the receive buffer.
//
// Nothing is attached to the bus: MISO idles high, so every received word
// is all ones (0xFF, or 0xFFFF for 16-bit frames). A frame lasts its bits
// times 2^(BR+1) bus-clock cycles. The NSS pin is not wired to the GPIO
// model and reads high, so only software slave management (SSM set, SSI
// clear) can make an enabled master see its slave select low: MODF.
// Two-line full duplex only: BIDIMODE and RXONLY are stored but change nothing.
// I2S mode and CRC calculation are not modelled: their registers only store.
//
// A frame on the line is cut by a reset, its bus clock switched off, the
// master stopping (SPE or MSTR cleared, a mode fault), or a change of BR
// (rate) or of DFF, CPOL, CPHA or LSBFIRST (format); after a change of rate
// or format the garbled frame keeps its line time.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"
#include "models/serial_line.hpp"

namespace f4sim::models {

class Spi final : public SerialLine {
 public:
  Spi(const Rcc& rcc, Gate gate, const uint64_t* now);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  void settle() override;
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  uint64_t idle_at() override;

 private:
  bool clocking() const;  // master, enabled, running
  bool slave_select_low() const;
  unsigned frame_bits() const;
  uint64_t frame_length() const;
  Frame frame_of(uint16_t word, uint64_t at) const;
  void start_shift(uint64_t at);
  void end_shift();
  void stop_shift(Cut why);
  uint16_t status() const;
  void write_control1(Write w);

  uint16_t cr1_ = 0, cr2_ = 0, crcpr_ = 0, i2scfgr_ = 0, i2spr_ = 0;
  uint16_t tx_ = 0, rx_ = 0;
  bool tx_full_ = false, rx_full_ = false;
  bool overrun_ = false, mode_fault_ = false, crc_error_ = false;
  bool shifting_ = false;
  uint64_t shift_end_ = 0;
  bool data_read_ = false;        // DR read: an SR read next clears OVR
  bool mode_fault_seen_ = false;  // SR accessed with MODF set: a CR1 write next clears it
};

}  // namespace f4sim::models
