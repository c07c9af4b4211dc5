/*
 * Collects rows of finished text in the order they are added and prints them at the end, when the
 * widest entry of each column is known. An empty measured text marks a section title, and that one
 * test steers both the width pass and the printing.
 */
#include "table.hpp"

#include <algorithm>
#include <cstdio>

namespace f4bench {

void Table::section(const std::string& title) { rows_.push_back({title, "", "", "", ""}); }

void Table::add(Row row) { rows_.push_back(std::move(row)); }

void Table::against(const std::string& what, double value, const std::string& measured, double limit,
                    const std::string& goal, const std::string& note, bool strict) {
  const bool met = strict ? value < limit : value <= limit;
  add({what, measured, goal, met ? "met" : "MISSED", note});
}

void Table::print() const {
  // The starting widths are those of the header words; the verdict column stays at 6, the length
  // of MISSED.
  size_t what = 6, measured = 8, goal = 4, verdict = 6;
  for (const Row& r : rows_) {
    if (r.measured.empty()) continue;  // section titles run across the columns
    what = std::max(what, r.what.size());
    measured = std::max(measured, r.measured.size());
    goal = std::max(goal, r.goal.size());
  }
  const auto line = [&](const Row& r) {
    std::printf("  %-*s  %*s  %-*s  %-*s  %s\n", int(what), r.what.c_str(), int(measured), r.measured.c_str(),
                int(goal), r.goal.c_str(), int(verdict), r.verdict.c_str(), r.note.c_str());
  };
  line({"figure", "measured", "goal", "", "how"});
  for (const Row& r : rows_) {
    if (r.measured.empty())
      std::printf("%s\n", r.what.c_str());
    else
      line(r);
  }
}

std::string bytes(uint64_t n) { return std::to_string(n) + " B"; }

std::string count(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where a multiple of three digits is left: 1048581 has 6 left at index 1 and
    // 3 at index 4, giving 1 048 581.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

std::string fixed(double value, int decimals) {
  char s[48];
  std::snprintf(s, sizeof s, "%.*f", decimals, value);
  return s;
}

}  // namespace f4bench
