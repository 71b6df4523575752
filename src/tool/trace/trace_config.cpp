#include "tool/trace/trace_config.h"

#include <windows.h>

#include "tool/base/clock.h"
#include "tool/base/file.h"
#include "tool/base/folders.h"
#include "tool/base/registry.h"

namespace vornik {
namespace {

constexpr char kLogKey[] = R"(SOFTWARE\Tralmor\Authentication\ZQV\Log)";
constexpr char kViewerProcess[] = "LogViewer";
constexpr int32_t kLeastMaxFileSize = 20'000'000;
constexpr int32_t kGreatestMaxFileSize = 0x20000000;
constexpr int32_t kDefaultDays = 1;
constexpr std::array kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constinit TraceConfig config;

int32_t readNumber(const RegistryKey& key, const char* name, int32_t byDefault = 0) {
  int32_t value = 0;
  return regReadExactly(key, name, mutableBytesOf(value)) == ERROR_SUCCESS ? value : byDefault;
}

std::optional<ByteArray<kTraceModulusSize>> readModulus(const RegistryKey& key) {
  ByteArray<kTraceModulusSize> modulus{};
  if (regReadExactly(key, "PublicKey", modulus) != ERROR_SUCCESS) return {};
  return modulus;
}

// The period counts from the creation of the marker, which is made when it is missing and never written again.
std::optional<int64_t> findExpiry(const PathString& logFolder, int32_t days) {
  const auto path = PathString::format("%s/timestamp.log", logFolder.c_str());
  // In one call and fully shared, or of two processes that start together one would trace without a limit.
  const KernelHandle marker = adoptFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  FILETIME created{};
  if (!marker || !GetFileTime(marker.get(), &created, nullptr, nullptr)) return {};
  return fileTimeToMs(created.dwHighDateTime, created.dwLowDateTime) / kMsPerSecond + days * kSecondsPerDay;
}

bool hasExpired() { return config.expiry && toolUtcSeconds() >= *config.expiry; }

bool createBootFolder(const PathString& logFolder) {
  const int64_t bootMs = toolLocalMs() - static_cast<int64_t>(GetTickCount64());
  const std::optional<TimeFields> boot = toolTimeToFields(bootMs / kMsPerSecond);
  if (!boot) return false;
  config.bootFolder =
      PathString::format("%s/%s_%02d_[%02d-%02d]", logFolder.c_str(), kMonths[static_cast<size_t>(boot->month - 1)],
                         boot->day, boot->hour, boot->minute);
  createSharedFolder(config.bootFolder.c_str());
  return true;
}

// Gives whether this process is to trace.
bool configure() {
  RegistryKey key;
  if (regOpen(HKEY_LOCAL_MACHINE, kLogKey, key) != ERROR_SUCCESS) return false;
  const int32_t enabled = readNumber(key, "Enabled");
  if (enabled == 0) return false;

  const int32_t days = readNumber(key, "Days", kDefaultDays);
  const int32_t maxFileSize = std::clamp(readNumber(key, "MaxFileSize"), kLeastMaxFileSize, kGreatestMaxFileSize);
  const PathString logFolder = createLogDir();
  config = {
      .level = readNumber(key, "Level"),
      .maxFileSize = static_cast<size_t>(maxFileSize),
      .flush = readNumber(key, "Flush") != 0,
      .expiry = findExpiry(logFolder, days != 0 ? days : enabled),
      .modulus = readModulus(key),
  };
  return !hasExpired() && createBootFolder(logFolder) && !toolIsProcess(kViewerProcess);
}

}  // namespace

constinit std::atomic<bool> trcSwitch = false;

void trcLoadConfig() { trcSwitch = configure(); }

const TraceConfig& trcConfig() { return config; }

bool trcCheckExpiry() {
  if (hasExpired()) trcSwitch = false;
  return trcIsOn();
}

int trcGetLevel() { return trcIsOn() ? config.level : INT32_MAX; }

}  // namespace vornik
