// The calls to Windows that a warm key operation makes, each of which costs a round to Wine's server: a setting is
// looked up once in an entry call, and a key of the settings opened once.
#include "tests/support/windows_calls.h"

#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;

constexpr sim::KeySlot kRsaKey{0, AT_KEYEXCHANGE};
constexpr sim::KeySlot kEcKey{1, AT_ECDSA_P256};

struct Operation {
  const char* name;
  std::function<sim::ResultCode()> run;
};

class WarmOperations : public Scenario {};

TEST_F(WarmOperations, AskWindowsOnlyWhatTheyNeed) {
  useModel("plus");
  startService();
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kRsaKey, 2048));
  ASSERT_OK(provider().generateKey(kEcKey, 256));
  const Bytes digest = sim::digest(sim::Hash::kSha256, sim::bytesOf("A message worth signing"));
  const Bytes ciphertext = PublicKey(provider(), kRsaKey).encrypt(sim::bytesOf("A session key"));
  const auto sign = [&](sim::KeySlot key) {
    return [&, key] { return provider().sign(key, sim::Hash::kSha256, digest).status; };
  };

  const Operation operations[] = {
      {"RSA-2048 signature", sign(kRsaKey)},
      {"RSA-2048 decryption", [&] { return provider().decrypt(kRsaKey.container, ciphertext).status; }},
      {"P-256 signature", sign(kEcKey)},
  };
  for (const Operation& operation : operations) {
    ASSERT_OK(operation.run());
    waitForCachesToAge();  // so that the cache file is looked at, as every other paced operation does
    const WindowsCalls calls(library());
    ASSERT_OK(operation.run());
    EXPECT_GE(calls.count(CallKind::kMutex), 2) << "the reader's mutex is taken and given back";
    const WarmOperationLimits& limits = warmOperationLimits(operation.name);
    for (size_t kind = 0; kind < WindowsCalls::kAllKinds.size(); ++kind) {
      const CallKind counted = WindowsCalls::kAllKinds[kind];
      EXPECT_LE(calls.count(counted), limits.atMost[kind]) << operation.name << ": " << WindowsCalls::nameOf(counted);
    }
  }
}

}  // namespace
}  // namespace support
