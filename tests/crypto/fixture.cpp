/*
 * Attaches the platform layer and protected memory around the whole test run and switches the
 * cryptography providers for each `BackEndTest`. Protected memory starts after the platform and
 * ends before it.
 */
#include "tests/crypto/fixture.h"

#include <optional>
#include <string_view>

#include "crypto/lifecycle.h"
#include "crypto/protected_pool.h"
#include "crypto/providers.h"
#include "tests/property/platform_layer.h"
#include "tests/support/import_replacement.h"

namespace vornik {
namespace {

// The layers up to host cryptography, attached for as long as tests run.
class Attachment : public testing::Environment {
 public:
  void SetUp() override {
    platform.emplace();
    protMemInit();
  }
  void TearDown() override {
    protMemFinal();
    platform.reset();
  }

  std::optional<support::PlatformLayer> platform;
};

// Registered before `main` runs. googletest owns and deletes the object; this pointer only gives
// `sandbox` access to it.
Attachment* const attachment = static_cast<Attachment*>(testing::AddGlobalTestEnvironment(new Attachment));

HMODULE WINAPI loadAnythingButCng(const char* name, HANDLE /*file*/, DWORD /*flags*/) {
  return std::string_view(name) == "bcrypt.dll" ? nullptr : LoadLibraryA(name);
}

void reopenProviders() {
  cryptoInitOnce();
  cryptoCloseProviders();
  cryptoInit();
}

}  // namespace

const support::Sandbox& sandbox() { return *attachment->platform; }

void BackEndTest::SetUp() {
  if (GetParam() == BackEnd::kCryptoApi) {
    // Lives only for this block, so the providers must be reopened inside it to miss bcrypt.dll.
    const support::ImportReplacement withoutCng(support::thisProgram(), "LoadLibraryExA", loadAnythingButCng);
    reopenProviders();
  }
  // Without this, a fallback that never took effect would test CNG twice.
  ASSERT_EQ(cngProvider(CngAlgorithm::kAes) != nullptr, GetParam() == BackEnd::kCng);
}

// Reopens with the normal loader, so the next test doesn't inherit the fallback.
void BackEndTest::TearDown() { reopenProviders(); }

}  // namespace vornik
