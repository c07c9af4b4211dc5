// Runs the f4sim program: its exit status, standard output and standard error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "command.hpp"
#include "images.hpp"

namespace f4test {

struct F4simOutcome {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `wrapper` goes before the program (prlimit, say).
inline F4simOutcome run_f4sim(const std::string& arguments, const std::string& wrapper = "") {
  const std::string err_path = ::testing::TempDir() + "f4sim-stderr-" + std::to_string(getpid());
  const CommandResult run =
      run_command(wrapper + build_path("bin/f4sim") + " " + arguments + " 2>" + err_path);
  F4simOutcome r;
  r.status = run.status;
  r.out = run.out;
  r.err = slurp(err_path);
  std::remove(err_path.c_str());
  return r;
}

}  // namespace f4test
