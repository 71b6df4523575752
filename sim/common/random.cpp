#include "sim/common/random.h"

#include <openssl/rand.h>

#include "sim/common/libcrypto.h"

namespace sim {

Bytes randomBytes(size_t count) {
  Bytes bytes(count);
  libcrypto::check(RAND_bytes(bytes.data(), static_cast<int>(count)) > 0);
  return bytes;
}

}  // namespace sim
