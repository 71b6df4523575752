// The table of results. Each row is printed as it comes.
#pragma once

#include <optional>
#include <string>

namespace bench {

// Without a bound, the figure is only shown.
struct Target {
  std::optional<double> atLeast{};
  std::optional<double> atMost{};
};

class Table {
 public:
  Table();

  // `detail` says what the figure was made from.
  void addRatio(const std::string& label, double ratio, Target target, const std::string& detail);
  void addCount(const std::string& label, long long count, Target target = {}, const std::string& detail = "");

  int misses() const { return misses_; }

 private:
  void add(const std::string& label, double figure, int decimals, Target target, const std::string& detail);

  int misses_ = 0;
};

std::string decimal(double number, int decimals);

}  // namespace bench
