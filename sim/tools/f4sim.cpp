// f4sim: runs a firmware image on the emulated STM32F4 Discovery board.
// USART3's transmitted bytes go to standard output exactly as sent; pin
// changes, SPI frames and diagnostics go to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "f4sim/board.hpp"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_fault = 1;
constexpr int exit_refused = 2;
constexpr int exit_no_memory = 4;
constexpr uint64_t default_budget = 100'000'000;
constexpr uint64_t slice = 1'000'000;  // output is passed on after each slice
constexpr int console_uart = 3;

const char usage[] =
    "usage: f4sim [options] IMAGE.elf\n"
    "Runs IMAGE.elf on the emulated STM32F4 Discovery board and prints what the\n"
    "firmware sends on USART3 (the console) to standard output.\n"
    "\n"
    "  --card FILE             load the first 512 KiB of FILE into flash at 0x08080000\n"
    "  --no-crystal            the 8 MHz crystal never starts (HSERDY stays clear)\n"
    "  --max-instructions N    stop after N instructions (default 100000000)\n"
    "  --pins PD12,PD13,...    report every level change of these pins on standard error\n"
    "  --spi N                 report every frame of SPIn (1 to 3) on standard error\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 when the image halts in a self-loop or runs out of instructions,\n"
    "1 when the core faults, 2 when the image or the options are refused, 4 when\n"
    "the core's translator cannot get host memory.\n";

struct Pin {
  char port;
  int number;
};

struct Settings {
  std::string image;
  std::string card;
  bool crystal = true;
  uint64_t budget = default_budget;
  std::vector<Pin> pins;
  int spi = 0;
};

[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "f4sim: %s\n%s", why.c_str(), "try f4sim --help\n");
  std::exit(exit_refused);
}

uint64_t parse_count(const std::string& text, const char* option) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
    refuse(std::string(option) + " needs a number, not \"" + text + "\"");
  return value;
}

std::vector<Pin> parse_pins(const std::string& list) {
  std::vector<Pin> pins;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    char* end = nullptr;
    const bool shaped = name.size() >= 3 && name[0] == 'P' && name[1] >= 'A' && name[1] <= 'I';
    const long number = shaped ? std::strtol(name.c_str() + 2, &end, 10) : -1;
    if (!shaped || *end != '\0' || number < 0 || number > 15)
      refuse("--pins takes pins such as PD12 (ports A to I, pins 0 to 15), not \"" + name + "\"");
    pins.push_back({name[1], static_cast<int>(number)});
    start = comma + 1;
  }
  return pins;
}

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) refuse(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      std::exit(exit_ok);
    } else if (arg == "--card") {
      s.card = value();
    } else if (arg == "--no-crystal") {
      s.crystal = false;
    } else if (arg == "--max-instructions") {
      s.budget = parse_count(value(), "--max-instructions");
    } else if (arg == "--pins") {
      s.pins = parse_pins(value());
    } else if (arg == "--spi") {
      const uint64_t n = parse_count(value(), "--spi");
      if (n < 1 || n > 3) refuse("--spi takes 1, 2 or 3");
      s.spi = static_cast<int>(n);
    } else if (arg.size() > 1 && arg[0] == '-') {
      refuse("unknown option " + arg);
    } else if (s.image.empty()) {
      s.image = arg;
    } else {
      refuse("one image only");
    }
  }
  if (s.image.empty()) refuse("no image given");
  return s;
}

std::string where(const f4sim::Board& board, uint32_t pc) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08x", pc);
  const std::string symbol = board.symbol_at(pc);
  return symbol.empty() ? text : std::string(text) + " (" + symbol + ")";
}

// Passes on what happened since the last call.
class Reporter {
 public:
  Reporter(const f4sim::Board& board, const Settings& s) : board_(board), settings_(s) {}

