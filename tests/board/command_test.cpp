// The f4sim command on the example images: the console exactly on standard
// output, pin changes, SPI frames and diagnostics on standard error, and its
// options. What it prints must be what the board itself recorded.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "f4sim/board.hpp"
#include "f4sim_command.hpp"
#include "images.hpp"

namespace {

using Outcome = f4test::F4simOutcome;
using f4test::slurp;

Outcome f4sim(const std::string& arguments) { return f4test::run_f4sim(arguments); }

std::string card() { return f4test::build_path("cards/sample-card.img"); }

// memcard run to its end on the board itself: its console and how many
// instructions it took (without the crystal far fewer: a console byte lasts
// a tenth of the core clocks).
struct Ended {
  std::string console;
  uint64_t instructions;
};

// Takes the same steps in the same order as the command's run(), so that the console and the
// instruction count can be compared exactly.
Ended memcard_on_the_board(bool crystal, bool with_card) {
  f4sim::Board board({.crystal = crystal});
  board.load(f4test::image("memcard"));
  if (with_card) {
    board.load_card(card());
    board.reset();
  }
  const f4sim::Halt halt = board.run(50'000'000);
  // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(halt.reason, f4sim::Stop::SelfLoop);
  return {board.uart_text(3), halt.instructions};
}

// The board runs memcard in one call while the command cuts the run into slices, so equal text and
// equal counts also show that the slicing changes nothing for the firmware.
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
    // Puts the card's path in place of the capital CARD; the lower-case --card before it does not
    // match, and the case without a card stays as it is.
    if (const size_t at = options.find("CARD"); at != std::string::npos) options.replace(at, 4, card());
    const Outcome r = f4sim(options + " " + f4test::image("memcard"));
    // Holds for "Bad MBR" too: what the firmware says about its card does not count, only how the
    // run ends.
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

// Repeats each run on a board in this process and writes the expected lines from its records, so
// no instruction counts are fixed in the test.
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
      expected +=
          "PD" + std::to_string(c.pin) + (c.level ? " 1" : " 0") + " at " + std::to_string(c.at) + "\n";
  // An empty expectation would match any output, so the blink run has to change at least one of
  // the two pins.
  ASSERT_FALSE(expected.empty());
  std::istringstream lines(blink.err);
  std::string pin_lines;
  // Pin lines start with P and the command's own messages with "f4sim:", so the first letter sorts
  // them.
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
  // The frame must open standard error. The 2000 instructions fit in one slice, and the SPI lines
  // of a slice come before the notes and the halt line.
  EXPECT_EQ(bus.err.rfind("SPI2 0x5a at " + std::to_string(first.at) + "\n", 0), 0u) << bus.err;
}

