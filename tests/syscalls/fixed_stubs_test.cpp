// The system calls that answer the same in every image (fixed_stubs.inc),
// called on both images that include them: the support image, with the
// library's descriptor table, and buspulse-stubs, without it. Results, the
// global errno, what they leave in a record, and that they touch nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "images.hpp"
#include "modelled.hpp"
#include "stub_case.hpp"

namespace {

// Placeholders in a case's arguments, replaced by addresses in scratch RAM.
constexpr uint32_t BUFFER = 0xFFFF0002;  // a data buffer, a stat or tms record, a status word
constexpr uint32_t PATH = 0xFFFF0003;    // a path

constexpr uint32_t BUFFER_AT = chip::CCM_BASE + 256;  // CCM: no image uses it
constexpr uint32_t BUFFER_BYTES = 192;
constexpr uint32_t PATH_AT = chip::CCM_BASE;
constexpr uint8_t BUFFER_FILL = 0xA5;
constexpr uint32_t ERRNO_BEFORE = 0x5A5A;
constexpr uint32_t STAT_MODE_OFFSET = 4;  // st_mode in newlib's struct stat

using f4test::StatEffect;
using f4test::StubCase;

const StubCase CASES[] = {
    {"_fstat", {1, BUFFER}, 0, {}, StatEffect::StMode},
    {"_fstat", {40, BUFFER}, 0, {}, StatEffect::StMode},
    {"_stat", {PATH, BUFFER}, 0, {}, StatEffect::StMode},
    {"_isatty", {0}, 1, {}},
    {"_isatty", {1}, 1, {}},
    {"_isatty", {7}, 1, {}},
    {"_isatty", {32}, 1, {}},
    {"_isatty", {0xFFFFFFFF}, 1, {}},
    {"_link", {PATH, PATH}, -1, 31},
    {"_unlink", {PATH}, -1, 2},
    {"_lseek", {1, 100, 0}, 0, {}},
    {"_read", {0, BUFFER, 16}, 0, {}},
    {"_read", {1, BUFFER, 16}, 0, {}},
    {"_read", {5, BUFFER, 16}, 0, {}},
    {"_execve", {PATH, 0, 0}, -1, 12},
    {"_execve", {PATH, BUFFER, BUFFER}, -1, 12},
    {"_fork", {}, -1, 11},
    {"_getpid", {}, 1, {}},
    {"_getpid", {}, 1, {}},
    {"_kill", {1, 6}, -1, 22},
    {"_times", {BUFFER}, -1, {}},
    {"_wait", {BUFFER}, -1, 10},
};

struct StubImage {
  const char* name;
  uint64_t start_budget;
  f4sim::Stop started;  // the support image ends in its loop; buspulse-stubs sends for ever
};

void PrintTo(const StubImage& image, std::ostream* os) { *os << image.name; }

class FixedStubs : public ::testing::TestWithParam<StubImage> {
 protected:
  void SetUp() override {
    board.load(f4test::image(GetParam().name));
    ASSERT_EQ(board.run(GetParam().start_budget).reason, GetParam().started);
    sp_at_call = board.reg(f4sim::SP);
  }
  void TearDown() override {
    f4test::expect_nothing_unmodelled(board, {f4test::console_enabled_before_its_rate});
  }

  uint32_t resolve(uint32_t arg) const { return arg == BUFFER ? BUFFER_AT : arg == PATH ? PATH_AT : arg; }

  // The first word of the current reentrancy record: errno as newlib's header names it.
  uint32_t newlib_errno() { return board.read32(board.read32(board.symbol("_impure_ptr"))); }

  f4sim::Board board;
  uint32_t sp_at_call = 0;
};

TEST_P(FixedStubs, FixedAnswers) {
  board.write(PATH_AT, {'/', 'c', 'a', 'r', 'd', '/', 'x', 0});
  const uint32_t errno_at = board.symbol("errno");
  const uint32_t reent_errno_at = board.read32(board.symbol("_impure_ptr"));
  for (const StubCase& c : CASES) {
    SCOPED_TRACE(std::string(c.hook) + "(" + (c.args.empty() ? "" : std::to_string(int32_t(c.args[0]))) +
                 ", ...)");
    board.write(BUFFER_AT, std::vector<uint8_t>(BUFFER_BYTES, BUFFER_FILL));
    board.write32(errno_at, ERRNO_BEFORE);
    board.write32(reent_errno_at, 0);
    board.set_reg(f4sim::SP, sp_at_call);
    std::vector<uint32_t> args;
    for (const uint32_t a : c.args) args.push_back(resolve(a));
    board.clear_accesses();

    EXPECT_EQ(static_cast<int32_t>(board.call(c.hook, args)), c.result);
    EXPECT_EQ(board.read32(errno_at), c.errno_after.value_or(ERRNO_BEFORE));
    EXPECT_EQ(newlib_errno(), 0u) << "only newlib's wrappers copy errno into the record";
    EXPECT_EQ(board.read(BUFFER_AT, BUFFER_BYTES),
              f4test::buffer_after(c.stat, BUFFER_BYTES, BUFFER_FILL, STAT_MODE_OFFSET));
    EXPECT_TRUE(board.accesses().empty()) << "no stub touches a peripheral";
  }
}

INSTANTIATE_TEST_SUITE_P(BothImages, FixedStubs,
                         ::testing::Values(StubImage{"support-test", 50'000'000, f4sim::Stop::SelfLoop},
                                           StubImage{"buspulse-stubs", 5'000'000, f4sim::Stop::Budget}),
                         [](const auto& info) {
                           return info.param.name[0] == 's' ? "Support" : "BuspulseStubs";
                         });

}  // namespace
