// The f4sim command on the example images: the console exactly on standard
// output, pin changes, SPI frames and diagnostics on standard error, and its
// options. What it prints must be what the board itself recorded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"
#include "command.hpp"

namespace {

struct Outcome {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome f4sim(const std::string& arguments) {
  const std::string err_path = ::testing::TempDir() + "f4sim-stderr-" + std::to_string(getpid());
  const std::string command = f4test::build_path("bin/f4sim") + " " + arguments + " 2>" + err_path;
  const f4test::CommandResult run = f4test::run_command(command);
  Outcome r;
  r.status = run.status;
  r.out = run.out;
  r.err = slurp(err_path);
  std::remove(err_path.c_str());
  return r;
}

std::string card() { return f4test::build_path("cards/sample-card.img"); }

// memcard run to its end on the board itself: its console and how many
// instructions it took (without the crystal far fewer: a console byte lasts
// a tenth of the core clocks).
struct Ended {
  std::string console;
  uint64_t instructions;
};

Ended memcard_on_the_board(bool crystal, bool with_card) {
  f4sim::Board board({.crystal = crystal});
  board.load(f4test::image("memcard"));
  if (with_card) {
    board.load_card(card());
    board.reset();
  }
  const f4sim::Halt halt = board.run(50'000'000);
  EXPECT_EQ(halt.reason, f4sim::Stop::SelfLoop);
  return {board.uart_text(3), halt.instructions};
}

TEST(Command, ConsoleGoesToStandardOutputExactly) {
  struct Case {
    const char* options;
    bool crystal, with_card;
    const char* contains;
  };
  const Case cases[] = {
      {"", true, false, "Bad MBR"},
      {"--card CARD", true, true, "MBR Ok"},
      {"--no-crystal --card CARD", false, true, "MBR Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string options = c.options;
    if (const size_t at = options.find("CARD"); at != std::string::npos) options.replace(at, 4, card());
    const Outcome r = f4sim(options + " " + f4test::image("memcard"));
    EXPECT_EQ(r.status, 0) << r.err;
    const Ended board = memcard_on_the_board(c.crystal, c.with_card);
    EXPECT_EQ(r.out, board.console);
    EXPECT_NE(r.out.find(c.contains), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("halted in a self-loop at"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(Reset_Handler) after " + std::to_string(board.instructions) + " instructions"),
              std::string::npos)
        << r.err;
  }
}

TEST(Command, PinsAndSpiFramesGoToStandardErrorWithTheirCounts) {
  const Outcome blink = f4sim("--pins PD12,PD15 --max-instructions 16000000 " + f4test::image("blink"));
  EXPECT_EQ(blink.status, 0) << "a spent budget is no failure";
  EXPECT_EQ(blink.out, "");
  f4sim::Board board;
  board.load(f4test::image("blink"));
  board.run(16'000'000);
  std::string expected;
  for (const f4sim::PinChange& c : board.pin_changes())
    if (c.port == 'D' && (c.pin == 12 || c.pin == 15))
      expected += "PD" + std::to_string(c.pin) + (c.level ? " 1" : " 0") + " at " + std::to_string(c.at) + "\n";
  ASSERT_FALSE(expected.empty());
  std::istringstream lines(blink.err);
  std::string pin_lines;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("P", 0) == 0) pin_lines += line + "\n";
  EXPECT_EQ(pin_lines.substr(0, expected.size()), expected);
  EXPECT_NE(blink.err.find("after 16000000 instructions (the budget)"), std::string::npos) << blink.err;

  const Outcome bus = f4sim("--spi 2 --max-instructions 2000 " + f4test::image("buspulse"));
  EXPECT_EQ(bus.status, 0);
  board.load(f4test::image("buspulse"));
  board.run(2000);
  ASSERT_FALSE(board.spi_frames(2).empty());
  const f4sim::Frame& first = board.spi_frames(2).front();
  EXPECT_EQ(bus.err.rfind("SPI2 0x5a at " + std::to_string(first.at) + "\n", 0), 0u) << bus.err;
}

TEST(Command, BadOptionsAreRefused) {
  const std::string image = f4test::image("blink");
  const char* bad[] = {"--spi 4", "--spi x", "--pins PZ1", "--pins PD16", "--max-instructions -5",
                       "--card /nonexistent/card.img", "--bogus", "--max-instructions"};
  for (const char* options : bad) {
    SCOPED_TRACE(options);
    const Outcome r = f4sim(std::string(options) + " " + image);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("f4sim: "), std::string::npos);
  }
  EXPECT_EQ(f4sim("").status, 2) << "no image";
}

// A setting the board cannot honour is a line and the run goes on; an access
// to what it does not model is the run's last line, with its own status.
TEST(Command, WhatTheBoardDoesNotModelIsNamedWithItsOwnStatus) {
  f4sim::Board board;
  board.load(f4test::image("unmodelled-touch"));
  char at[16];
  std::snprintf(at, sizeof at, "0x%08x", board.symbol("read_timer"));
  const Outcome r = f4sim(f4test::image("unmodelled-touch"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "f4sim: not honoured (the run goes on) after 3 instructions: SysTick ENABLE in SYST_CSR: SysTick does "
            "not count on the board\n"
            "f4sim: stopped at " + std::string(at) + " (Reset_Handler) after 5 instructions: TIM2 is not modelled: "
            "4-byte read at offset 0x024 (0x40000024)\n");
  EXPECT_NE(f4sim("--help").out.find("3 when\nthe image touches a block or register that the board does not model"),
            std::string::npos);
}

}  // namespace
