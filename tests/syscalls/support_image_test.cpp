// The support image itself: it links every function and variable that the
// library's objects define (none dropped by the linker, so that tests reach
// them all), and it starts like the examples, its main returning at once.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "support_image.hpp"

namespace syscalls_test {
namespace {

// Global symbols an ELF file or object defines in code or data.
std::set<std::string> defined_globals(const std::string& file) {
  std::set<std::string> names;
  std::istringstream lines(f4test::command_output("arm-none-eabi-nm --defined-only -g '" + file + "'"));
  std::string address, type, name;
  while (lines >> address >> type >> name)
    if (std::string("TDBR").find(type) != std::string::npos) names.insert(name);
  return names;
}

// The library's objects that the image's map says were loaded.
std::vector<std::string> library_objects() {
  std::ifstream map(f4test::build_path("images/support-test.map"));
  std::vector<std::string> objects;
  std::string line;
  while (std::getline(map, line)) {
    if (line.rfind("LOAD ", 0) != 0) continue;
    const std::string path = line.substr(5);
    if (path.rfind("lib/", 0) == 0 || path.rfind("rules/", 0) == 0 || path.rfind("bsp/", 0) == 0)
      objects.push_back(path);
  }
  return objects;
}

TEST_F(SupportImage, HoldsEverySymbolTheLibraryDefines) {
  const std::set<std::string> in_image = defined_globals(f4test::image("support-test"));
  const std::vector<std::string> objects = library_objects();
  ASSERT_GE(objects.size(), 10u) << "start-up, clocks, platform layer, tables, hooks, drivers, MBR, board";
  for (const std::string& object : objects) {
    SCOPED_TRACE(object);
    const std::set<std::string> defined = defined_globals(f4test::build_path("firmware/" + object));
    EXPECT_FALSE(defined.empty());
    for (const std::string& name : defined) EXPECT_TRUE(in_image.count(name)) << name << " was dropped";
  }
}

TEST_F(SupportImage, StartsLikeTheExamplesAndMainReturnsAtOnce) {
  const f4sim::Halt& halt = board.last_halt();
  EXPECT_EQ(halt.symbol, "Reset_Handler");
  EXPECT_EQ(halt.pc, board.symbol("LoopAfterMain"));
  EXPECT_NE(slot(1), 0u) << "the console is descriptor 1";
  EXPECT_EQ(board.sysclk_hz(), 168'000'000u);
}

}  // namespace
}  // namespace syscalls_test
