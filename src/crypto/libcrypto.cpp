#include "crypto/libcrypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "crypto/random.h"
#include "tool/base/once.h"

namespace vornik {
namespace {

int randomBytes(unsigned char* out, int size) {
  return size == 0 || cryptoRandom({out, static_cast<size_t>(size)}) == kOk;
}

constexpr RAND_METHOD kRandomMethod{.bytes = randomBytes, .pseudorand = randomBytes};

// libcrypto makes its register of threads on first use. If memory runs out meanwhile, it asks for an error queue, which
// waits for that very register for ever. Only from within the making of an error queue does it give up instead.
bool makeThreadRegister() { return ERR_get_state() != nullptr; }

bool start() {
  constexpr uint64_t kOptions =
      OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS;
  return OPENSSL_init_crypto(kOptions, nullptr) == 1 && makeThreadRegister() &&
         RAND_set_rand_method(&kRandomMethod) == 1;
}

constinit Lazy<bool> started;

}  // namespace

LibcryptoCall::LibcryptoCall() : started_(started.get(start)) {}

// A failed step leaves an error queue for the thread, which only this frees.
LibcryptoCall::~LibcryptoCall() {
  if (started_) OPENSSL_thread_stop();
}

void libcryptoFinal() {
  if (started.known()) OPENSSL_cleanup();
}

}  // namespace vornik
