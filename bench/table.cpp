/*
 * Prints figures beside their bounds in padded columns and counts the rows that miss. Ratios and
 * counts take the same path and differ only in their decimals.
 */
#include "bench/table.h"

#include <array>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace bench {
namespace {

void printLine(const std::string& label, const std::string& figure, const std::string& target, const char* verdict,
               const std::string& detail) {
  std::array<char, 200> columns{};
  // A row longer than 199 characters is cut, not overrun.
  std::snprintf(columns.data(), columns.size(), "%-62s %8s  %-13s %-6s  %s", label.c_str(), figure.c_str(),
                target.c_str(), verdict, detail.c_str());
  const std::string line = columns.data();
  // Drops the padding at the end. For a blank row the search gives npos, which wraps to 0 and
  // leaves an empty line.
  std::puts(line.substr(0, line.find_last_not_of(' ') + 1).c_str());
  // Shows the row at once, even through a pipe, while the next measurement runs.
  std::fflush(stdout);
}

}  // namespace

Table::Table() { printLine("", "measured", "target", "", ""); }

void Table::addRatio(const std::string& label, double ratio, Target target, const std::string& detail) {
  add(label, ratio, 2, target, detail);
}

void Table::addCount(const std::string& label, long long count, Target target, const std::string& detail) {
  add(label, static_cast<double>(count), 0, target, detail);
}

void Table::add(const std::string& label, double figure, int decimals, Target target, const std::string& detail) {
  std::string bound;
  if (target.atLeast) bound = "at least " + decimal(*target.atLeast, decimals);
  if (target.atMost) bound = "at most " + decimal(*target.atMost, decimals);

  // A missing bound is replaced by the figure itself and so always holds. The unrounded figure is
  // compared: 1.094 is shown as 1.09, yet misses "at most 1.09".
  const bool met = figure >= target.atLeast.value_or(figure) && figure <= target.atMost.value_or(figure);
  if (!met) ++misses_;
  const char* const verdict = met ? "met" : "MISSED";
  printLine(label, decimal(figure, decimals), bound, bound.empty() ? "" : verdict, detail);
}

std::string decimal(double number, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << number;
  return text.str();
}

}  // namespace bench
