#include "tests/scenarios/faults/cache_inspector.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/handle.h"
#include "sim/provider/provider.h"
#include "tests/scenarios/faults/cache_file.h"

namespace support {
namespace {

constexpr DWORD kPauseMs = 5;
constexpr size_t kMarkerSize = 16;
constexpr size_t kMostWrites = 100;

// Empty for a file that has gone, or whose creator still waits for the lock.
sim::Bytes readUnderLock(const std::filesystem::path& path) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  const sim::Handle owner(file);
  OVERLAPPED start{};
  EXPECT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start));
  sim::Bytes contents(GetFileSize(file, nullptr));
  DWORD size = 0;
  ReadFile(file, contents.data(), contents.size(), &size, nullptr);
  UnlockFile(file, 0, 0, 1, 0);
  return contents;
}

// A file is named after the card's serial number and the account, whose SID has no underscore.
std::string serialIn(const std::filesystem::path& path) {
  const std::string name = path.stem().string();
  return name.substr(0, name.rfind('_'));
}

}  // namespace

CacheInspector::CacheInspector(std::filesystem::path folder, sim::Bytes firstMarker)
    : folder_(std::move(folder)),
      firstMarker_(std::move(firstMarker)),
      thread_([this](const std::stop_token& stop) { EXPECT_NO_THROW(run(stop)) << "a cache file is torn"; }) {}

size_t CacheInspector::stop() {
  thread_ = {};
  return looks_;
}

void CacheInspector::run(const std::stop_token& stop) {
  std::set<sim::Bytes> seen;
  for (std::error_code error; !stop.stop_requested(); Sleep(kPauseMs)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      const sim::Bytes file = readUnderLock(entry.path());
      if (file.empty() || !seen.insert(file).second) continue;
      ++looks_;
      ASSERT_TRUE(isWhole(file, sim::bytesOf(serialIn(entry.path())))) << entry.path();
    }
  }
}

// It may be stale, so its MAC may be that of any marker that the card has had.
bool CacheInspector::isWhole(const sim::Bytes& file, sim::ByteView serial) const {
  const sim::Bytes image = CacheFile(file, {}).image();
  auto counters = *sim::as<CARD_CACHE_FILE_FORMAT>({{}, sim::paddedTo(firstMarker_, sizeof(CARD_CACHE_FILE_FORMAT))});
  for (size_t writes = 0; writes <= kMostWrites; ++writes, ++counters.wFilesFreshness) {
    const sim::Bytes marker = sim::paddedTo(sim::Input::of(counters).bytes(), kMarkerSize);
    if (CacheFile(file, sim::join({marker, serial})).sealed(image) == file) return true;
  }
  return false;
}

}  // namespace support
