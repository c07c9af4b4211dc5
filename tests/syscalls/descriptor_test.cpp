// The descriptor layer: _write, _write_r and _close find their device in
// __files__, hand it all the bytes in one call, and answer 0 where no device is.
#include <climits>

#include "support_image.hpp"

namespace syscalls_test {
namespace {

// Any read of the reentrancy record would fault on this address.
constexpr uint32_t UNREADABLE_REENT = 0xDEAD0000;

class Descriptors : public SupportImage {
 protected:
  void SetUp() override {
    SupportImage::SetUp();
    install_recorder(1);
  }
};

TEST_F(Descriptors, WriteHandsTheDeviceAllBytesInOneCall) {
  const uint32_t data = put_text("0123456789");
  struct Case {
    const char* hook;
    int32_t len;
    int32_t result;
  };
  const Case cases[] = {
      {"_write", 3, 3}, {"_write", 0, 0}, {"_write", 10, 10}, {"_write_r", 3, 3}, {"_write_r", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hook) + " len " + std::to_string(c.len));
    board.write32(sym("rec_write_count"), 0);
    const int32_t result = std::string(c.hook) == "_write"
                               ? call("_write", {1, data, static_cast<uint32_t>(c.len)})
                               : call("_write_r", {UNREADABLE_REENT, 1, data, static_cast<uint32_t>(c.len)});
    EXPECT_EQ(result, c.result);
    const std::vector<WriteCall> calls = recorded_writes();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].device, sym("rec_device"));
    EXPECT_EQ(calls[0].data, data);
    EXPECT_EQ(calls[0].size, 1);
    EXPECT_EQ(calls[0].n, c.len);
  }
}

TEST_F(Descriptors, DeviceThatTakesNothingMakesTheWriteFail) {
  board.write32(sym("rec_write_result"), 0);
  const uint32_t data = put_text("0123456789");
  EXPECT_EQ(call("_write", {1, data, 10}), 0);
  EXPECT_EQ(call("_write_r", {UNREADABLE_REENT, 1, data, 10}), 0);
  EXPECT_EQ(recorded_write_count(), 2);
}

// Where a lookup without a sound range test would land for each descriptor,
// a decoy device waits: any call of it shows a read outside the table.
TEST_F(Descriptors, NoDeviceMeansZeroAndNothingCalled) {
  struct Case {
    int32_t file;
    bool decoy;  // a decoy at the address __files__ + 4 * file (mod 2^32)
  };
  const Case cases[] = {
      {0, false},      {2, false},         {31, false},   // empty slots
      {32, true},      {33, true},         {1000, true},  // past the table
      {-1, true},      {-8, true},                        // before the table
      {INT_MIN, true}, {0x40000000, true},                // both wrap onto slot 0
  };
  const uint32_t data = put_text("abc");
  for (const Case& c : cases) {
    SCOPED_TRACE("descriptor " + std::to_string(c.file));
    const uint32_t decoy_at = slot_address(c.file);
    // The recorder's own state is no place for a decoy.
    const bool place_decoy = c.decoy && board.symbol_at(decoy_at).rfind("rec_", 0) != 0;
    const uint32_t saved = board.read32(decoy_at);
    if (place_decoy) board.write32(decoy_at, sym("rec_device"));
    board.write32(sym("rec_write_count"), 0);
    board.write32(sym("rec_close_count"), 0);
    const uint32_t file = static_cast<uint32_t>(c.file);
    EXPECT_EQ(call("_write", {file, data, 3}), 0);
    EXPECT_EQ(call("_write_r", {UNREADABLE_REENT, file, data, 3}), 0);
    EXPECT_EQ(call("_close", {file}), 0);
    EXPECT_EQ(recorded_write_count(), 0);
    EXPECT_EQ(recorded_close_count(), 0);
    board.write32(decoy_at, saved);
  }
}

TEST_F(Descriptors, CloseAnswersTheDeviceAndKeepsTheSlot) {
  for (const int32_t answer : {1, 0, 7}) {
    SCOPED_TRACE("close answers " + std::to_string(answer));
    board.write32(sym("rec_close_result"), static_cast<uint32_t>(answer));
    board.write32(sym("rec_close_count"), 0);
    EXPECT_EQ(call("_close", {1}), answer);
    EXPECT_EQ(recorded_close_count(), 1);
    EXPECT_EQ(slot(1), sym("rec_device"));
  }
  EXPECT_EQ(call("_write", {1, put_text("xyz"), 3}), 3);
  EXPECT_EQ(recorded_write_count(), 1);
}

TEST_F(Descriptors, CloseThroughNewlibReachesNoDevice) {
  EXPECT_EQ(call("_close_r", {UNREADABLE_REENT, 1}), 0);
  EXPECT_EQ(recorded_close_count(), 0);
  EXPECT_EQ(slot(1), sym("rec_device"));
}

TEST_F(Descriptors, InitFsEmptiesBothTables) {
  for (uint32_t i = 0; i < 32; ++i) {
    board.write32(sym("__files__") + 4 * i, 0x20000000 + i);
    board.write32(sym("__fs_root__") + 4 * i, 0xFFFFFFFF - i);
  }
  call("__init_fs");
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(board.read32(sym("__files__") + 4 * i), 0u) << "slot " << i;
    EXPECT_EQ(board.read32(sym("__fs_root__") + 4 * i), 0u) << "root word " << i;
  }
  EXPECT_EQ(board.symbol_size("__files__"), 128u);
  EXPECT_EQ(board.symbol_size("__fs_root__"), 128u);
  EXPECT_EQ(board.read32(sym("__max_opened_files__")), 32u);
  EXPECT_EQ(board.read32(sym("__fs_root_size__")), 32u);
}

}  // namespace
}  // namespace syscalls_test
