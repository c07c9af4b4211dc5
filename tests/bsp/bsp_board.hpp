// The board-support images on the board: the console's records behind
// descriptor 1, newlib's standard streams, and snapshots of RAM.
#pragma once

#include "uart_board.hpp"

namespace bsp_test {

using namespace uart_test;

constexpr int CONSOLE = 3;  // USART3

// The images of the three builds: memcard's (the support image), blink's, buspulse's.
constexpr const char* MEMCARD_BUILD = "support-test";
constexpr const char* BLINK_BUILD = "bsp-blink-test";
constexpr const char* BUSPULSE_BUILD = "bsp-buspulse-test";

class BspBoard : public UartBoard {
 protected:
  uint32_t files() { return sym("__files__"); }
  uint32_t slot(int i) { return board().read32(files() + 4u * static_cast<uint32_t>(i)); }
  uint32_t stream_of(int descriptor) { return slot(descriptor); }
  uint32_t uart_of(int descriptor) { return board().read32(slot(descriptor) + STREAMDEVICE_STREAM); }
  uint32_t heap_end() { return board().read32(sym("heap_end")); }

  // Strings handed to the image live in its scratch RAM, past the records.
  uint32_t text(const std::string& s, uint32_t offset = 0) {
    std::vector<uint8_t> bytes(s.begin(), s.end());
    bytes.push_back(0);
    board().write(data_area() + offset, bytes);
    return data_area() + offset;
  }

  int32_t open(const std::string& name, int32_t flags = 0, int32_t mode = 0) {
    return call("_open", {text(name), static_cast<uint32_t>(flags), static_cast<uint32_t>(mode)});
  }

  int32_t print(const std::string& s) { return call("printf", {text("%s"), text(s, 16)}, 200'000'000); }

  std::vector<uint8_t> ram() {
    std::vector<uint8_t> all = board().read(SRAM_BASE, SRAM_SIZE);
    const std::vector<uint8_t> ccm = board().read(CCM_BASE, CCM_SIZE);
    all.insert(all.end(), ccm.begin(), ccm.end());
    return all;
  }

  size_t frame_mark(int n = CONSOLE) { return board().uart_frames(n).size(); }
  std::string sent_since(size_t mark, int n = CONSOLE) {
    call("uart_probe_spin", {20000});  // the last frame leaves the shift register
    return text_of(frames_since(board(), n, mark));
  }
};

}  // namespace bsp_test
