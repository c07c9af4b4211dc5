// Board speed: guest instructions per second on delay loops, with the
// instruction counting that every run has. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "board_speed.hpp"
#include "f4sim/board.hpp"

namespace {

struct Loop {
  const char* function;
  const char* what;
};

constexpr Loop loops[] = {
    {"delay", "firmware delay loop, counter in memory (ldr/cmp/bcc/ldr/adds/str/b)"},
    {"count_down", "register loop (subs/bne)"},
};
constexpr uint32_t iterations = 20'000'000;

}  // namespace

// The first loop above, for the benchmark table.
f4bench::BoardSpeed f4bench::board_speed(const std::string& image) {
  f4sim::Options options;
  options.log_accesses = false;
  f4sim::Board board(options);
  board.load(image);
  board.run(100'000);
  const Loop& loop = loops[0];
  const uint64_t before = board.instructions();
  const auto start = std::chrono::steady_clock::now();
  board.call(loop.function, {iterations}, 1'000'000'000);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double executed = static_cast<double>(board.instructions() - before);
  return {executed / took.count(), executed, took.count(), loop.what};
}

// The table links the function above and has a main of its own.
#ifndef F4BENCH_TABLE
int main(int argc, char** argv) {
  const std::string image = argc > 1 ? argv[1] : std::string(F4_IMAGE_DIR) + "/board-core.elf";
  f4sim::Options options;
  options.log_accesses = false;
  f4sim::Board board(options);
  board.load(image);
  board.run(100'000);  // start-up, then the parking loop
  std::printf("board speed on %s\n", image.c_str());
  for (const Loop& loop : loops) {
    const uint64_t before = board.instructions();
    const auto start = std::chrono::steady_clock::now();
    board.call(loop.function, {iterations}, 1'000'000'000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double executed = static_cast<double>(board.instructions() - before);
    std::printf("  %-11s %6.1f million instructions/s  (%.0f instructions in %.2f s; %s)\n", loop.function,
                executed / took.count() / 1e6, executed, took.count(), loop.what);
  }
  return 0;
}
#endif
