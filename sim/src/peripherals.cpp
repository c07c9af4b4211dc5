// The address decoder in front of the models: which model answers at which
// address (the wiring table), which RCC bits gate it, the log of the core's
// accesses, and the reports of what the board does not model.
#include "peripherals.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "core/system_control.hpp"
#include "hex.hpp"
#include "models/flash_interface.hpp"
#include "models/gpio.hpp"
#include "models/rcc.hpp"
#include "models/register_store.hpp"
#include "models/spi.hpp"
#include "models/usart.hpp"
#include "wiring.hpp"

namespace f4sim {
namespace {

using models::Gate;
using models::Model;

constexpr uint32_t page_size = 0x1000;
constexpr int gpio_ports = 9;  // A to I
constexpr const char* reserved = "reserved address space";

constexpr uint32_t width_mask(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

}  // namespace

struct Peripherals::Impl {
  // A row of the wiring with the model that answers there (none: unmodelled).
  struct Block {
    const wiring::Row* row;
    Model* model = nullptr;
    std::optional<Gate> gate;
    uint32_t reported = 0;  // unhonoured settings already noted
  };

  Impl(const Options& o, const uint64_t* n) : options(o), now(n), rcc(o), pwr(models::make_pwr()), flash() {
    gpio.reserve(gpio_ports);
    for (int i = 0; i < gpio_ports; ++i) gpio.emplace_back(i, now, &pin_changes);
    for (int unit = 0; const wiring::Row* r = unit_row(wiring::Model::Usart, unit); ++unit)
      usarts.emplace_back(rcc, *r->gate(), now);
    for (int unit = 0; const wiring::Row* r = unit_row(wiring::Model::Spi, unit); ++unit)
      spis.emplace_back(rcc, *r->gate(), now);
    for (const wiring::Row& r : wiring::rows()) blocks.push_back({&r, model_for(r), r.gate()});
    for (const Block& b : blocks)
      if (b.model && b.gate) rcc.connect(*b.model, *b.gate);
    for (auto& u : usarts) lines.push_back(&u);
    for (auto& s : spis) lines.push_back(&s);
  }

  static const wiring::Row* unit_row(wiring::Model model, int unit) {
    for (const wiring::Row& r : wiring::rows())
      if (r.model == model && r.unit == unit) return &r;
    return nullptr;
  }

  Model* model_for(const wiring::Row& r) {
    switch (r.model) {
      case wiring::Model::None: return nullptr;
      case wiring::Model::Rcc: return &rcc;
      case wiring::Model::FlashInterface: return &flash;
      case wiring::Model::Pwr: return &pwr;
      case wiring::Model::Gpio: return &gpio[r.unit];
      case wiring::Model::Usart: return &usarts[r.unit];
      case wiring::Model::Spi: return &spis[r.unit];
      case wiring::Model::SystemControl: return &scs;
    }
    return nullptr;
  }

  const Block* find(uint32_t address) const {
    const wiring::Row* r = wiring::row_at(address);
    return r ? &blocks[r - wiring::rows().data()] : nullptr;
  }
  Block* find(uint32_t address) { return const_cast<Block*>(static_cast<const Impl*>(this)->find(address)); }

  // A block whose clock is off, or that is held in reset, takes no writes
  // and its reads change nothing.
  bool running(const Block& b) const { return !b.gate || rcc.running(*b.gate); }

  // Whether a register of a model answers at the address.
  bool answers(const Block* b, uint32_t address) const {
    return b && b->model && b->model->knows((address - b->row->base) & ~3u);
  }

  uint32_t load(uint32_t address, unsigned width, bool observe) {
    Block* b = find(address);
    if (!answers(b, address)) {
      if (observe) unmodelled_access(b, address, width, false, 0);
      return 0;
    }
    const uint32_t offset = address - b->row->base;
    if ((offset & 3) + width > 4) {  // an unaligned access across two registers
      uint32_t value = 0;
      for (unsigned i = 0; i < width; ++i) value |= load(address + i, 1, observe) << (8 * i);
      return value;
    }
    const unsigned shift = 8 * (offset & 3);
    const uint32_t word = b->model->read(offset & ~3u, observe && running(*b));
    if (observe) note_settings(*b);
    return (word >> shift) & width_mask(width);
  }