// Each case must end with status 2 and an empty standard output, and its message must quote what
// was wrong.
TEST(Command, BadOptionsAndFilesAreRefusedWithWhatWasWrong) {
  const std::string image = f4test::image("blink");
  const std::string directory = ::testing::TempDir();
  struct Case {
    std::string options;
    std::string message;
  };
  // Several numbers are ones that a lenient parser such as strtoull would take: it skips blanks
  // and wraps negatives, so " -18446744073709551614" would become 2, a valid SPI number.
  // 18446744073709551616 is 2^64, one past the largest count. "PD12," must fail on the empty name
  // after its comma.
  const Case cases[] = {
      {"--spi 4", "--spi takes 1, 2 or 3"},
      {"--spi x", "--spi needs a decimal number"},
      {"--spi ' -18446744073709551614'", "not \" -18446744073709551614\""},
      {"--max-instructions -5", "not \"-5\""},
      {"--max-instructions ' -1'", "not \" -1\""},
      {"--max-instructions \"$(printf '\\t-5')\"", "--max-instructions needs a decimal number"},
      {"--max-instructions +5", "not \"+5\""},
      {"--max-instructions 5x", "not \"5x\""},
      {"--max-instructions 0x10", "not \"0x10\""},
      {"--max-instructions 18446744073709551616", "not \"18446744073709551616\""},
      {"IMAGE --max-instructions", "--max-instructions needs a value"},
      {"--max-instructions 5 --max-instructions 6", "--max-instructions given twice"},
      {"--spi 1 --spi 2", "--spi given twice"},
      {"--card CARD --card CARD", "--card given twice"},
      {"--card ''", "--card needs a file, not an empty path"},
      {"--pins PZ1", "not \"PZ1\""},
      {"--pins PD16", "not \"PD16\""},
      {"--pins 'PD 1'", "not \"PD 1\""},
      {"--pins PD+1", "not \"PD+1\""},
      {"--pins PD01", "not \"PD01\""},
      {"--pins PD00000000012", "not \"PD00000000012\""},
      {"--pins PD12,", "not \"\""},
      {"--bogus", "unknown option --bogus"},
      {"--card /nonexistent/card.img", "/nonexistent/card.img: cannot open the card"},
      {"--card /dev/zero", "/dev/zero: the card is not a regular file"},
      {"--card " + directory, directory + ": the card is not a regular file"},
      {"/dev/zero", "/dev/zero: the image is not a regular file"},
      {directory, directory + ": the image is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string options = c.options;
    // Replaces each CARD, as one case names the card twice. The path put in must not contain CARD
    // itself, or the loop would not end.
    for (size_t at; (at = options.find("CARD")) != std::string::npos;) options.replace(at, 4, card());
    // IMAGE marks where the image goes when the option has to stay last, as for a missing value. A
    // case that starts with a slash is itself the image; the others get blink appended.
    if (const size_t at = options.find("IMAGE"); at != std::string::npos)
      options.replace(at, 5, image);
    else if (options[0] != '/')
      options += " " + image;
    const Outcome r = f4sim(options);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("f4sim: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(f4sim("").status, 2) << "no image";
}

TEST(Command, APinNamedTwiceIsReportedOnce) {
  const std::string run = " --max-instructions 16000000 " + f4test::image("blink");
  const Outcome once = f4sim("--pins PD12" + run);
  const Outcome twice = f4sim("--pins PD12,PD12" + run);
  EXPECT_EQ(twice.status, 0) << twice.err;
  // Makes sure that PD12 is reported at all; two outputs without pin lines would also be equal.
  EXPECT_NE(once.err.find("PD12 1 at"), std::string::npos) << once.err;
  EXPECT_EQ(twice.err, once.err);
}

// The image prints "boot N", pulses PD12 and sends N on SPI2 before each of
// its six system resets: everything of each boot reaches the output.
TEST(Command, NothingSentBeforeASystemResetIsLost) {
  const std::string boots = "boot 0\nboot 1\nboot 2\nboot 3\nboot 4\nboot 5\nboot 6\n";
  f4sim::Board board;
  board.load(f4test::image("reset-six-times"));
  EXPECT_EQ(board.run(1'000'000).reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(board.uart_text(3), boots);
  // Seven boots with PD12 going high and low once in each make 14 changes.
  EXPECT_EQ(board.pin_changes().size(), 14u);
  ASSERT_EQ(board.spi_frames(2).size(), 7u);
  EXPECT_EQ(board.spi_frames(2).back().data, 6u);

  const Outcome r = f4sim("--pins PD12 --spi 2 " + f4test::image("reset-six-times"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, boots);
  // All pin lines stand before all SPI lines because the run ended within 1000000 instructions, a
  // single slice, and the command prints pins first in each slice. The fixed "0x0" works since the
  // data goes from 0 to 6, one digit.
  std::string expected;
  for (const f4sim::PinChange& c : board.pin_changes())
    expected += "PD12 " + std::string(c.level ? "1" : "0") + " at " + std::to_string(c.at) + "\n";
  for (const f4sim::Frame& f : board.spi_frames(2))
    expected += "SPI2 0x0" + std::to_string(f.data) + " at " + std::to_string(f.at) + "\n";
  EXPECT_EQ(r.err.substr(0, expected.size()), expected);

  // Comes last, since this reset drops the records that the expected text was built from.
  board.reset();
  EXPECT_TRUE(board.uart_frames(3).empty()) << "a reset by the test starts the records afresh";
  EXPECT_TRUE(board.pin_changes().empty());
  EXPECT_TRUE(board.spi_frames(2).empty());
}

// A full disk and a reader that has gone: a message and status 4, never SIGPIPE.
TEST(Command, StandardOutputThatCannotBeWrittenEndsTheRun) {
  // The process ID keeps test processes running side by side from sharing a file.
  const std::string err = ::testing::TempDir() + "f4sim-lost-" + std::to_string(getpid());
  // The status goes through a file because a pipeline reports the status of its last command, here
  // head, and not that of f4sim.
  const std::string status = err + ".status";
  const std::string run = f4test::build_path("bin/f4sim") + " --max-instructions 20000000 " +
                          f4test::image("console-flood") + " 2>" + err;
  // Writes to /dev/full fail as on a full disk. In the second command head leaves after 100 bytes,
  // so f4sim soon writes to a pipe without a reader; the parentheses keep its status within reach
  // of echo.
  const std::string commands[] = {
      run + " >/dev/full; echo $? >" + status,
      "(" + run + "; echo $? >" + status + ") | head -c 100 >/dev/null",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    f4test::run_command(command);
    // A process killed by SIGPIPE would leave 141 here, 128 plus signal 13.
    EXPECT_EQ(slurp(status), "4\n");
    EXPECT_NE(slurp(err).find("f4sim: cannot write standard output: "), std::string::npos) << slurp(err);
  }
  std::remove(err.c_str());
  std::remove(status.c_str());
}

// A setting the board cannot honour is a line and the run goes on; an access
// to what it does not model is the run's last line, with its own status.
TEST(Command, WhatTheBoardDoesNotModelIsNamedWithItsOwnStatus) {
  // This board never runs: it just gives the address of the symbol read_timer, where the command
  // must stop.
  f4sim::Board board;
  board.load(f4test::image("unmodelled-touch"));
  char at[16];
  std::snprintf(at, sizeof at, "0x%08x", board.symbol("read_timer"));
  const Outcome r = f4sim(f4test::image("unmodelled-touch"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  // Compares standard error as a whole, which fixes the order of the two lines and rules out more.
  // The offset is the address less TIM2's base: 0x40000024 - 0x40000000 = 0x024.
  EXPECT_EQ(
      r.err,
      "f4sim: not honoured (the run goes on) after 3 instructions: SysTick ENABLE in SYST_CSR: SysTick does "
      "not count on the board\n"
      "f4sim: stopped at " +
          std::string(at) +
          " (Reset_Handler) after 5 instructions: TIM2 is not modelled: "
          "4-byte read at offset 0x024 (0x40000024)\n");
  // Ties the help text to the status tested above; the line break is part of the text searched
  // for, so rewrapping the usage text means changing it here too.
  EXPECT_NE(
      f4sim("--help").out.find("3 when\nthe image touches a block or register that the board does not model"),
      std::string::npos);
}

}  // namespace
