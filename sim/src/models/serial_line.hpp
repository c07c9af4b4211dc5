// What the USART and SPI models share: a block on a bus clock whose frames
// go out on a serial line, with the log of that line, and what the bus asks
// of it while the core waits.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"
#include "models/line_log.hpp"
#include "models/model.hpp"
#include "models/rcc.hpp"

namespace f4sim::models {

class SerialLine : public Model {
 public:
  const std::vector<Frame>& frames() const { return line_.frames(); }
  void clear_frames() { line_.clear(); }
  void drop_frames(size_t first, size_t last) { line_.drop(first, last); }

  // When the block will have sent what its registers hold, if nothing
  // changes; 0 when it holds nothing it can send.
  virtual uint64_t idle_at() = 0;
  // The core waits: what the registers hold is recorded ahead, at its times,
  // until time goes on.
  void look_ahead() {
    line_.look_ahead(*now_);
    settle();
  }

 protected:
  SerialLine(const Rcc& rcc, Gate gate, const uint64_t* now) : rcc_(rcc), gate_(gate), now_(now) {}
  bool running() const { return rcc_.running(gate_); }

  const Rcc& rcc_;
  Gate gate_;
  const uint64_t* now_;
  LineLog line_;
};

}  // namespace f4sim::models