  void store(uint32_t address, unsigned width, uint32_t value, bool observe) {
    Block* b = find(address);
    if (!answers(b, address)) {
      if (observe) unmodelled_access(b, address, width, true, value & width_mask(width));
      return;
    }
    if (!running(*b)) return;
    const uint32_t offset = address - b->row->base;
    if ((offset & 3) + width > 4) {
      for (unsigned i = 0; i < width; ++i) store(address + i, 1, value >> (8 * i), observe);
      return;
    }
    const unsigned shift = 8 * (offset & 3);
    b->model->write(offset & ~3u, {(value & width_mask(width)) << shift, width_mask(width) << shift});
    note_settings(*b);
  }

  // The first access of a stretch that reaches nothing modelled is recorded;
  // the core stops after the instruction that made it.
  void unmodelled_access(const Block* b, uint32_t address, unsigned width, bool write, uint32_t value) {
    if (stop_pending) return;
    stop_pending = true;
    UnmodelledAccess a{*now,
                       0,
                       address,
                       static_cast<uint8_t>(width),
                       write,
                       value,
                       b ? b->row->name : reserved,
                       b ? address - b->row->base : 0,
                       b && b->model,
                       ""};
    a.description = describe(a, std::to_string(width) + "-byte " +
                                    (write ? "write of " + hex(a.value, 2 * width) : std::string("read")));
    unmodelled.push_back(std::move(a));
  }

  // Code run from a block of the map: only flash and RAM hold code here.
  bool unmodelled_fetch(uint32_t pc) {
    const Block* b = find(pc);
    if (!b || b->model) return false;
    UnmodelledAccess a{*now, pc, pc, 2, false, 0, b->row->name, pc - b->row->base, false, ""};
    a.description = describe(a, "instruction fetch");
    unmodelled.push_back(std::move(a));
    return true;
  }

  // "TIM2 is not modelled: 4-byte read at offset 0x024 (0x40000024)"; `access`
  // is what the core did ("4-byte read", "instruction fetch").
  static std::string describe(const UnmodelledAccess& a, const std::string& access) {
    if (a.block == reserved)
      return "nothing at " + hex(a.address, 8) + " (reserved address space): " + access;
    const std::string at = " at offset " + hex(a.offset, 3) + " (" + hex(a.address, 8) + ")";
    if (a.unknown_register) return a.block + " has no register modelled there: " + access + at;
    return a.block + " is not modelled: " + access + at;
  }

  // Settings a model stores but does not act on, each noted once per image.
  void note_settings(Block& b) {
    const uint32_t fresh = b.model->unhonoured() & ~b.reported;
    if (!fresh) return;
    b.reported |= fresh;
    for (int bit = 0; bit < 32; ++bit)
      if (fresh & (1u << bit)) {
        const char* block = b.model->unhonoured_block(bit);
        note(block ? block : b.row->name, b.model->unhonoured_setting(bit));
      }
  }

  void note(const std::string& block, const std::string& setting) {
    for (const Unhonoured& u : unhonoured)
      if (u.block == block && u.setting == setting) return;
    unhonoured.push_back({*now, block, setting});
  }

  void log(uint32_t address, unsigned width, bool write, uint32_t value) {
    if (!options.log_accesses) return;
    if (accesses.size() < options.record_cap)
      accesses.push_back({*now, address, static_cast<uint8_t>(width), write, value});
    else
      count_dropped(1);
  }

  void count_dropped(uint64_t n) {
    if (dropped == 0)
      std::fprintf(stderr, "f4board: more than %zu records of one kind; later ones are counted, not kept\n",
                   options.record_cap);
    dropped += n;
  }

