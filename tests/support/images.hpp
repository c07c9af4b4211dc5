// Where the tests find what the build made.
#pragma once

#include <string>

namespace f4test {

inline std::string image(const std::string& name) { return std::string(F4_IMAGE_DIR) + "/" + name + ".elf"; }

inline std::string source_path(const std::string& relative) {
  return std::string(F4_SOURCE_DIR) + "/" + relative;
}

inline std::string build_path(const std::string& relative) {
  return std::string(F4_BINARY_DIR) + "/" + relative;
}

}  // namespace f4test
