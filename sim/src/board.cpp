// The board: the core, the peripheral models and the loaded image together.
#include "f4sim/board.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/core.hpp"
#include "core/elf_image.hpp"
#include "core/memory_map.hpp"
#include "core/symbol_table.hpp"
#include "hex.hpp"
#include "peripherals.hpp"

namespace f4sim {

// Joins the emulated core, the peripheral models and the image's symbols into one object and
// forwards the public calls to them. One instruction counter is shared by core and peripherals,
// and it is the clock of both. Loading parses an ELF file, places its segments, swaps the symbol
// table and resets; running or calling before that throws RunError. Runs of every kind end in
// run(), which keeps the outcome for last_halt(). Memory access of each width goes through read()
// and write(), which turn a refusal by the core into RunError.
struct Board::Impl {
  // Members are built in declaration order, so the counter and the peripherals must stay declared
  // before the core, whose constructor is given both.
  explicit Impl(const Options& o) : options(o), peripherals(o, &counter), core(peripherals, counter) {}

  Options options;
  uint64_t counter = 0;  // instructions since reset: the board's clock
  Peripherals peripherals;
  core::Core core;
  core::SymbolTable symbols;
  bool loaded = false;
  // What last_halt() reports before the first run; load() and reset() leave it alone.
  Halt last{Stop::Budget, 0, "", 0, ""};

  // Stores the halt before returning it, so last_halt() can still tell where the core stopped
  // after call() has thrown.
  Halt halt(const core::Outcome& o) {
    last = {o.reason, o.pc, symbols.at(o.pc), core.instructions(), o.detail};
    return last;
  }

