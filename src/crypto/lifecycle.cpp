#include "crypto/lifecycle.h"

#include "crypto/libcrypto.h"
#include "crypto/providers.h"
#include "tool/base/once.h"

namespace vornik {
namespace {

constinit Once providersOpened;

}  // namespace

void cryptoInitOnce() { providersOpened.run(cryptoInit); }

void cryptoFinal() {
  libcryptoFinal();
  cryptoCloseProviders();
}

}  // namespace vornik
