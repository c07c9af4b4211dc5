// What a serial line carried: its frames in order, the one on the line now
// (which a reset or a change of settings may still cut), and the frames
// recorded ahead while the core waits at the end of a run.
//
// Frames recorded ahead are what the line will send if nothing touches the
// block before they start; they are withdrawn before anything else happens
// to the log, and recorded again from the block's state while the core
// still waits at the same instruction count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"

namespace f4sim::models {

class LineLog {
 public:
  const std::vector<Frame>& frames() const { return frames_; }
  void clear() {
    frames_.clear();
    ahead_ = 0;
    on_line_ = false;
  }

  // Drops frames [first, last) that are over: never the one still on the
  // line, nor those recorded ahead.
  void drop(size_t first, size_t last) {
    last = std::min(last, frames_.size() - ahead_ - (on_line_ ? 1 : 0));
    if (first < last) frames_.erase(frames_.begin() + first, frames_.begin() + last);
  }

  // A frame goes on the line.
  void start(const Frame& frame) {
    withdraw_ahead();
    frames_.push_back(frame);
    on_line_ = true;
  }
  // The frame on the line ended whole.
  void finish() { on_line_ = false; }
  // The frame on the line, if any, is cut: the first cause is the one kept.
  void cut(Cut why) {
    withdraw_ahead();
    if (on_line_) frames_.back().cut = why;
    on_line_ = false;
  }

  // The core waits at `now`: frames still held may be recorded ahead.
  void look_ahead(uint64_t now) {
    looking_ahead_ = true;
    ahead_at_ = now;
  }
  // Whether frames are recorded ahead at `now`; once time has moved on, no longer.
  bool looking_ahead(uint64_t now) {
    if (looking_ahead_ && now != ahead_at_) looking_ahead_ = false;
    return looking_ahead_;
  }
  void record_ahead(const Frame& frame) {
    frames_.push_back(frame);
    ++ahead_;
  }
  void withdraw_ahead() {
    frames_.resize(frames_.size() - ahead_);
    ahead_ = 0;
  }

 private:
  std::vector<Frame> frames_;
  size_t ahead_ = 0;      // the last frames, recorded ahead
  bool on_line_ = false;  // the last frame before those is still on the line
  bool looking_ahead_ = false;
  uint64_t ahead_at_ = 0;
};

}  // namespace f4sim::models
