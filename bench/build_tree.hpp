// Where the benchmark finds what the build made.
#pragma once

#include <string>

namespace f4bench {

struct BuildTree {
  std::string root;
  std::string image(const std::string& name) const { return root + "/images/" + name + ".elf"; }
  std::string sample_card() const { return root + "/cards/sample-card.img"; }
};

}  // namespace f4bench
