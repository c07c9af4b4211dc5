// An SPI peripheral (RM0090 section 27) as a full-duplex master: a word
// written to DR goes to the shift register when it is free, and at the end
// of each frame the word received on MISO enters the receive buffer.
//
// Nothing is attached to the bus: MISO idles high, so every received word
// is all ones (0xFF, or 0xFFFF for 16-bit frames). A frame lasts its bits
// times 2^(BR+1) bus-clock cycles. The NSS pin reads high; with software
// slave management SSI must be set in master mode, or MODF is raised.
// Two-line full duplex only: BIDIMODE and RXONLY are stored but change nothing.
// I2S mode and CRC calculation are not modelled: their registers only store.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"
#include "models/model.hpp"
#include "models/rcc.hpp"

namespace f4sim::models {

class Spi : public Model {
 public:
  Spi(const Rcc& rcc, Gate gate, const uint64_t* now);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  void settle() override;
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  const std::vector<Frame>& frames() const { return frames_; }
  void clear_frames() { frames_.clear(); }
  void drop_frames(size_t first, size_t last) { frames_.erase(frames_.begin() + first, frames_.begin() + last); }

 private:
  bool clocking() const;  // master, enabled, clock on and out of reset
  unsigned frame_bits() const;
  void start_shift(uint64_t at);
  void end_shift();
  uint16_t status() const;
  void write_control1(Write w);

  const Rcc& rcc_;
  Gate gate_;
  const uint64_t* now_;

  uint16_t cr1_ = 0, cr2_ = 0, crcpr_ = 0, i2scfgr_ = 0, i2spr_ = 0;
  uint16_t tx_ = 0, rx_ = 0;
  bool tx_full_ = false, rx_full_ = false;
  bool overrun_ = false, mode_fault_ = false, crc_error_ = false;
  bool shifting_ = false;
  uint64_t shift_end_ = 0;
  bool data_read_ = false;         // DR read: an SR read next clears OVR
  bool mode_fault_seen_ = false;   // SR read with MODF: a CR1 write next clears it

  std::vector<Frame> frames_;
};

}  // namespace f4sim::models
