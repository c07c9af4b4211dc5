// The one table the benchmark prints: a figure per row, with its goal,
// whether the figure meets it, and a note on how it was taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace f4bench {

struct Row {
  std::string what;
  std::string measured;
  std::string goal;     // "" when the figure has none
  std::string verdict;  // "met", "MISSED" or ""
  std::string note;
};

class Table {
 public:
  void section(const std::string& title);
  void add(Row row);
  // A figure against an upper limit: met when `value` <= `limit` (or < when strict).
  void against(const std::string& what, double value, const std::string& measured, double limit,
               const std::string& goal, const std::string& note = "", bool strict = false);
  void print() const;

 private:
  std::vector<Row> rows_;
};

std::string bytes(uint64_t n);  // "10668 B"
std::string count(uint64_t n);  // "1 048 581"
std::string fixed(double value, int decimals);

}  // namespace f4bench