  void flush() {
    // A system reset by the firmware starts the records afresh.
    if (board_.uart_frames(console_uart).size() < console_done_) console_done_ = 0;
    if (board_.pin_changes().size() < pins_done_) pins_done_ = 0;
    if (settings_.spi && board_.spi_frames(settings_.spi).size() < spi_done_) spi_done_ = 0;
    const auto& console = board_.uart_frames(console_uart);
    for (; console_done_ < console.size(); ++console_done_) std::putchar(console[console_done_].data & 0xFF);
    std::fflush(stdout);
    const auto& changes = board_.pin_changes();
    for (; pins_done_ < changes.size(); ++pins_done_) {
      const f4sim::PinChange& c = changes[pins_done_];
      for (const Pin& p : settings_.pins)
        if (p.port == c.port && p.number == c.pin)
          std::fprintf(stderr, "P%c%d %d at %llu\n", c.port, c.pin, c.level ? 1 : 0,
                       static_cast<unsigned long long>(c.at));
    }
    if (settings_.spi) {
      const auto& frames = board_.spi_frames(settings_.spi);
      for (; spi_done_ < frames.size(); ++spi_done_)
        std::fprintf(stderr, "SPI%d 0x%0*x at %llu\n", settings_.spi, frames[spi_done_].bits > 8 ? 4 : 2,
                     frames[spi_done_].data, static_cast<unsigned long long>(frames[spi_done_].at));
    }
  }

 private:
  const f4sim::Board& board_;
  const Settings& settings_;
  size_t console_done_ = 0, pins_done_ = 0, spi_done_ = 0;
};

int run(const Settings& s) {
  f4sim::Options options;
  options.crystal = s.crystal;
  options.log_accesses = false;  // long runs: the log would only grow
  f4sim::Board board(options);
  board.load(s.image);
  if (!s.card.empty()) {
    board.load_card(s.card);
    board.reset();
  }
  Reporter reporter(board, s);
  f4sim::Halt halt{};
  for (;;) {
    const uint64_t left = s.budget - board.instructions();
    halt = board.run(std::min(left, slice));
    reporter.flush();
    if (halt.reason != f4sim::Stop::Budget || board.instructions() >= s.budget) break;
  }
  // One line per distinct fault; a lockup is told by the line on where the core stopped.
  for (const f4sim::FaultEvent& f : board.faults()) {
    if (f.lockup) continue;
    std::fprintf(stderr, "f4sim: fault at %s after %llu instructions: %s; entered %s", where(board, f.pc).c_str(),
                 static_cast<unsigned long long>(f.at), f.what.c_str(),
                 f.exception == 3 ? "HardFault" : "its fault handler");
    if (f.count > 1) std::fprintf(stderr, "; %llu times", static_cast<unsigned long long>(f.count));
    std::fputc('\n', stderr);
  }
  const auto count = static_cast<unsigned long long>(halt.instructions);
  switch (halt.reason) {
    case f4sim::Stop::SelfLoop:
      std::fprintf(stderr, "f4sim: halted in a self-loop at %s after %llu instructions\n",
                   where(board, halt.pc).c_str(), count);
      break;
    case f4sim::Stop::Budget:
      std::fprintf(stderr, "f4sim: stopped at %s after %llu instructions (the budget)\n",
                   where(board, halt.pc).c_str(), count);
      break;
    case f4sim::Stop::Fault:
      if (halt.detail.rfind("lockup: ", 0) == 0)
        std::fprintf(stderr, "f4sim: the core locked up at %s after %llu instructions: %s\n",
                     where(board, halt.pc).c_str(), count, halt.detail.c_str() + 8);
      else
        std::fprintf(stderr, "f4sim: the core stopped at %s after %llu instructions: %s\n",
                     where(board, halt.pc).c_str(), count, halt.detail.c_str());
      return exit_fault;
    default:
      std::fprintf(stderr, "f4sim: stopped at %s after %llu instructions\n", where(board, halt.pc).c_str(), count);
      break;
  }
  return board.faults().empty() ? exit_ok : exit_fault;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = parse(argc, argv);
  try {
    return run(settings);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "f4sim: out of host memory: the core's translator could not get its memory\n");
    return exit_no_memory;
  } catch (const f4sim::ImageError& e) {
    std::fprintf(stderr, "f4sim: refused: %s\n", e.what());
    return exit_refused;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "f4sim: %s\n", e.what());
    return exit_refused;
  }
}
