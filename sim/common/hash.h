// Message digests.
#pragma once

#include <openssl/types.h>

#include <cstddef>

#include "sim/card.h"

namespace sim {

enum class Hash { kSha1, kSha256, kSha384, kSha512 };

Bytes digest(Hash hash, ByteView message);
size_t digestSize(Hash hash);
const EVP_MD* digestMethod(Hash hash);

}  // namespace sim
