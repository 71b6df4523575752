#include "crypto/random.h"

#include "crypto/providers.h"

namespace vornik {
namespace {

struct RandomSource {
  uint32_t state = 0;
  Status (*generate)(uint32_t& state, ByteView seed, MutableBytes out) = cryptoDefaultRandom;
};

constinit RandomSource source;

}  // namespace

void cryptoRandomInit() { source = {}; }

Status cryptoRandom(MutableBytes out) {
  return out.empty() ? kErrInvalidArgument : source.generate(source.state, {}, out);
}

Status cryptoDefaultRandom(uint32_t& /*state*/, ByteView seed, MutableBytes out) {
  if (!seed.empty()) return kOk;
  return out.empty() ? kErrInvalidArgument : cryptoGenRandom(out);
}

Status cryptoGenRandom(MutableBytes out) {
  constexpr char kCall[] = "CryptGenRandom";
  if (out.size() > ULONG_MAX) return kErrInvalidArgument;
  const auto size = static_cast<ULONG>(out.size());
  const BCRYPT_ALG_HANDLE provider = cngProvider(CngAlgorithm::kRandom);
  const Status status = provider ? cngStatus(cng().genRandom(provider, out.data(), size, 0), kCall)
                                 : capiStatus(CryptGenRandom(cryptoCapiProvider(), size, out.data()), kCall);
  return status == kOk ? kOk : CKR_FUNCTION_FAILED;
}

}  // namespace vornik
