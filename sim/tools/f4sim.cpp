// f4sim: runs a firmware image on the emulated STM32F4 Discovery board.
// USART3's transmitted bytes go to standard output exactly as sent; pin
// changes, SPI frames and diagnostics go to standard error.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "f4sim/board.hpp"

namespace {

// The usage text promises these statuses to scripts, so the numbers here and there must change
// together.
constexpr int exit_ok = 0;
constexpr int exit_fault = 1;
constexpr int exit_refused = 2;
constexpr int exit_unmodelled = 3;
constexpr int exit_output_lost = 4;
constexpr int exit_no_memory = 5;
// The usage text repeats this number as the default of --max-instructions.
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
    "A console frame cut short (by a reset, or the transmitter going off) does not\n"
    "reach a terminal as sent: it goes to standard error, marked cut, not to\n"
    "standard output. Cut SPI frames are marked the same way.\n"
    "\n"
    "Exit status: 0 when the image halts in a self-loop or runs out of instructions,\n"
    "1 when the core faults, 2 when the image or the options are refused, 3 when\n"
    "the image touches a block or register that the board does not model, 4 when\n"
    "standard output cannot be written, 5 when the core's translator cannot get\n"
    "host memory.\n";

struct Pin {
  char port;
  int number;
  bool operator==(const Pin&) const = default;
};

// The optional members tell an option not given from one given, so an explicit budget of 0 is kept
// apart from the default. An spi of 0 means that no SPI frames are reported.
struct Settings {
  std::string image;
  std::optional<std::string> card;
  bool crystal = true;
  std::optional<uint64_t> budget;
  std::vector<Pin> pins;
  int spi = 0;
};

// Does not return, so callers go on after a failed check without an else branch.
[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "f4sim: %s\n%s", why.c_str(), "try f4sim --help\n");
  std::exit(exit_refused);
}

