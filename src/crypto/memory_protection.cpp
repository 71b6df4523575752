#include "crypto/memory_protection.h"

#include "tool/base/byte_writer.h"
#include "tool/base/library.h"
#include "tool/base/once.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// Both pairs of functions have this form. They differ in how they report a failure.
using Transform = LONG WINAPI(void* data, DWORD size, DWORD scope);
constexpr DWORD kSameProcess = 0;

struct ProtectionApi {
  const char* library;
  const char* protect;
  const char* unprotect;
  const char* protectFailed;
  const char* unprotectFailed;
  bool givesNtStatus;
};

constexpr ProtectionApi kApis[] = {
    {"crypt32.dll", "CryptProtectMemory", "CryptUnprotectMemory", "CryptProtectMemory failed",
     "CryptUnprotectMemory failed", false},
    {"advapi32.dll", "SystemFunction040", "SystemFunction041", "RtlEncryptMemory failed", "RtlDecryptMemory failed",
     true},
};

struct Protection {
  const ProtectionApi* api = nullptr;
  Transform* protect = nullptr;
  Transform* unprotect = nullptr;
};

Protection findProtection() {
  for (const ProtectionApi& api : kApis) {
    const HMODULE library = loadSystemLibrary(api.library);
    const Protection found{&api, findFunction<Transform>(library, api.protect),
                           findFunction<Transform>(library, api.unprotect)};
    if (found.protect && found.unprotect) return found;
  }
  kTrace.message("CryptProtectMemory nor RtlEncryptMemory found");
  return {};
}

constinit Lazy<Protection> lazyProtection;

const Protection& protection() { return lazyProtection.get(findProtection); }

bool transform(Transform* function, MutableBytes data, const char* failureText) {
  const bool givesNtStatus = protection().api->givesNtStatus;
  const LONG result = function(data.data(), static_cast<DWORD>(data.size()), kSameProcess);
  if (givesNtStatus ? result == 0 : result != FALSE) return true;
  kTrace.hex("rv", givesNtStatus ? static_cast<DWORD>(result) : GetLastError()).message(failureText);
  return false;
}

std::optional<size_t> sizeWithoutPadding(ByteView padded) {
  const uint8_t pad = padded.back();
  const bool lengthFits = pad <= kProtectionBlockSize && pad <= padded.size();
  if (lengthFits && allBytesAre(padded.last(pad), pad)) return padded.size() - pad;
  kTrace.dec("size", padded.size()).dec("pad", pad);
  kTrace.message(lengthFits ? "WinProtectMemory_unprotect: unpadding failure"
                            : "WinProtectMemory_unprotect: bad padding length");
  return std::nullopt;
}

}  // namespace

bool memProtectLoad() { return protection().api != nullptr; }

std::optional<size_t> WinProtectMemory_protect(MutableBytes area, size_t plainSize) {
  const size_t pad = protectedSize(plainSize) - plainSize;
  ByteWriter padded(area);
  padded.reserve(plainSize);
  if (!memProtectLoad() || !padded.fill(static_cast<uint8_t>(pad), pad).ok()) return std::nullopt;
  if (!transform(protection().protect, padded.written(), protection().api->protectFailed)) return std::nullopt;
  return padded.size();
}

std::optional<size_t> WinProtectMemory_unprotect(MutableBytes stored) {
  if (!memProtectLoad() || stored.empty()) return std::nullopt;
  if (!transform(protection().unprotect, stored, protection().api->unprotectFailed)) return std::nullopt;
  return sizeWithoutPadding(stored);
}

}  // namespace vornik
