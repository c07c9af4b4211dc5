// The README's listings: each line that starts with "$ " in a fenced block
// is a command, and the lines after it (up to the next command or the fence)
// are what it prints, standard output and standard error together. The
// commands run against this build, from the source folder, with "build/"
// standing for the build folder. With F4_README_UPDATE set in the
// environment the README is rewritten with what they print now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"
#include "images.hpp"

namespace {

struct Listing {
  std::string command;
  size_t begin, end;  // the place of its output in the README
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Listing> listings(const std::string& text) {
  std::vector<Listing> found;
  bool fenced = false, open = false;
  for (size_t at = 0; at < text.size();) {
    const size_t next = std::min(text.find('\n', at), text.size()) + 1;
    const std::string line = text.substr(at, next - at - 1);
    const bool fence = line.rfind("```", 0) == 0;
    const bool command = fenced && line.rfind("$ ", 0) == 0;
    if (open && (fence || command)) {
      found.back().end = at;
      open = false;
    }
    if (fence) fenced = !fenced;
    if (command) {
      found.push_back({line.substr(2), std::min(next, text.size()), 0});
      open = true;
    }
    at = next;
  }
  return found;
}

// "build/" at the start of a word is the build folder.
std::string in_this_build(std::string command) {
  const std::string build = std::string(F4_BINARY_DIR) + "/";
  for (size_t at = command.find("build/"); at != std::string::npos; at = command.find("build/", at)) {
    if (at == 0 || command[at - 1] == ' ') {
      command.replace(at, 6, build);
      at += build.size();
    } else {
      at += 6;
    }
  }
  return command;
}

std::string output_of(const std::string& command) {
  return f4test::command_output("cd " + f4test::source_path("") + " && " + in_this_build(command) + " 2>&1");
}

TEST(Readme, ListingsAreWhatTheCommandsPrint) {
  const std::string path = f4test::source_path("README.md");
  std::string text = slurp(path);
  const std::vector<Listing> found = listings(text);
  ASSERT_GE(found.size(), 4u) << "memcard with and without a card, blink, an unmodelled access";
  if (std::getenv("F4_README_UPDATE")) {
    for (auto it = found.rbegin(); it != found.rend(); ++it)
      text.replace(it->begin, it->end - it->begin, output_of(it->command));
    std::ofstream(path, std::ios::binary) << text;
    GTEST_SKIP() << "README.md rewritten with the output of " << found.size() << " commands";
  }
  for (const Listing& l : found)
    EXPECT_EQ(output_of(l.command), text.substr(l.begin, l.end - l.begin)) << "$ " << l.command;
}

}  // namespace