  // The first record_cap frames of a line stay, and the newest, which may
  // still be on the line.
  void cap_frames(models::SerialLine& line) {
    const size_t n = line.frames().size();
    if (n <= options.record_cap + 1) return;
    line.drop_frames(options.record_cap, n - 1);
    count_dropped(n - 1 - options.record_cap);
  }

  void keep_within_cap() {
    if (pin_changes.size() > options.record_cap) {
      count_dropped(pin_changes.size() - options.record_cap);
      pin_changes.resize(options.record_cap);
    }
    for (models::SerialLine* line : lines) cap_frames(*line);
  }

  void forget_ended_frames(models::SerialLine& line) {
    line.settle();
    const auto& frames = line.frames();
    size_t ended = 0;
    while (ended < frames.size() && frames[ended].at + frames[ended].length <= *now) ++ended;
    line.drop_frames(0, ended);
  }

  models::Usart& usart(int n) {
    if (n < 1 || n > static_cast<int>(usarts.size()))
      throw std::out_of_range("no USART/UART " + std::to_string(n));
    return usarts[n - 1];
  }
  models::Spi& spi(int n) {
    if (n < 1 || n > static_cast<int>(spis.size())) throw std::out_of_range("no SPI " + std::to_string(n));
    return spis[n - 1];
  }
  models::GpioPort& port(char name, int pin) {
    if (name < 'A' || name >= 'A' + gpio_ports || pin < 0 || pin > 15)
      throw std::out_of_range(std::string("no pin P") + name + std::to_string(pin));
    return gpio[name - 'A'];
  }

  Options options;
  const uint64_t* now;
  std::vector<Access> accesses;
  std::vector<PinChange> pin_changes;
  uint64_t dropped = 0;  // records past the cap
  std::vector<UnmodelledAccess> unmodelled;
  std::vector<Unhonoured> unhonoured;
  bool stop_pending = false;

  models::Rcc rcc;
  core::SystemControl scs;
  models::RegisterStore pwr;
  models::FlashInterface flash;
  std::vector<models::GpioPort> gpio;
  std::vector<models::Usart> usarts;
  std::vector<models::Spi> spis;
  std::vector<models::SerialLine*> lines;  // the USARTs, then the SPIs
  std::vector<Block> blocks;               // one per wiring row, in its order
};

Peripherals::Peripherals(const Options& options, const uint64_t* now)
    : impl_(std::make_unique<Impl>(options, now)) {}

Peripherals::~Peripherals() = default;

// The 4 KiB pages holding a row of the wiring, adjacent pages joined into
// one region. Reserved space that shares a page with a row is mapped too,
// so that an access to it is reported rather than faulting.
std::vector<Region> Peripherals::regions() const {
  std::vector<Region> out;
  for (const wiring::Row& r : wiring::rows()) {
    const uint64_t first = r.base & ~(page_size - 1);
    const uint64_t end = (uint64_t(r.base) + r.size + page_size - 1) & ~uint64_t(page_size - 1);
    if (!out.empty() && uint64_t(out.back().base) + out.back().size >= first)
      out.back().size = static_cast<uint32_t>(std::max<uint64_t>(end - out.back().base, out.back().size));
    else
      out.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)});
  }
  return out;
}

// Registers back to their reset values. What is outside the chip stays:
// pins driven by a test, words queued for reception, and the records of
// what left it.
void Peripherals::reset() {
  Impl& p = *impl_;
  p.rcc.reset();
  for (const auto& b : p.blocks)
    if (b.model && b.model != &p.rcc) b.model->reset();
}

void Peripherals::clear_records() {
  Impl& p = *impl_;
  p.accesses.clear();
  p.pin_changes.clear();
  for (models::SerialLine* line : p.lines) line->clear_frames();
  p.dropped = 0;
}

