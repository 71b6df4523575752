// Looks at the cache files again and again, under their lock, and fails the test when one of them is not whole.
#pragma once

#include <filesystem>
#include <thread>

#include "sim/card.h"

namespace support {

class CacheInspector {
 public:
  // The cards start with this "cardcf", and only its counter of files may rise.
  CacheInspector(std::filesystem::path folder, sim::Bytes firstMarker);

  // Gives how many different files it has seen.
  size_t stop();

 private:
  void run(const std::stop_token& stop);
  bool isWhole(const sim::Bytes& file, sim::ByteView serial) const;

  const std::filesystem::path folder_;
  const sim::Bytes firstMarker_;
  size_t looks_ = 0;
  std::jthread thread_;
};

}  // namespace support
