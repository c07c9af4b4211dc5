// Runs a host command (a tool of the toolchain, the f4sim program) and
// collects its standard output and exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace f4test {

struct CommandResult {
  std::string out;
  bool exited = false;  // ended by itself rather than by a signal
  int status = -1;      // its exit status when it exited
};

inline CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.exited = status != -1 && WIFEXITED(status);
  r.status = r.exited ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string command_output(const std::string& command) { return run_command(command).out; }

}  // namespace f4test
