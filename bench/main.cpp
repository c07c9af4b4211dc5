// f4bench: footprint and speed of the example images and of the library's
// hot paths, measured on the emulated board, printed as one table against
// the goals. Usage: f4bench [build directory]. Prints figures; asserts nothing.
#include <cstdio>
#include <exception>
#include <string>

#include "board_speed.hpp"
#include "build_tree.hpp"
#include "figures.hpp"
#include "images.hpp"
#include "library_calls.hpp"
#include "table.hpp"

namespace f4bench {
namespace {

constexpr uint32_t KiB = 1024;

std::string str(uint64_t n) { return std::to_string(n); }

// A flash goal of 0: the figure without a goal.
void add_footprint(Table& t, const std::string& image, const Footprint& f, uint32_t flash_goal) {
  const std::string how = "text " + str(f.text) + " + data " + str(f.data);
  if (flash_goal == 0)
    t.add({image + " flash", bytes(f.flash()), "", "", how});
  else
    t.against(image + " flash", f.flash(), bytes(f.flash()), flash_goal, "<= " + bytes(flash_goal), how);
  t.add(
      {image + " static RAM", bytes(f.static_ram()), "", "", "data " + str(f.data) + " + bss " + str(f.bss)});
  // Shows 0 B both when the image has no heap_end symbol and when heap_end is still null after the
  // run.
  t.add({image + " heap used", bytes(f.heap), "", "", "heap_end after the run - _end"});
  // The strict comparison makes a stack of exactly 1024 B a miss, whereas a flash figure equal to
  // its goal is met.
  t.against(image + " stack depth", f.stack, bytes(f.stack), KiB, "< " + bytes(KiB),
            "_estack - lowest SP of the run", true);
}

void add_reset_to_main(Table& t, const BuildTree& tree, const std::string& image) {
  // Runs the image twice, with a ready delay of 0 and with the default one; the difference goes
  // into the note, so the row shows the start-up work alone.
  const ResetToMain r = reset_to_main(tree.image(image));
  t.add({image + " reset to main", count(r.working), "", "",
         "crystal; ready flags up at once (+" + str(r.polling) + " with the board's default ready delay)"});
}

std::string road_note(const std::string& road, const ConsoleRoad& r) {
  return road + ": " + count(r.instructions) + " in all, " + count(r.waiting) + " of them in TXE polls";
}

void add_images(Table& t, const BuildTree& tree) {
  const MemcardFigures memcard = measure_memcard(tree);
  const BlinkFigures blink = measure_blink(tree);
  const BuspulseFigures buspulse = measure_buspulse(tree);

  t.section("Images (RAM without the 1 KiB stack and heap reserve)");
  add_footprint(t, "memcard", memcard.footprint, 0);
  add_footprint(t, "blink", blink.footprint, 0);
  // The goal is 3 * 1024 / 2 = 1536 B; the two images above pass 0 and so get no verdict.
  add_footprint(t, "buspulse", buspulse.footprint, 3 * KiB / 2);

  t.section("Guest instructions (one per core clock)");
  for (const char* image : {"memcard", "blink", "buspulse"}) add_reset_to_main(t, tree, image);
  // The counts are unsigned, so the subtraction relies on the waiting being part of the whole; a
  // larger waiting would wrap to a huge figure.
  t.add({"memcard mbropen", count(memcard.mbropen - memcard.mbropen_waiting), "", "",
         "sample card, entry to return, outside TXE polls (" + count(memcard.mbropen) + " in all)"});
  // This comes from a second memcard run with a ready delay of 0, while mbropen was measured with
  // the default delay, so the two rows do not share a run.
  t.add({"memcard reset to main's end", count(memcard.to_main_return - memcard.to_main_return_waiting), "",
         "",
         "sample card, ready flags up at once, outside TXE polls (" + count(memcard.to_main_return) +
             " in all)"});
  t.add({"blink one step", count(blink.step), "", "", "one LED on to the next LED on"});
  t.add({"buspulse one frame", count(buspulse.frame), "", "",
         "SPI2 frame start to frame start; the loop: " + str(buspulse.sending_pass) + " a sending pass, " +
             str(buspulse.polling_pass) + " a polling pass"});
}

void add_library_calls(Table& t, const BuildTree& tree) {
  // Each measurement below starts its own board from this image, so no figure depends on the order
  // of the calls.
  const std::string support = tree.image("support-test");
  const uint64_t gpioset = gpioset_one_pin(support);
  t.against("gpioset one pin", gpioset, count(gpioset), f4test::GPIOSET_ONE_PIN_GOAL,
            "<= " + str(f4test::GPIOSET_ONE_PIN_GOAL), "entry to return, range test included");
  const uint64_t write_r = write_r_to_device(support);
  t.against("_write_r to device write", write_r, count(write_r), f4test::WRITE_R_TO_DEVICE_GOAL,
            "<= " + str(f4test::WRITE_R_TO_DEVICE_GOAL), "_write_r's entry to the console's write operation");
  const ConsoleRoad road = write_r_road(support);
  // The verdict uses the unrounded value: against a limit of 40, 40.004 would show as 40.00 and
  // still be MISSED.
  t.against("console byte, _write_r down", road.per_byte(), fixed(road.per_byte(), 2),
            f4test::CONSOLE_BYTE_GOAL, "<= " + fixed(f4test::CONSOLE_BYTE_GOAL, 0),
            road_note("1 KiB to descriptor 1", road));
  const ConsoleRoad whole = printf_road(support);
  t.add({"console byte, printf whole", fixed(whole.per_byte(), 2), "", "",
         road_note("a 1 KiB line through printf, newlib's formatting included", whole)});
}

void add_line_use(Table& t, const std::string& support) {
  t.section("Console line (share of time USART3 sends while 4 KiB pass through printf)");
  for (const bool fastest : {false, true}) {
    const LineUse use = console_line_use(support, fastest);
    // The share is busy over span, so 995 over 1000 shows as 99.500 %, and a run without frames
    // shows 0.000 %. The goal is only text, so the verdict stays empty.
    t.add({"line busy at " + str(use.bit_rate) + " bit/s", fixed(100.0 * use.share(), 3) + " %",
           "100 % less the driver's gaps", "",
           "frame lengths " + count(use.busy) + " over a span of " + count(use.span) +
               (fastest ? " (OVER8, /1)" : "")});
  }
}

void add_board_speed(Table& t, const BuildTree& tree) {
  t.section("Board");
  const BoardSpeed speed = board_speed(tree.image("board-core"));
  // The goal is a lower limit, which against() cannot judge, so the verdict is worked out here.
  // The 3 in the note has to follow the run count in board_speed.cpp.
  t.add({"board speed", fixed(speed.per_second / 1e6, 1) + " M/s", ">= 40 M/s",
         speed.per_second >= 40e6 ? "met" : "MISSED",
         "guest instructions per wall-clock second (best of 3 runs), access log off: " + speed.loop});
}

}  // namespace
}  // namespace f4bench

int main(int argc, char** argv) {
  const f4bench::BuildTree tree{argc > 1 ? argv[1] : "build"};
  // A failed measurement throws, and since printing comes last, no part of the table appears then,
  // only the message and exit status 1. A missed goal still ends with 0.
  try {
    f4bench::Table table;
    f4bench::add_images(table, tree);
    f4bench::add_library_calls(table, tree);
    f4bench::add_line_use(table, tree.image("support-test"));
    f4bench::add_board_speed(table, tree);
    table.print();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "f4bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