void Peripherals::forget_records() {
  Impl& p = *impl_;
  p.accesses.clear();
  p.pin_changes.clear();
  for (models::SerialLine* line : p.lines) p.forget_ended_frames(*line);
}

uint64_t Peripherals::records_dropped() const { return impl_->dropped; }

uint32_t Peripherals::read(uint32_t address, unsigned width) {
  const uint32_t value = impl_->load(address, width, true);
  impl_->log(address, width, false, value);
  impl_->keep_within_cap();
  return value;
}

void Peripherals::write(uint32_t address, unsigned width, uint32_t value) {
  impl_->log(address, width, true, value & width_mask(width));
  impl_->store(address, width, value, true);
  impl_->keep_within_cap();
}

uint32_t Peripherals::peek(uint32_t address, unsigned width) const {
  return impl_->load(address, width, false);
}

void Peripherals::poke(uint32_t address, unsigned width, uint32_t value) {
  impl_->store(address, width, value, false);
}

bool Peripherals::answers(uint32_t address, unsigned width) const {
  for (unsigned i = 0; i < width; ++i)
    if (!impl_->answers(impl_->find(address + i), address + i)) return false;
  return true;
}

bool Peripherals::take_unmodelled_stop(uint32_t pc) {
  if (!impl_->stop_pending) return false;
  impl_->stop_pending = false;
  impl_->unmodelled.back().pc = pc;
  return true;
}

bool Peripherals::unmodelled_fetch(uint32_t pc) { return impl_->unmodelled_fetch(pc); }

const std::vector<UnmodelledAccess>& Peripherals::unmodelled() const { return impl_->unmodelled; }

const std::vector<Unhonoured>& Peripherals::unhonoured() const {
  for (auto& b : impl_->blocks)
    if (b.model) impl_->note_settings(b);
  return impl_->unhonoured;
}

void Peripherals::clear_reports() {
  impl_->unmodelled.clear();
  impl_->unhonoured.clear();
  impl_->stop_pending = false;
  for (auto& b : impl_->blocks) b.reported = 0;
}

std::vector<Access>& Peripherals::accesses() { return impl_->accesses; }

void Peripherals::refuse_flash_store() { impl_->flash.refuse_store(); }

const std::vector<Frame>& Peripherals::uart_frames(int n) const {
  models::Usart& u = impl_->usart(n);
  u.settle();
  impl_->cap_frames(u);
  return u.frames();
}

void Peripherals::uart_receive(int n, const std::vector<uint16_t>& words) { impl_->usart(n).receive(words); }

const std::vector<Frame>& Peripherals::spi_frames(int n) const {
  models::Spi& s = impl_->spi(n);
  s.settle();
  impl_->cap_frames(s);
  return s.frames();
}

uint64_t Peripherals::lines_idle_at() {
  uint64_t idle = 0;
  for (models::SerialLine* line : impl_->lines) idle = std::max(idle, line->idle_at());
  return idle;
}

void Peripherals::look_ahead() {
  for (models::SerialLine* line : impl_->lines) line->look_ahead();
}

bool Peripherals::pin(char port, int pin) const { return (impl_->port(port, pin).levels() >> pin) & 1u; }

void Peripherals::drive_pin(char port, int pin, bool level) { impl_->port(port, pin).drive(pin, level); }

const std::vector<PinChange>& Peripherals::pin_changes() const {
  impl_->keep_within_cap();
  return impl_->pin_changes;
}

uint32_t Peripherals::sysclk_hz() const { return impl_->rcc.sysclk_hz(); }
uint32_t Peripherals::hclk_hz() const { return impl_->rcc.hclk_hz(); }
uint32_t Peripherals::pclk1_hz() const { return impl_->rcc.pclk1_hz(); }
core::SystemControl& Peripherals::system_control() { return impl_->scs; }

uint32_t Peripherals::pclk2_hz() const { return impl_->rcc.pclk2_hz(); }

}  // namespace f4sim
