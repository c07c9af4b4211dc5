// The address decoder in front of the models: which model answers at which
// address, which RCC bits gate it, and the log of the core's accesses.
#include "peripherals.hpp"

#include <array>
#include <stdexcept>

#include "models/flash_interface.hpp"
#include "models/gpio.hpp"
#include "models/rcc.hpp"
#include "models/register_store.hpp"
#include "models/spi.hpp"
#include "models/usart.hpp"

namespace f4sim {
namespace {

using models::Bus;
using models::Gate;
using models::Model;

// Every modelled block is 1 KiB and lies between 0x40000000 and 0x40024000.
constexpr uint32_t peripheral_base = 0x40000000;
constexpr uint32_t block_size = 0x400;
constexpr size_t block_count = 0x24000 / block_size;
constexpr uint32_t page_size = 0x1000;

struct Place {
  uint32_t base;
  Gate gate;
};
// USART1, USART2, USART3, UART4, UART5, USART6: n = 1 to 6.
constexpr Place usart_places[] = {
    {0x40011000, {Bus::APB2, 1u << 4}},  {0x40004400, {Bus::APB1, 1u << 17}},
    {0x40004800, {Bus::APB1, 1u << 18}}, {0x40004C00, {Bus::APB1, 1u << 19}},
    {0x40005000, {Bus::APB1, 1u << 20}}, {0x40011400, {Bus::APB2, 1u << 5}},
};
// SPI1, SPI2, SPI3.
constexpr Place spi_places[] = {
    {0x40013000, {Bus::APB2, 1u << 12}},
    {0x40003800, {Bus::APB1, 1u << 14}},
    {0x40003C00, {Bus::APB1, 1u << 15}},
};
constexpr Place pwr_place = {0x40007000, {Bus::APB1, 1u << 28}};
constexpr uint32_t flash_interface_base = 0x40023C00;
constexpr int gpio_ports = 9;  // A to I

constexpr uint32_t width_mask(unsigned width) {
  return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

}  // namespace

struct Peripherals::Impl {
  struct Block {
    Model* model = nullptr;
    uint32_t base = 0;
    bool gated = false;
    Gate gate{};
  };

  Impl(const Options& o, const uint64_t* n)
      : options(o), now(n), rcc(o), pwr(models::make_pwr()),
        flash(models::make_flash_interface()) {
    place(&rcc, models::Rcc::base);
    place(&flash, flash_interface_base);
    place(&pwr, pwr_place.base, pwr_place.gate);
    gpio.reserve(gpio_ports);
    for (int i = 0; i < gpio_ports; ++i) {
      gpio.emplace_back(i, now, &pin_changes);
      place(&gpio.back(), models::GpioPort::base(i), {Bus::AHB1, 1u << i});
    }
    usarts.reserve(std::size(usart_places));
    for (const Place& p : usart_places) {
      usarts.emplace_back(rcc, p.gate, now);
      place(&usarts.back(), p.base, p.gate);
      timed.push_back(&usarts.back());
    }
    spis.reserve(std::size(spi_places));
    for (const Place& p : spi_places) {
      spis.emplace_back(rcc, p.gate, now);
      place(&spis.back(), p.base, p.gate);
      timed.push_back(&spis.back());
    }
  }

  void place(Model* model, uint32_t base) { blocks[index(base)] = {model, base, false, {}}; }
  void place(Model* model, uint32_t base, Gate gate) {
    blocks[index(base)] = {model, base, true, gate};
  }
  static size_t index(uint32_t address) { return (address - peripheral_base) / block_size; }

  const Block* find(uint32_t address) const {
    if (address < peripheral_base) return nullptr;
    const size_t i = index(address);
    if (i >= block_count || !blocks[i].model) return nullptr;
    return &blocks[i];
  }

  // A block whose clock is off, or that is held in reset, takes no writes
  // and its reads change nothing.
  bool running(const Block& b) const {
    return !b.gated || (rcc.clock_enabled(b.gate) && !rcc.held_in_reset(b.gate));
  }

  uint32_t load(uint32_t address, unsigned width, bool observe) {
    const Block* b = find(address);
    if (!b) return 0;
    const uint32_t offset = address - b->base;
    if ((offset & 3) + width > 4) {  // an unaligned access across two registers
      uint32_t value = 0;
      for (unsigned i = 0; i < width; ++i) value |= load(address + i, 1, observe) << (8 * i);
      return value;
    }
    const unsigned shift = 8 * (offset & 3);
    const uint32_t word = b->model->read(offset & ~3u, observe && running(*b));
    return (word >> shift) & width_mask(width);
  }

  void store(uint32_t address, unsigned width, uint32_t value) {
    const Block* b = find(address);
    if (!b || !running(*b)) return;
    const uint32_t offset = address - b->base;
    if ((offset & 3) + width > 4) {
      for (unsigned i = 0; i < width; ++i) store(address + i, 1, value >> (8 * i));
      return;
    }
    const unsigned shift = 8 * (offset & 3);
    const models::Write w{(value & width_mask(width)) << shift, width_mask(width) << shift};
    if (b->model == &rcc)
      store_rcc(offset & ~3u, w);
    else
      b->model->write(offset & ~3u, w);
  }

