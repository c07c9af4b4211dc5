// The support library's own hooks that answer with fixed values: results,
// the global errno, what they do to a stat record, and that they touch
// nothing else.
#include <optional>

#include "stub_case.hpp"
#include "support_image.hpp"

namespace syscalls_test {
namespace {

// Placeholders in a case's arguments, replaced by addresses in scratch RAM.
constexpr uint32_t REENT = 0xFFFF0001;   // a reentrancy record
constexpr uint32_t BUFFER = 0xFFFF0002;  // a data buffer, a stat or tms record, a status word

constexpr uint32_t BUFFER_OFFSET = 256;
constexpr uint32_t BUFFER_BYTES = 192;
constexpr uint32_t REENT_OFFSET = 512;
constexpr uint32_t REENT_BYTES = 64;
constexpr uint8_t BUFFER_FILL = 0xA5;
constexpr uint8_t REENT_FILL = 0x5A;
constexpr int32_t ERRNO_BEFORE = 0x5A5A;

using f4test::StatEffect;
using f4test::StubCase;

class Stubs : public SupportImage {
 protected:
  uint32_t resolve(uint32_t arg) {
    switch (arg) {
      case REENT: return scratch(REENT_OFFSET);
      case BUFFER: return scratch(BUFFER_OFFSET);
      default: return arg;
    }
  }

  // The buffer as it must read after the hook.
  std::vector<uint8_t> expected_buffer(StatEffect effect) {
    return f4test::buffer_after(effect, BUFFER_BYTES, BUFFER_FILL, board.read32(sym("rec_stat_mode_offset")),
                                board.read32(sym("rec_stat_size")));
  }
};

// The descriptor layer's reentrant hooks; the hooks every image shares are
// in fixed_stubs_test.cpp.
TEST_F(Stubs, ReentrantHooksAnswer) {
  install_recorder(1);
  const StubCase cases[] = {
      {"_fstat_r", {REENT, 1, BUFFER}, 0, {}, StatEffect::ZeroedThenStMode},
      {"_fstat_r", {REENT, 7, BUFFER}, 0, {}, StatEffect::ZeroedThenStMode},
      {"_isatty_r", {REENT, 1}, 1, {}},
      {"_isatty_r", {REENT, 99}, 1, {}},
      {"_lseek_r", {REENT, 1, 100, 1}, 0, {}},
      {"_read_r", {REENT, 1, BUFFER, 16}, -1, 22},
      {"_read_r", {REENT, 0, BUFFER, 16}, -1, 22},
      {"_close_r", {REENT, 1}, 0, {}},
  };
  for (const StubCase& c : cases) {
    SCOPED_TRACE(c.hook);
    board.write(scratch(BUFFER_OFFSET), std::vector<uint8_t>(BUFFER_BYTES, BUFFER_FILL));
    board.write(scratch(REENT_OFFSET), std::vector<uint8_t>(REENT_BYTES, REENT_FILL));
    set_global_errno(ERRNO_BEFORE);
    set_newlib_errno(0);
    std::vector<uint32_t> args;
    for (const uint32_t a : c.args) args.push_back(resolve(a));

    EXPECT_EQ(call(c.hook, args), c.result);
    EXPECT_EQ(global_errno(), static_cast<int32_t>(c.errno_after.value_or(ERRNO_BEFORE)));
    EXPECT_EQ(newlib_errno(), 0) << "only newlib's wrappers copy errno into the record";
    EXPECT_EQ(board.read(scratch(BUFFER_OFFSET), BUFFER_BYTES), expected_buffer(c.stat));
    EXPECT_EQ(board.read(scratch(REENT_OFFSET), REENT_BYTES), std::vector<uint8_t>(REENT_BYTES, REENT_FILL));
    EXPECT_EQ(recorded_write_count() + recorded_close_count(), 0) << "no stub reaches a device";
  }
}

// newlib's raise finds no handler and signals through _getpid and _kill; its
// wrapper carries _kill's reason into the record a program reads errno from.
TEST_F(Stubs, RaiseFailsWithEinvalInNewlibsErrno) {
  set_newlib_errno(0);
  EXPECT_EQ(call("raise", {6}), -1);
  EXPECT_EQ(newlib_errno(), 22);
  EXPECT_EQ(global_errno(), 22);
}

TEST_F(Stubs, EnvironmentIsEmpty) {
  EXPECT_EQ(board.read32(sym("environ")), sym("__env"));
  EXPECT_EQ(board.read32(sym("__env")), 0u);
}

}  // namespace
}  // namespace syscalls_test
