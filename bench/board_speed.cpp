// Board speed: guest instructions per second on delay loops, with the
// instruction counting that every run has. Prints figures; asserts nothing.
#include <algorithm>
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
// Wall-clock figures move with the machine's load: the best of a few runs
// is the board's own speed.
constexpr int runs = 3;

// A board with the image started and parked, the access log off.
void start(f4sim::Board& board, const std::string& image) {
  board.load(image);
  board.run(100'000);
}

f4bench::BoardSpeed measure(f4sim::Board& board, const Loop& loop) {
  f4bench::BoardSpeed best{0, 0, 0, loop.what};
  for (int run = 0; run < runs; ++run) {
    const uint64_t before = board.instructions();
    const auto begin = std::chrono::steady_clock::now();
    board.call(loop.function, {iterations}, 1'000'000'000);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    const double executed = static_cast<double>(board.instructions() - before);
    if (executed / took.count() > best.per_second)
      best = {executed / took.count(), executed, took.count(), loop.what};
  }
  return best;
}

f4sim::Options quiet() {
  f4sim::Options options;
  options.log_accesses = false;
  return options;
}

}  // namespace

// The first loop above, for the benchmark table.
f4bench::BoardSpeed f4bench::board_speed(const std::string& image) {
  f4sim::Board board(quiet());
  start(board, image);
  return measure(board, loops[0]);
}

// The table links the function above and has a main of its own.
#ifndef F4BENCH_TABLE
int main(int argc, char** argv) {
  const std::string image = argc > 1 ? argv[1] : std::string(F4_IMAGE_DIR) + "/board-core.elf";
  f4sim::Board board(quiet());
  start(board, image);
  std::printf("board speed on %s (best of %d runs)\n", image.c_str(), runs);
  for (const Loop& loop : loops) {
    const f4bench::BoardSpeed speed = measure(board, loop);
    std::printf("  %-11s %6.1f million instructions/s  (%.0f instructions in %.2f s; %s)\n", loop.function,
                speed.per_second / 1e6, speed.instructions, speed.seconds, speed.loop.c_str());
  }
  return 0;
}
#endif