// Decimal digits only: no blanks, signs or base prefixes, and no overflow.
std::optional<uint64_t> decimal(const std::string& text) {
  // Without this an empty text would fall through the loop and count as 0.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, as the product itself could wrap. For 18446744073709551615 the
    // value before the last digit is 1844674407370955161, just equal to the limit for digit 5; a
    // last digit of 6 lowers the limit by one and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

uint64_t parse_count(const std::string& text, const char* option) {
  const std::optional<uint64_t> value = decimal(text);
  if (!value) refuse(std::string(option) + " needs a decimal number up to 2^64 - 1, not \"" + text + "\"");
  return *value;
}

// Exactly PA0 to PI15: no blanks, signs or leading zeros.
std::optional<Pin> pin_named(const std::string& name) {
  // The length is tested first so that the first two characters exist. It also leaves one or two
  // digits for the number.
  if (name.size() < 3 || name.size() > 4 || name[0] != 'P' || name[1] < 'A' || name[1] > 'I')
    return std::nullopt;
  const std::string digits = name.substr(2);
  const std::optional<uint64_t> number = decimal(digits);
  // PD0 passes because it has a single digit; PD01 does not.
  if (!number || *number > 15 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  return Pin{name[1], static_cast<int>(*number)};
}

std::vector<Pin> parse_pins(const std::string& list) {
  std::vector<Pin> pins;
  size_t start = 0;
  // The comparison includes the end of the list so that a trailing comma is noticed: after "PD12,"
  // start equals the size, 5, and one more round reads an empty name, which is refused. After
  // "PD12" start is 5 with a size of 4, and the loop ends.
  while (start <= list.size()) {
    // For the last name find gives npos, which min brings down to the end of the list.
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, comma - start);
    const std::optional<Pin> pin = pin_named(name);
    if (!pin) refuse("--pins takes pins PA0 to PI15 such as PD12, not \"" + name + "\"");
    if (std::find(pins.begin(), pins.end(), *pin) == pins.end()) pins.push_back(*pin);
    start = comma + 1;
  }
  return pins;
}

// Options and the image may come in any order. The first thing wrong ends the program through
// refuse, so the Settings returned always name an image.
Settings parse(int argc, char** argv) {
  Settings s;
  bool pins_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. It
    // may start with a dash: in "--max-instructions -5" the -5 is refused as a number, not as an
    // unknown option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) refuse(arg + " needs a value");
      return argv[++i];
    };
    auto once = [&](bool given) {
      if (given) refuse(arg + " given twice");
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      // Leaves at once, so arguments after --help are not looked at.
      std::exit(exit_ok);
    } else if (arg == "--card") {
      once(s.card.has_value());
      s.card = value();
      if (s.card->empty()) refuse("--card needs a file, not an empty path");
    } else if (arg == "--no-crystal") {
      s.crystal = false;
    } else if (arg == "--max-instructions") {
      once(s.budget.has_value());
      s.budget = parse_count(value(), "--max-instructions");
    } else if (arg == "--pins") {
      once(pins_given);
      pins_given = true;
      s.pins = parse_pins(value());
    } else if (arg == "--spi") {
      // Zero can stand for not given because the accepted numbers start at 1.
      once(s.spi != 0);
      const uint64_t n = parse_count(value(), "--spi");
      if (n < 1 || n > 3) refuse("--spi takes 1, 2 or 3");
      s.spi = static_cast<int>(n);
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone dash is too short to land here and is taken as the image's name.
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

// For %llu: printf does not convert its variable arguments, and uint64_t is unsigned long on some
// hosts.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// Standard output that cannot be written ends the run: what the firmware
// sent would be lost without a word.
[[noreturn]] void output_lost() {
  std::fprintf(stderr, "f4sim: cannot write standard output: %s\n", std::strerror(errno));
  std::exit(exit_output_lost);
}

// putchar mostly just fills a buffer, so a full disk or a closed pipe may show no sooner than this
// flush.
void flush_console() {
  if (std::fflush(stdout) != 0) output_lost();
}

// Passes on what the board recorded, then lets the board forget it, so a
// long run holds only one slice of records.
class Reporter {
 public:
  // Keeps references, so the board and the settings must outlive the reporter; run() declares it
  // after the board.
  Reporter(f4sim::Board& board, const Settings& s) : board_(board), settings_(s) {}

  // Frames still on the line wait for the next call, unless `all`.
  void pass_on(bool all) {
    const uint64_t now = board_.instructions();
    for (const f4sim::Frame& f : board_.uart_frames(console_uart)) {
      // A frame ends at its start plus its length: one that starts at 900 and lasts 200 waits
      // while the count is 1000. Stopping here, not skipping, keeps the bytes in the order sent.
      if (!all && f.at + f.length > now) break;
      print_console(f);
    }
    // Comes before the pin and SPI lines, so that on a shared terminal the bytes of a slice stand
    // ahead of them.
    flush_console();
    for (const f4sim::PinChange& c : board_.pin_changes())
      if (std::find(settings_.pins.begin(), settings_.pins.end(), Pin{c.port, c.pin}) != settings_.pins.end())
        std::fprintf(stderr, "P%c%d %d at %llu\n", c.port, c.pin, c.level ? 1 : 0, ull(c.at));
    if (settings_.spi) {
      for (const f4sim::Frame& f : board_.spi_frames(settings_.spi)) {
        if (!all && f.at + f.length > now) break;
        // The star takes the digit count from the arguments: an 8-bit frame prints as 0x5a, a
        // 16-bit one as 0x005a.
        std::fprintf(stderr, "SPI%d 0x%0*x at %llu%s%s\n", settings_.spi, f.bits > 8 ? 4 : 2, f.data,
                     ull(f.at), f.cut == f4sim::Cut::None ? "" : ", cut: ", f4sim::describe(f.cut));
      }
    }
    // Has to be last, as the loops above read the board's own lists by reference.
    board_.forget_records();
  }

 private:
  // A terminal does not receive a cut frame as sent, so its byte is not
  // passed on as if it had arrived.
  static void print_console(const f4sim::Frame& f) {
    if (f.cut != f4sim::Cut::None) {
      std::fprintf(stderr, "f4sim: console frame 0x%02x at %llu cut: %s; not on standard output\n",
                   f.data & 0xFF, ull(f.at), f4sim::describe(f.cut));
      return;
    }
    // The mask drops the ninth bit of a 9-bit frame. putchar returns the byte as an unsigned char,
    // so 0xFF comes back as 255 and is not mistaken for EOF.
    if (std::putchar(f.data & 0xFF) == EOF) output_lost();
  }

  f4sim::Board& board_;
  const Settings& settings_;
};

// The halt on standard error; the exit status it means.
int report_halt(const f4sim::Board& board, const f4sim::Halt& halt) {
  const auto count = ull(halt.instructions);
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
      // A search with rfind from position 0 matches at the start of the text alone. The prefix is
      // 8 characters long, which the + 8 below skips, since the message already says that the core
      // locked up.
      if (halt.detail.rfind("lockup: ", 0) == 0)
        std::fprintf(stderr, "f4sim: the core locked up at %s after %llu instructions: %s\n",
                     where(board, halt.pc).c_str(), count, halt.detail.c_str() + 8);
      else
        std::fprintf(stderr, "f4sim: the core stopped at %s after %llu instructions: %s\n",
                     where(board, halt.pc).c_str(), count, halt.detail.c_str());
      return exit_fault;
    case f4sim::Stop::Unmodelled:
      std::fprintf(stderr, "f4sim: stopped at %s after %llu instructions: %s\n",
                   where(board, halt.pc).c_str(), count, halt.detail.c_str());
      return exit_unmodelled;
    default:
      std::fprintf(stderr, "f4sim: stopped at %s after %llu instructions\n", where(board, halt.pc).c_str(),
                   count);
      break;
  }
  // A self-loop or a spent budget still means status 1 when the core took a fault on the way: a
  // fault handler often ends in an endless loop, which would otherwise pass for success.
  return board.faults().empty() ? exit_ok : exit_fault;
}

// Runs the board slice by slice and passes on its records after each, then reports the faults and
// the halt. Load errors leave as exceptions, which main turns into a status.
int run(const Settings& s) {
  f4sim::Options options;
  options.crystal = s.crystal;
  options.log_accesses = false;  // long runs: the log would only grow
  f4sim::Board board(options);
  board.load(s.image);
  if (s.card) {
    board.load_card(*s.card);
    board.reset();
  }
  const uint64_t budget = s.budget.value_or(default_budget);
  Reporter reporter(board, s);
  f4sim::Halt halt{};
  // Counts the notes already printed, so each slice adds just the new ones.
  size_t notes_seen = 0;
  for (;;) {
    // The loop leaves once the count reaches the budget, so this does not wrap below zero in a
    // later round. A budget of 2500000 is asked for as 1000000, 1000000 and 500000.
    const uint64_t left = budget - board.instructions();
    halt = board.run(std::min(left, slice));
    // A Budget halt usually marks the end of a slice, not of the run; it ends the run when the
    // whole budget is spent. Other reasons end it at once.
    const bool over = halt.reason != f4sim::Stop::Budget || board.instructions() >= budget;
    // In the last round no later call will come, so frames still on the line are printed too.
    reporter.pass_on(over);
    for (; notes_seen < board.unhonoured().size(); ++notes_seen) {
      const f4sim::Unhonoured& u = board.unhonoured()[notes_seen];
      std::fprintf(stderr, "f4sim: not honoured (the run goes on) after %llu instructions: %s %s\n",
                   ull(u.at), u.block.c_str(), u.setting.c_str());
    }
    if (over) break;
  }
  // One line per distinct fault; a lockup is told by the line on where the core stopped.
  for (const f4sim::FaultEvent& f : board.faults()) {
    if (f.lockup) continue;
    // Exception 3 is HardFault on a Cortex-M core.
    std::fprintf(stderr, "f4sim: fault at %s after %llu instructions: %s; entered %s",
                 where(board, f.pc).c_str(), ull(f.at), f.what.c_str(),
                 f.exception == 3 ? "HardFault" : "its fault handler");
    if (f.count > 1) std::fprintf(stderr, "; %llu times", ull(f.count));
    std::fputc('\n', stderr);
  }
  return report_halt(board, halt);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader gone shows as a write error instead
  const Settings settings = parse(argc, argv);
  try {
    return run(settings);
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, which would turn status 5 into 2.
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
