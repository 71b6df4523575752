#include "crypto/providers.h"

#include <array>
#include <atomic>
#include <utility>

#include "crypto/lifecycle.h"
#include "tool/base/library.h"
#include "tool/base/module.h"
#include "tool/base/system.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

struct CngProviderInfo {
  CngAlgorithm algorithm;
  const wchar_t* name;
  bool needsWin7 = false;  // before that, CNG wants the memory of every hash and key from its caller
  bool ecb = false;
  ULONG flags = 0;
};

// Of two rows for one algorithm, the first that opens serves.
constexpr CngProviderInfo kCngProviders[] = {
    {CngAlgorithm::kRandom, L"FIPS186DSARNG"},
    {CngAlgorithm::kRandom, L"RNG"},
    {.algorithm = CngAlgorithm::kMd5, .name = L"MD5", .needsWin7 = true},
    {.algorithm = CngAlgorithm::kSha1, .name = L"SHA1", .needsWin7 = true},
    {.algorithm = CngAlgorithm::kSha256, .name = L"SHA256", .needsWin7 = true},
    {.algorithm = CngAlgorithm::kHmacSha256,
     .name = L"SHA256",
     .needsWin7 = true,
     .flags = BCRYPT_ALG_HANDLE_HMAC_FLAG},
    {.algorithm = CngAlgorithm::kSha384, .name = L"SHA384", .needsWin7 = true},
    {.algorithm = CngAlgorithm::kSha512, .name = L"SHA512", .needsWin7 = true},
    {.algorithm = CngAlgorithm::kDes, .name = L"DES", .needsWin7 = true, .ecb = true},
    {.algorithm = CngAlgorithm::kAes, .name = L"AES", .needsWin7 = true, .ecb = true},
    {CngAlgorithm::kRsa, L"RSA"},
    {CngAlgorithm::kEcdsaP256, L"ECDSA_P256"},
    {CngAlgorithm::kEcdsaP384, L"ECDSA_P384"},
    {CngAlgorithm::kEcdsaP521, L"ECDSA_P521"},
    {CngAlgorithm::kEcdhP256, L"ECDH_P256"},
    {CngAlgorithm::kEcdhP384, L"ECDH_P384"},
    {CngAlgorithm::kEcdhP521, L"ECDH_P521"},
};

constinit bool cngInUse = false;
constinit CngFunctions cngFunctions{};
constinit std::array<BCRYPT_ALG_HANDLE, static_cast<size_t>(CngAlgorithm::kCount)> cngHandles{};
constinit std::atomic<HCRYPTPROV> capiProvider = 0;

BCRYPT_ALG_HANDLE& handleOf(CngAlgorithm algorithm) { return cngHandles[static_cast<size_t>(algorithm)]; }

bool loadCng(CngFunctions& to) {
  const HMODULE library = loadSystemLibrary("bcrypt.dll");
  const auto bind = [library]<class Function>(Function*& function, const char* name) {
    function = findFunction<Function>(library, name);
    return function != nullptr;
  };
  return bind(to.openAlgorithmProvider, "BCryptOpenAlgorithmProvider") &&
         bind(to.closeAlgorithmProvider, "BCryptCloseAlgorithmProvider") && bind(to.setProperty, "BCryptSetProperty") &&
         bind(to.genRandom, "BCryptGenRandom") && bind(to.createHash, "BCryptCreateHash") &&
         bind(to.hashData, "BCryptHashData") && bind(to.finishHash, "BCryptFinishHash") &&
         bind(to.destroyHash, "BCryptDestroyHash") && bind(to.importKey, "BCryptImportKey") &&
         bind(to.encrypt, "BCryptEncrypt") && bind(to.decrypt, "BCryptDecrypt") &&
         bind(to.generateKeyPair, "BCryptGenerateKeyPair") && bind(to.finalizeKeyPair, "BCryptFinalizeKeyPair") &&
         bind(to.exportKey, "BCryptExportKey") && bind(to.destroyKey, "BCryptDestroyKey");
}

bool chooseEcb(BCRYPT_ALG_HANDLE provider) {
  wchar_t mode[] = BCRYPT_CHAIN_MODE_ECB;
  return BCRYPT_SUCCESS(
      cng().setProperty(provider, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode), sizeof mode, 0));
}

BCRYPT_ALG_HANDLE openCngProvider(const CngProviderInfo& info) {
  if (info.needsWin7 && !isWin7OrLater()) return nullptr;
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(cng().openAlgorithmProvider(&provider, info.name, nullptr, info.flags))) return nullptr;
  if (!info.ecb || chooseEcb(provider)) return provider;
  cng().closeAlgorithmProvider(provider, 0);
  return nullptr;
}

void openCapiProvider() {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return;
  if (HCRYPTPROV none = 0; !capiProvider.compare_exchange_strong(none, provider)) CryptReleaseContext(provider, 0);
}

Status failure(uint32_t code, bool outOfMemory, const char* call) {
  kTrace.hex("rv", code).message(call);
  return outOfMemory ? kErrNoMemory : kErrFailed;
}

}  // namespace

void cryptoInit() {
  openCapiProvider();
  cngInUse = loadCng(cngFunctions);
  if (!cngInUse) return;
  loadSystemLibrary("ncrypt.dll");
  for (const CngProviderInfo& info : kCngProviders) {
    if (BCRYPT_ALG_HANDLE& handle = handleOf(info.algorithm); !handle) handle = openCngProvider(info);
  }
}

void cryptoCloseProviders() {
  for (BCRYPT_ALG_HANDLE& handle : cngHandles) {
    if (handle) cng().closeAlgorithmProvider(std::exchange(handle, nullptr), 0);
  }
  cngInUse = false;
  if (const HCRYPTPROV provider = capiProvider.exchange(0)) CryptReleaseContext(provider, 0);
}

bool cryptoUseCng() {
  if (moduleIsAttaching()) return false;
  cryptoInitOnce();
  return cngInUse;
}

BCRYPT_ALG_HANDLE cngProvider(CngAlgorithm algorithm) { return cryptoUseCng() ? handleOf(algorithm) : nullptr; }

const CngFunctions& cng() { return cngFunctions; }

HCRYPTPROV cryptoCapiProvider() {
  if (moduleIsAttaching()) return 0;
  cryptoInitOnce();
  // A moment without memory at the start must not cost a process that runs until the next boot its last back end.
  if (capiProvider == 0) openCapiProvider();
  return capiProvider;
}

Status cngStatus(NTSTATUS result, const char* call) {
  if (BCRYPT_SUCCESS(result)) return kOk;
  const auto code = static_cast<DWORD>(result);
  return failure(code, code == STATUS_NO_MEMORY, call);
}

Status capiStatus(BOOL succeeded, const char* call) {
  if (succeeded) return kOk;
  const DWORD code = GetLastError();
  const bool outOfMemory =
      code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY || code == static_cast<DWORD>(NTE_NO_MEMORY);
  return failure(code, outOfMemory, call);
}

}  // namespace vornik