  void require_image() const {
    if (!loaded) throw RunError("no image loaded");
  }
};

namespace {

// A regular file opened for reading, and its size: a directory or a device
// (/dev/zero) would be read without end.
uint64_t open_regular(std::ifstream& in, const std::string& path, const char* what) {
  std::error_code error;
  // The error_code overloads keep a failure here from surfacing as filesystem_error: it leaves as
  // ImageError. The type is checked before the open, because opening a pipe could block.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) throw ImageError(path + ": cannot open the " + what);
  if (!std::filesystem::is_regular_file(status))
    throw ImageError(path + ": the " + what + " is not a regular file");
  in.open(path, std::ios::binary);
  const uint64_t size = std::filesystem::file_size(path, error);
  if (!in || error) throw ImageError(path + ": cannot open the " + what);
  return size;
}

}  // namespace

const char* describe(Cut cut) {
  switch (cut) {
    case Cut::None: return "";
    case Cut::Reset: return "reset";
    case Cut::ClockOff: return "clock off";
    case Cut::Disabled: return "disabled";
    case Cut::Rate: return "rate changed";
    case Cut::Format: return "format changed";
  }
  // Reached only by a value outside the enumeration. With no default label in the switch, a
  // compiler can warn when a new Cut has no text.
  return "";
}

Board::Board(Options options) : impl_(std::make_unique<Impl>(options)) {}
Board::~Board() = default;

void Board::load(const std::string& elf_path) {
  std::ifstream file;
  const uint64_t size = open_regular(file, elf_path, "image");
  // Parsing comes first: if it throws, the board still holds its previous image, symbols and
  // state.
  const core::ElfImage image = core::parse_elf(file, size, elf_path);
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> segments;
  for (const auto& s : image.segments) segments.emplace_back(s.address, s.bytes);
  impl_->core.load(segments);
  impl_->symbols = core::SymbolTable(image.symbols);
  impl_->loaded = true;
  // reset() does not clear these reports, so without this line a new image would inherit those of
  // the one before.
  impl_->peripherals.clear_reports();
  // Has to follow core.load(), since SP and PC are taken from the first two words of the new
  // image.
  reset();
}

// Only the part of the file that fits the card's area is read.
void Board::load_card(const std::string& path) {
  std::ifstream file;
  const uint64_t size = open_regular(file, path, "card");
  std::vector<uint8_t> bytes(std::min<uint64_t>(size, core::card_size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank after its size was taken fails here, as read() then gets fewer bytes than
  // asked. An empty file passes and gives a fully erased card.
  if (!file) throw ImageError(path + ": cannot read the card");
  load_card(bytes);
}

void Board::load_card(const std::vector<uint8_t>& bytes) {
  // The whole area is programmed each time, so a short card leaves nothing of a longer earlier
  // one: 1000 bytes of card are followed by 523,288 bytes of 0xFF.
  std::vector<uint8_t> area(core::card_size, 0xFF);
  std::copy_n(bytes.begin(), std::min(bytes.size(), area.size()), area.begin());
  impl_->core.program_flash(core::card_base, area);
}

void Board::reset() {
  impl_->peripherals.reset();
  // Comes after the peripheral reset so that anything the reset itself may log, such as a frame it
  // cuts, is dropped too.
  impl_->peripherals.clear_records();
  impl_->core.reset();
}

Halt Board::run(uint64_t budget) {
  impl_->require_image();
  return impl_->halt(impl_->core.run(budget));
}

Halt Board::run_to(const std::string& name, uint64_t budget) {
  const uint32_t address = symbol(name);
  // Remembers whether the caller already had a breakpoint here; only one added by this method is
  // removed again. The halt may have another reason than Breakpoint, so callers need to check it.
  const bool had = impl_->core.has_breakpoint(address);
  impl_->core.add_breakpoint(address);
  Halt h;
  try {
    h = run(budget);
  } catch (...) {
    // run() can throw, for instance with no image loaded, and the temporary breakpoint must not
    // outlive that.
    if (!had) impl_->core.remove_breakpoint(address);
    throw;
  }
  if (!had) impl_->core.remove_breakpoint(address);
  return h;
}

// Drops the Thumb bit, so a function pointer 0x08000101 and the code address 0x08000100 mean the
// same breakpoint.
void Board::set_breakpoint(uint32_t address) { impl_->core.add_breakpoint(address & ~1u); }
void Board::clear_breakpoints() { impl_->core.clear_breakpoints(); }

uint32_t Board::call(const std::string& name, const std::vector<uint32_t>& args, uint64_t budget) {
  return call(symbol(name), args, budget);
}

uint32_t Board::call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget) {
  impl_->require_image();
  core::Core& c = impl_->core;
  const uint32_t sp = c.reg(SP), pc = c.reg(PC);
  // AAPCS: the first four in r0-r3, the rest on a stack 8-byte aligned at the call.
  const size_t stacked = args.size() > 4 ? args.size() - 4 : 0;
  // Rounding down can only leave a gap above the arguments, never overlap the live stack. With SP
  // at 0x20001000 and five arguments, 0x20000FFC becomes 0x20000FF8, and the fifth argument is
  // written there.
  const uint32_t call_sp = (sp - 4 * static_cast<uint32_t>(stacked)) & ~7u;
  // Done before any register changes, so a stack that runs out of memory throws RunError with the
  // registers intact.
  for (size_t i = 0; i < stacked; ++i) write32(call_sp + 4 * static_cast<uint32_t>(i), args[4 + i]);
  // Argument registers without an argument are zeroed, so a call does not depend on what earlier
  // code left in them.
  for (size_t i = 0; i < 4; ++i) c.set_reg(static_cast<int>(i), i < args.size() ? args[i] : 0);
  c.set_reg(SP, call_sp);
  // Bit 0 keeps the core in Thumb state on return; an M-profile core faults on a branch to an
  // address with it clear.
  c.set_reg(LR, core::return_sentinel | 1);
  c.set_reg(PC, address);
  c.expect_return();
  const Halt h = run(budget);
  // On failure SP, PC and the other registers stay as they were at the stop, which lets a test
  // inspect them.
  if (h.reason != Stop::Returned) {
    const std::string name = impl_->symbols.at(address);
    throw RunError("call of " + (name.empty() ? hex(address) : name) + " did not return: stopped at " +
                   hex(h.pc) + (h.symbol.empty() ? "" : " (" + h.symbol + ")") + " after " +
                   std::to_string(h.instructions) + " instructions" +
                   (h.detail.empty() ? "" : ": " + h.detail));
  }
  const uint32_t result = c.reg(0);
  // r0-r3 and LR were overwritten above and the callee may have changed more, so firmware resumed
  // from here does not see its old register values.
  c.set_reg(SP, sp);
  c.set_reg(PC, pc);
  return result;
}

const Halt& Board::last_halt() const { return impl_->last; }

std::optional<uint32_t> Board::find_symbol(const std::string& name) const {
  const core::Symbol* s = impl_->symbols.find(name);
  if (!s) return std::nullopt;
  return s->address;
}

uint32_t Board::symbol(const std::string& name) const {
  const core::Symbol* s = impl_->symbols.find(name);
  if (!s) throw RunError("no symbol " + name + " in the image");
  return s->address;
}

uint32_t Board::symbol_size(const std::string& name) const {
  const core::Symbol* s = impl_->symbols.find(name);
  if (!s) throw RunError("no symbol " + name + " in the image");
  return s->size;
}

std::string Board::symbol_at(uint32_t address) const { return impl_->symbols.at(address); }

std::vector<uint8_t> Board::read(uint32_t address, size_t length) {
  std::vector<uint8_t> bytes(length);
  if (!impl_->core.read_memory(address, bytes.data(), length))
    throw RunError("no memory at " + hex(address) + " (" + std::to_string(length) + " bytes)");
  return bytes;
}

uint8_t Board::read8(uint32_t address) { return read(address, 1)[0]; }

uint16_t Board::read16(uint32_t address) {
  const auto b = read(address, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Board::read32(uint32_t address) {
  const auto b = read(address, 4);
  // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened to unsigned first,
  // because a byte of 0x80 or more shifted by 24 does not fit a signed int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}

// Goes byte by byte so that a string ending just below the end of memory is read without touching
// what lies beyond. Without a terminator the result is the first max characters.
std::string Board::read_string(uint32_t address, size_t max) {
  std::string text;
  for (size_t i = 0; i < max; ++i) {
    const char c = static_cast<char>(read8(address + static_cast<uint32_t>(i)));
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

void Board::write(uint32_t address, const std::vector<uint8_t>& bytes) {
  if (!impl_->core.write_memory(address, bytes.data(), bytes.size()))
    throw RunError("no memory at " + hex(address) + " (" + std::to_string(bytes.size()) + " bytes)");
}

// The braces build a vector of one byte holding the value, not a vector of that length.
void Board::write8(uint32_t address, uint8_t value) { write(address, {value}); }

void Board::write16(uint32_t address, uint16_t value) {
  write(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void Board::write32(uint32_t address, uint32_t value) {
  write(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

uint32_t Board::reg(int r) const { return impl_->core.reg(r); }
void Board::set_reg(int r, uint32_t value) { impl_->core.set_reg(r, value); }

uint64_t Board::instructions() const { return impl_->core.instructions(); }
uint32_t Board::lowest_sp() const { return impl_->core.lowest_sp(); }

const std::vector<Access>& Board::accesses() const { return impl_->peripherals.accesses(); }
// Empties the very vector accesses() refers to, so a reference a test has kept becomes empty as
// well.
void Board::clear_accesses() { impl_->peripherals.accesses().clear(); }

const std::vector<Frame>& Board::uart_frames(int n) const { return impl_->peripherals.uart_frames(n); }

std::string Board::uart_text(int n) const {
  std::string text;
  // Frames that were cut are included. A ninth bit is lost: 0x141 comes out as 'A'.
  for (const Frame& f : uart_frames(n)) text.push_back(static_cast<char>(f.data & 0xFF));
  return text;
}

void Board::uart_receive(int n, const std::vector<uint16_t>& words) {
  impl_->peripherals.uart_receive(n, words);
}

void Board::uart_receive(int n, const std::string& bytes) {
  std::vector<uint16_t> words;
  // The unsigned loop variable prevents sign extension: byte 0xE9 is queued as 0x00E9, not 0xFFE9.
  for (unsigned char c : bytes) words.push_back(c);
  uart_receive(n, words);
}

const std::vector<Frame>& Board::spi_frames(int n) const { return impl_->peripherals.spi_frames(n); }

std::string Board::cut_frames() const {
  static const char* const uarts[] = {"USART1", "USART2", "USART3", "UART4", "UART5", "USART6"};
  std::string text;
  auto list = [&](const std::string& line, const std::vector<Frame>& frames) {
    for (const Frame& f : frames) {
      if (f.cut == Cut::None) continue;
      char entry[96];
      // The hex width is the bit count divided by four, rounded up: 8 bits print as 0x41, 9 bits
      // as 0x041.
      std::snprintf(entry, sizeof entry, "%s 0x%0*x at %llu cut: %s\n", line.c_str(), (f.bits + 3) / 4,
                    f.data, static_cast<unsigned long long>(f.at), describe(f.cut));
      text += entry;
    }
  };
  // Entries are grouped by line, UARTs before SPIs, so the text as a whole is not in time order.
  for (int n = 1; n <= 6; ++n) list(uarts[n - 1], uart_frames(n));
  for (int n = 1; n <= 3; ++n) list("SPI" + std::to_string(n), spi_frames(n));
  return text;
}

bool Board::pin(char port, int pin) const { return impl_->peripherals.pin(port, pin); }
void Board::drive_pin(char port, int pin, bool level) { impl_->peripherals.drive_pin(port, pin, level); }
const std::vector<PinChange>& Board::pin_changes() const { return impl_->peripherals.pin_changes(); }

void Board::forget_records() { impl_->peripherals.forget_records(); }
uint64_t Board::records_dropped() const { return impl_->peripherals.records_dropped(); }

uint32_t Board::sysclk_hz() const { return impl_->peripherals.sysclk_hz(); }
uint32_t Board::pclk1_hz() const { return impl_->peripherals.pclk1_hz(); }
uint32_t Board::pclk2_hz() const { return impl_->peripherals.pclk2_hz(); }

void Board::pend(int exception_number) { impl_->core.pend(exception_number); }
const std::vector<UnmodelledAccess>& Board::unmodelled_accesses() const {
  return impl_->peripherals.unmodelled();
}
const std::vector<Unhonoured>& Board::unhonoured() const { return impl_->peripherals.unhonoured(); }
const std::vector<FaultEvent>& Board::faults() const { return impl_->core.faults(); }
int Board::current_exception() const { return impl_->core.current_exception(); }

}  // namespace f4sim