  // Clock and reset changes reach the timed models: frames up to now run on
  // the old settings, and a block whose reset bit rises is reset at once.
  void store_rcc(uint32_t offset, models::Write w) {
    settle_timed();
    const uint32_t before[] = {rcc.reset_register(Bus::AHB1), rcc.reset_register(Bus::APB1),
                               rcc.reset_register(Bus::APB2)};
    rcc.write(offset, w);
    for (const Block& b : blocks) {
      if (!b.gated) continue;
      const uint32_t old = before[b.gate.bus == Bus::AHB1 ? 0 : b.gate.bus == Bus::APB1 ? 1 : 2];
      if (!(old & b.gate.bit) && rcc.held_in_reset(b.gate)) b.model->reset();
    }
    settle_timed();
  }

  void settle_timed() {
    for (Model* m : timed) m->settle();
  }

  void log(uint32_t address, unsigned width, bool write, uint32_t value) {
    if (options.log_accesses)
      accesses.push_back({*now, address, static_cast<uint8_t>(width), write, value});
  }

  models::Usart& usart(int n) {
    if (n < 1 || n > static_cast<int>(usarts.size()))
      throw std::out_of_range("no USART/UART " + std::to_string(n));
    return usarts[n - 1];
  }
  models::Spi& spi(int n) {
    if (n < 1 || n > static_cast<int>(spis.size()))
      throw std::out_of_range("no SPI " + std::to_string(n));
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

  models::Rcc rcc;
  models::RegisterStore pwr;
  models::FlashInterface flash;
  std::vector<models::GpioPort> gpio;
  std::vector<models::Usart> usarts;
  std::vector<models::Spi> spis;
  std::vector<Model*> timed;
  std::array<Block, block_count> blocks{};
};

Peripherals::Peripherals(const Options& options, const uint64_t* now)
    : impl_(std::make_unique<Impl>(options, now)) {}

Peripherals::~Peripherals() = default;

// The 4 KiB pages holding a model, adjacent pages joined into one region.
std::vector<Region> Peripherals::regions() const {
  std::vector<Region> out;
  for (size_t i = 0; i < block_count; ++i) {
    if (!impl_->blocks[i].model) continue;
    const uint32_t page = (peripheral_base + i * block_size) & ~(page_size - 1);
    if (!out.empty() && out.back().base + out.back().size > page) continue;
    if (!out.empty() && out.back().base + out.back().size == page)
      out.back().size += page_size;
    else
      out.push_back({page, page_size});
  }
  return out;
}

// Registers back to their reset values. What is outside the chip stays:
// pins driven by a test and words queued for reception.
void Peripherals::reset() {
  Impl& p = *impl_;
  p.rcc.reset();
  for (const auto& b : p.blocks)
    if (b.model && b.model != &p.rcc) b.model->reset();
  p.accesses.clear();
  p.pin_changes.clear();
  for (auto& u : p.usarts) u.clear_frames();
  for (auto& s : p.spis) s.clear_frames();
}

uint32_t Peripherals::read(uint32_t address, unsigned width) {
  const uint32_t value = impl_->load(address, width, true);
  impl_->log(address, width, false, value);
  return value;
}

void Peripherals::write(uint32_t address, unsigned width, uint32_t value) {
  impl_->log(address, width, true, value & width_mask(width));
  impl_->store(address, width, value);
}

uint32_t Peripherals::peek(uint32_t address, unsigned width) const {
  return impl_->load(address, width, false);
}

void Peripherals::poke(uint32_t address, unsigned width, uint32_t value) {
  impl_->store(address, width, value);
}

std::vector<Access>& Peripherals::accesses() { return impl_->accesses; }

void Peripherals::refuse_flash_store() { impl_->flash.refuse_store(); }

const std::vector<Frame>& Peripherals::uart_frames(int n) const {
  models::Usart& u = impl_->usart(n);
  u.settle();
  return u.frames();
}

void Peripherals::uart_receive(int n, const std::vector<uint16_t>& words) {
  impl_->usart(n).receive(words);
}

const std::vector<Frame>& Peripherals::spi_frames(int n) const {
  models::Spi& s = impl_->spi(n);
  s.settle();
  return s.frames();
}

bool Peripherals::pin(char port, int pin) const {
  return (impl_->port(port, pin).levels() >> pin) & 1u;
}

void Peripherals::drive_pin(char port, int pin, bool level) {
  impl_->port(port, pin).drive(pin, level);
}

const std::vector<PinChange>& Peripherals::pin_changes() const { return impl_->pin_changes; }

uint32_t Peripherals::sysclk_hz() const { return impl_->rcc.sysclk_hz(); }
uint32_t Peripherals::hclk_hz() const { return impl_->rcc.hclk_hz(); }
uint32_t Peripherals::pclk1_hz() const { return impl_->rcc.pclk1_hz(); }
uint32_t Peripherals::pclk2_hz() const { return impl_->rcc.pclk2_hz(); }

}  // namespace f4sim
